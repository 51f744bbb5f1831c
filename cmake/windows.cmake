# The Windows build (cross-built with cmake/mingw-w64.cmake), included from
# the top CMakeLists.txt.
# The emulator is one file, the prefix written into it: the test discovery
# passes on only the first word of a longer one.
set(BAC2STK_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
file(CONFIGURE OUTPUT ${BAC2STK_WINE_RUN} @ONLY CONTENT
"#!/bin/sh\nexec '@PROJECT_SOURCE_DIR@/cmake/wine-run' '@PROJECT_BINARY_DIR@/wine' \"$@\"\n")
file(CHMOD ${BAC2STK_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BAC2STK_WINE_RUN})
endif()
# Windows 7 and later; UNICODE: every call we make is a W call.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX
                        UNICODE _UNICODE)

add_library(bac2stk_win32 STATIC
  platform/screen.cc
  win32/command_line_win32.cc
  win32/console_terminal_win32.cc
  win32/cp437_unicode.cc
  win32/crt_arguments.cc
  win32/ctrl_events_win32.cc
  win32/device_names.cc
  win32/error_table_win32.cc
  win32/utf16.cc)
target_include_directories(bac2stk_win32 PUBLIC ${PROJECT_SOURCE_DIR})

add_executable(console_demo win32/console_demo_win32.cc)
target_link_libraries(console_demo PRIVATE bac2stk_win32)

if(BAC2STK_TESTS)
  enable_testing()
  # Debian has no GoogleTest for mingw-w64: it is built here from the source
  # that libgtest-dev brings, without our warnings.
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  get_directory_property(our_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${our_options}")
  include(GoogleTest)

  add_executable(bac2stk_win32_tests
    tests/char_block_test.cc
    tests/line_conversion_test.cc
    tests/platform/screen_test.cc
    tests/short_text_test.cc
    tests/text_ops_test.cc
    tests/win32/crt_arguments_test.cc
    tests/win32/device_names_test.cc
    tests/win32/error_table_test.cc
    tests/win32/utf16_test.cc
    app/line_conversion.cc)
  target_link_libraries(bac2stk_win32_tests PRIVATE bac2stk_win32 GTest::gmock
                        GTest::gtest_main)
  target_include_directories(bac2stk_win32_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)

  # One wineserver and its services for the whole run, not one per test.
  add_test(NAME wine.start COMMAND ${BAC2STK_WINE_RUN} --start)
  add_test(NAME wine.stop COMMAND ${BAC2STK_WINE_RUN} --stop)
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
  gtest_discover_tests(bac2stk_win32_tests DISCOVERY_TIMEOUT 60
                       PROPERTIES FIXTURES_REQUIRED wine)
endif()
