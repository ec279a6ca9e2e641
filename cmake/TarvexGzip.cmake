# SPDX-License-Identifier: MIT
# Installs a file compressed as Debian's policy has it: gzip -9n, with no
# name or time in the header, so that two builds give the same bytes.
# Without gzip the file is installed as it is.
#
#   tarvex_install_gzipped(<source> <destination folder> [RENAME <name>]
#                          [COMPONENT <component>])
#
# <name> is the installed name without ".gz" (the source's name by default).
find_program(TARVEX_GZIP gzip)

function(tarvex_install_gzipped source destination)
  cmake_parse_arguments(PARSE_ARGV 2 GZ "" "RENAME;COMPONENT" "")
  set(component "")
  if(GZ_COMPONENT)
    set(component COMPONENT ${GZ_COMPONENT})
  endif()
  get_filename_component(name ${source} NAME)
  if(GZ_RENAME)
    set(name ${GZ_RENAME})
  endif()
  if(NOT TARVEX_GZIP)
    install(FILES ${source} DESTINATION ${destination} RENAME ${name} ${component})
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${destination}/${name}" id)
  set(packed ${CMAKE_BINARY_DIR}/gzipped/${id}/${name}.gz)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/gzipped/${id})
  add_custom_command(OUTPUT ${packed}
                     COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${TARVEX_GZIP} ${source} ${packed}
                     DEPENDS ${source} VERBATIM)
  add_custom_target(tarvex_gzip_${id} ALL DEPENDS ${packed})
  install(FILES ${packed} DESTINATION ${destination} ${component})
endfunction()
