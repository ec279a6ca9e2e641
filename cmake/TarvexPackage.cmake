# SPDX-License-Identifier: MIT
# Packages from the build folder: "cpack -G DEB" (and "cpack -G RPM" where
# rpmbuild is installed) package what "cmake --install" installs, stripped,
# below /usr.
set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "the Tarvex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "zip and unzip utility with a desktop program and a command-line tool")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvex creates, opens, tests and unzips zip archives, including Zip64,\n"
    "encrypted (traditional and AES), split and damaged ones, deletes entries,\n"
    "repairs archives and makes self-extracting executables. It comes as a Qt 6\n"
    "desktop program (tarvex) and a command-line tool (tarvex-cli).")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/;/build[^/]*/")
# Whoever builds the package names themself as its maintainer.
set(CPACK_PACKAGE_CONTACT "the Tarvex developers" CACHE STRING
    "Maintainer of the packages cpack makes (Name <address>)")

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
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog, libnotify-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# RPM: the same, with Fedora's name for libcrypto's package.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Archiving")
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_REQUIRES "openssl-libs >= 3")

include(CPack)
