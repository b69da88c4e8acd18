# Run by cpack as it stages the Debian package (CPACK_INSTALL_SCRIPTS), never
# by "cmake --install": adds what only a Debian package carries, from
# debian/ as the source package has it: the copyright file, the Debian
# changelog (compressed without a time stamp, so the package is
# reproducible) and lintian's overrides, each explained in the file.
# file(INSTALL) puts the staging folder (DESTDIR) in front of the prefix.
set(debian "${CPACK_RINGCAST_DEBIAN_DIR}")
if(NOT EXISTS "${debian}/changelog")
  message(FATAL_ERROR "${debian}: no Debian packaging in this tree; the Debian package needs its copyright and changelog")
endif()
set(share "${CMAKE_INSTALL_PREFIX}/share")
set(gz "${CPACK_TOPLEVEL_DIRECTORY}/changelog.Debian.gz")
execute_process(COMMAND gzip -9nc "${debian}/changelog" OUTPUT_FILE "${gz}" COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL "${debian}/copyright" "${gz}" DESTINATION "${share}/doc/${CPACK_PACKAGE_NAME}")
file(INSTALL "${debian}/ringcast.lintian-overrides" DESTINATION "${share}/lintian/overrides" RENAME ringcast)
