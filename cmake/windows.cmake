# The Windows build, cross-built here with cmake/mingw-w64.cmake and run
# under Wine: included from the top CMakeLists.txt.

# Windows 7 and later; every call we make is a W call.
add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX
                        UNICODE _UNICODE)

if(CMAKE_CROSSCOMPILING)
  # The emulator is one file with the prefix written into it: the test
  # discovery passes on only the first word of a longer one.
  set(BAC2STK_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
  file(CONFIGURE OUTPUT ${BAC2STK_WINE_RUN} @ONLY CONTENT
"#!/bin/sh\nexec '@PROJECT_SOURCE_DIR@/cmake/wine-run' '@PROJECT_BINARY_DIR@/wine' \"$@\"\n")
  file(CHMOD ${BAC2STK_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE
       OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BAC2STK_WINE_RUN})
endif()
