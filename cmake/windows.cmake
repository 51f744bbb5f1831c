# SPDX-License-Identifier: MIT
# The Windows build, cross-built here with cmake/mingw-w64.cmake and run
# under Wine: included from the top CMakeLists.txt.

# Windows 7 and later; every call we make is a W call.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX
                        UNICODE _UNICODE)

if(CMAKE_CROSSCOMPILING)
  # wine-run runs a Windows program in the build's prefix; wine-test-run,
  # the emulator for ctest and the test discovery, runs it again once when
  # Wine's loader fails as it exits (see cmake/wine-run). Each is one file
  # with the prefix written into it: the test discovery passes on only the
  # first word of an emulator.
  set(BAC2STK_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
  set(BAC2STK_WINE_TEST_RUN ${PROJECT_BINARY_DIR}/wine-test-run)
  foreach(runner wine-run wine-test-run)
    if(runner STREQUAL wine-test-run)
      set(retry " --retry")
    else()
      set(retry "")
    endif()
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/${runner} @ONLY CONTENT
"#!/bin/sh\nexec '@PROJECT_SOURCE_DIR@/cmake/wine-run' '@PROJECT_BINARY_DIR@/wine'@retry@ \"$@\"\n")
    file(CHMOD ${PROJECT_BINARY_DIR}/${runner} PERMISSIONS OWNER_READ
         OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
         WORLD_EXECUTE)
  endforeach()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BAC2STK_WINE_TEST_RUN})
endif()
