# SPDX-License-Identifier: MIT
# The Windows zip: `cpack -G ZIP` in the build folder makes
# bac2stk-VERSION-win64.zip with the program, a README for Windows and the
# licence (a zip has no field for it, so it travels beside the program), both
# with CR LF line ends, and bac2stk-all.exe for whole folders.
enable_language(RC)

# A program's version resource (the project's version) and its application
# manifest: long names, the Windows versions it knows, no elevation.
function(bac2stk_windows_resources target description)
  set(name ${target})
  set(version ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} 0 0)
  if(PROJECT_VERSION_PATCH)
    list(REMOVE_AT version 2)
    list(INSERT version 2 ${PROJECT_VERSION_PATCH})
  endif()
  list(JOIN version "," version_commas)
  list(JOIN version "." version_dots)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows.manifest.in
                 ${dir}/${name}.exe.manifest @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows_version.rc.in
                 ${dir}/${name}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${name}.rc)
  set_property(SOURCE ${dir}/${name}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${dir}/${name}.exe.manifest)
endfunction()
bac2stk_windows_resources(bac2stk
  "convert a ticker's .BAC quote history into its .STK file")
bac2stk_windows_resources(bac2stk-all
  "convert every ticker of a folder with bac2stk")

configure_file(packaging/windows_readme.txt.in README.txt @ONLY
               NEWLINE_STYLE CRLF)
configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS bac2stk bac2stk-all RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME bac2stk)
set(CPACK_PACKAGE_VENDOR "bac2stk maintainers")
set(CPACK_PACKAGE_FILE_NAME bac2stk-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
# Reproducible: the sources' time on every file, and the zip packed again in
# name order, without owners (packaging/zip_repack.cmake).
set(CPACK_BAC2STK_SOURCE_DATE_EPOCH ${BAC2STK_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_project.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/zip_repack.cmake)
include(CPack)
