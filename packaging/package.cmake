# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bac2stk)
set(CPACK_PACKAGE_VENDOR "bac2stk maintainers")
set(CPACK_PACKAGE_CONTACT "bac2stk maintainers <${BAC2STK_CONTACT}>")
# MIT, which Debian calls Expat (packaging/copyright); the RPM field, and
# the file that the generators with a licence page show.
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "convert a ticker's .BAC quote history into its .STK file")
set(CPACK_PACKAGE_DESCRIPTION
  "bac2stk reads one ticker's daily quote history from a comma-separated .BAC
file, whose lines begin with a quoted MM/DD/YY date, and writes its .STK file:
for each line the date as a quoted YYYY-MM-DD, then fields 3 to 6, the first
three without trailing zeros and points, each line ended by CR LF.

The new .STK file is put in place only when it is complete and on disk.
While it works, the program shows a framed banner on the terminal. The
package holds the program under its two names, bac2stk and BAC2STK, its
manual page, completion for bash and an example script that converts every
ticker of a folder in parallel.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# Depends from what the program is linked with; with the C++ run time linked
# in, that is the C library alone.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Reproducible: the sources' time on every file, and the package repacked
# with the size Debian reckons.
set(CPACK_BAC2STK_SOURCE_DATE_EPOCH ${BAC2STK_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_project.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/installed_size.cmake)
include(CPack)
