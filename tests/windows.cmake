# SPDX-License-Identifier: MIT
# The Windows build's tests, run under Wine (cmake/windows.cmake): the unit
# tests, and the built program on real files and in a console
# (program/windows_test.sh).

# Debian has no GoogleTest for mingw-w64: it is built here from the source
# that libgtest-dev brings (the googletest package), without our warnings.
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
get_directory_property(our_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(/usr/src/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest
                 EXCLUDE_FROM_ALL SYSTEM)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${our_options}")
include(GoogleTest)

add_executable(bac2stk_tests
  app/line_conversion_test.cc
  app/parallel_conversion_test.cc
  batch/batch_arguments_test.cc
  batch/batch_loop_test.cc
  batch/batch_plan_test.cc
  batch/batch_records_test.cc
  files/device_names_test.cc
  files/files_win32_test.cc
  format/line_ends_test.cc
  files/hidden_name_test.cc
  process/crt_arguments_test.cc
  process/error_table_win32_test.cc
  screen/screen_test.cc
  terminal/shown_cells_test.cc
  util/char_block_test.cc
  util/ordered_ring_test.cc
  util/printable_name_test.cc
  util/short_text_test.cc
  util/text_ops_test.cc
  util/utf16_test.cc)
target_link_libraries(bac2stk_tests PRIVATE bac2stk_app bac2stk_batch GTest::gmock
                      GTest::gtest_main)
target_include_directories(bac2stk_tests PRIVATE ${PROJECT_SOURCE_DIR})

# The program with failing file calls, and the other programs the tests of
# the built program need (support/windows_helper_win32.cc).
add_executable(bac2stk_fault_harness support/fault_harness_win32.cc
               support/fault_rules.cc)
target_link_libraries(bac2stk_fault_harness PRIVATE bac2stk_app)
target_include_directories(bac2stk_fault_harness PRIVATE ${PROJECT_SOURCE_DIR})
add_executable(bac2stk_windows_helper support/windows_helper_win32.cc)
target_link_libraries(bac2stk_windows_helper PRIVATE shell32 user32)

# One wineserver with its services for the whole run, not one per test.
add_test(NAME wine.start COMMAND ${BAC2STK_WINE_RUN} --start)
add_test(NAME wine.stop COMMAND ${BAC2STK_WINE_RUN} --stop)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
gtest_discover_tests(bac2stk_tests DISCOVERY_TIMEOUT 60
                     PROPERTIES FIXTURES_REQUIRED wine)

# The built program under Wine on real files, some compared with the Linux
# build's output (BAC2STK_LINUX_BINARY; those are skipped without it).
set(BAC2STK_LINUX_BINARY "" CACHE FILEPATH
    "A Linux bac2stk whose output the Windows program's is compared with")
foreach(case sample generated line_ends large usage statuses disk_full
        devices killed screen package batch batch_break batch_console
        batch_speed faults sharing
        console names)
  add_test(NAME windows.${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/program/windows_test.sh ${case}
            ${BAC2STK_WINE_RUN} $<TARGET_FILE:bac2stk> ${PROJECT_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/program ${BAC2STK_LINUX_BINARY})
  set_tests_properties(windows.${case} PROPERTIES FIXTURES_REQUIRED wine
    SKIP_RETURN_CODE 77 ENVIRONMENT
    "BAC2STK_FAULT_HARNESS=$<TARGET_FILE:bac2stk_fault_harness>;BAC2STK_WINDOWS_HELPER=$<TARGET_FILE:bac2stk_windows_helper>")
endforeach()
add_dependencies(bac2stk_tests bac2stk_fault_harness bac2stk_windows_helper)

# wine-run's second run, with a stand-in for Wine's loader.
add_test(NAME windows.wine_run
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine_run_test.sh
          ${PROJECT_SOURCE_DIR}/cmake/wine-run ${CMAKE_CURRENT_BINARY_DIR})
