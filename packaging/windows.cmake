# SPDX-License-Identifier: MIT
# The Windows zip: `cpack -G ZIP` in the build folder makes
# bac2stk-VERSION-win64.zip with the program, the README, the licence (a zip
# has no field for it, so it travels beside the program) and bac2stk-all.exe
# for whole folders.
install(TARGETS bac2stk bac2stk-all RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME bac2stk)
set(CPACK_PACKAGE_VENDOR "bac2stk maintainers")
set(CPACK_PACKAGE_FILE_NAME bac2stk-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
