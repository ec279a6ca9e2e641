# SPDX-License-Identifier: MIT
# Packages from the build folder: "cpack -G DEB" (and "cpack -G RPM" where
# rpmbuild is installed) package what "cmake --install" installs, stripped,
# below /usr.
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "the Tarvex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description starts with its own summary line. (No
# CPACK_PACKAGE_DESCRIPTION_SUMMARY: cpack would put it in front of every
# package's description; RPM gets its summary below.)
set(TARVEX_PACKAGE_SUMMARY "zip and unzip utility with a desktop program and a command-line tool")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Tarvex creates, opens, tests and unzips zip archives, including Zip64,\n"
       "encrypted (traditional and AES), split and damaged ones, deletes entries,\n"
       "repairs archives and makes self-extracting executables. It comes as a Qt 6\n"
       "desktop program (tarvex) and a command-line tool (tarvex-cli).")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/;/build[^/]*/")
# The Maintainer field of the packages. Whoever builds a package to hand
# on names themself (-DTARVEX_PACKAGE_CONTACT="Name <address>"). The
# default is a well-formed contact, as dpkg and lintian want one, that says
# plainly that nobody maintains this build: ".invalid" is reserved for names
# that must never resolve (RFC 2606), so no mail sent to it reaches anyone.
set(TARVEX_PACKAGE_CONTACT "Unofficial Tarvex build <nobody@tarvex.invalid>" CACHE STRING
    "Maintainer of the packages cpack makes (Name <address>)")
if(NOT TARVEX_PACKAGE_CONTACT MATCHES "^[^<>,]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(WARNING "TARVEX_PACKAGE_CONTACT is not of the form \"Name <address>\": "
                  "\"${TARVEX_PACKAGE_CONTACT}\"; dpkg and lintian will refuse it")
endif()
set(CPACK_PACKAGE_CONTACT "${TARVEX_PACKAGE_CONTACT}")

# The changelog a Debian package must carry, in Debian's format: one entry
# for this release, dated by the release date, that points at CHANGELOG.md.
execute_process(COMMAND date -u -R -d "${TARVEX_RELEASE_DATE}"
                OUTPUT_VARIABLE TARVEX_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_failed)
if(date_failed)
  string(TIMESTAMP TARVEX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
tarvex_install_gzipped(${CMAKE_BINARY_DIR}/changelog ${TARVEX_INSTALL_DOCDIR})
# Dolphin's service menus are desktop files marked executable on purpose:
# Dolphin runs no service menu that is not (outside the system's folders,
# where users copy them).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tarvex)

# Three Debian packages, as Debian splits a program with a library: tarvex
# (the programs and everything they use; they do not use the shared
# library), libtarvex1 (the shared library, named after its SONAME) and
# libtarvex-dev (its header, the unversioned link, tarvex.pc and the CMake
# package). Each carries the copyright file and the changelog in its own
# documents folder, as every Debian package must.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs library development)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME tarvex)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtarvex1)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The library's shlibs file (programs built against it then depend on
# libtarvex1 (>= this version)) and the ldconfig trigger; cpack makes the
# shlibs file only for packages that hold a shared library.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/libtarvex1/triggers)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarvex-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtarvex1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
string(CONCAT CPACK_COMPONENT_PROGRAMS_DESCRIPTION
       "${TARVEX_PACKAGE_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
string(CONCAT CPACK_COMPONENT_LIBRARY_DESCRIPTION
       "Tarvex's zip engine as a shared library\n"
       "libtarvex reads, tests and writes zip archives for other programs\n"
       "through a C interface: entry by entry, each entry's data checked\n"
       "(sizes, CRC-32, password, authentication code) before it is handed out.")
string(CONCAT CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
       "Tarvex's zip engine: development files\n"
       "The C header, the pkg-config file (tarvex.pc) and the CMake package\n"
       "(find_package(Tarvex)) for building programs against libtarvex.")
foreach(package libtarvex1 libtarvex-dev)
  if(package STREQUAL libtarvex1)
    set(component library)
  else()
    set(component development)
  endif()
  install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
          COMPONENT ${component})
  tarvex_install_gzipped(${CMAKE_BINARY_DIR}/changelog ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
                         COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
find_program(TARVEX_RPMBUILD rpmbuild)
if(TARVEX_RPMBUILD)
  list(APPEND CPACK_GENERATOR RPM)
endif()

# Debian: the libraries the programs link are found by dpkg-shlibdeps.
# libcrypto is opened with dlopen the first time a run encrypts or decrypts,
# so no tool can see it: it is named by hand.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SUGGESTS "zenity | kdialog, libnotify-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# RPM: the same, with Fedora's name for libcrypto's package.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_SUMMARY "${TARVEX_PACKAGE_SUMMARY}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Archiving")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_REQUIRES "openssl-libs >= 3")

include(CPack)
