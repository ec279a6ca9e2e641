# SPDX-License-Identifier: MIT
# Run by "cmake --install": the file-manager actions name the helper and
# tarvex-cli by their installed paths, which are known only now (the prefix
# may be given to cmake --install).
#   in: TARVEX_SRC, TARVEX_STAGE, TARVEX_STUBDIR, TARVEX_BINDIR, TARVEX_DATADIR
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(TARVEX_FILE_ACTION "${prefix}/${TARVEX_STUBDIR}/tarvex-file-action")
set(TARVEX_CLI "${prefix}/${TARVEX_BINDIR}/tarvex-cli")
foreach(name tarvex-file-action tarvex-compress.desktop tarvex-extract.desktop
        nautilus-compress nautilus-extract-here)
  configure_file("${TARVEX_SRC}/${name}.in" "${TARVEX_STAGE}/${name}" @ONLY)
endforeach()
set(exec_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
file(INSTALL "${TARVEX_STAGE}/tarvex-file-action" DESTINATION "${prefix}/${TARVEX_STUBDIR}"
     FILE_PERMISSIONS ${exec_permissions})
# Dolphin wants service menus executable.
file(INSTALL "${TARVEX_STAGE}/tarvex-compress.desktop" "${TARVEX_STAGE}/tarvex-extract.desktop"
     DESTINATION "${prefix}/${TARVEX_DATADIR}/kio/servicemenus" FILE_PERMISSIONS ${exec_permissions})
file(INSTALL "${TARVEX_STAGE}/nautilus-compress" "${TARVEX_STAGE}/nautilus-extract-here"
     DESTINATION "${prefix}/${TARVEX_DATADIR}/tarvex/nautilus-scripts"
     FILE_PERMISSIONS ${exec_permissions})
