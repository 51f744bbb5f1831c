# SPDX-License-Identifier: MIT
# The one time the build stamps on what it makes (the manual page's date, the
# times of the files in the package), so that the same sources give the same
# bytes: SOURCE_DATE_EPOCH when the caller sets it, else the time of the last
# commit of a git checkout, else the time of the change log's latest entry.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(BAC2STK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --absolute-git-dir
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE git_dirs
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REPLACE "\n" ";" git_dirs "${git_dirs}")
    list(LENGTH git_dirs count)
  endif()
  # Only the sources' own history: not that of a checkout they lie in.
  if(GIT_FOUND AND count EQUAL 2)
    list(GET git_dirs 0 top)
    list(GET git_dirs 1 git_dir)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${PROJECT_SOURCE_DIR}" source)
  endif()
  if(GIT_FOUND AND count EQUAL 2 AND top STREQUAL source)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE BAC2STK_SOURCE_DATE_EPOCH
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit or checkout configures again, and so moves the date.
    if(EXISTS "${git_dir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   "${git_dir}/logs/HEAD")
    endif()
  endif()
  if(NOT BAC2STK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    find_program(BAC2STK_PARSECHANGELOG dpkg-parsechangelog)
    if(BAC2STK_PARSECHANGELOG)
      execute_process(
        COMMAND ${BAC2STK_PARSECHANGELOG} -l
                ${PROJECT_SOURCE_DIR}/debian/changelog -S Timestamp
        OUTPUT_VARIABLE BAC2STK_SOURCE_DATE_EPOCH
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endif()
endif()
if(NOT BAC2STK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(WARNING "no SOURCE_DATE_EPOCH, no git history, no change log date: "
                  "the package takes the time of the build")
  string(TIMESTAMP BAC2STK_SOURCE_DATE_EPOCH "%s")
endif()

# string(TIMESTAMP) reads the variable from the environment.
set(ENV{SOURCE_DATE_EPOCH} ${BAC2STK_SOURCE_DATE_EPOCH})
string(TIMESTAMP BAC2STK_SOURCE_DATE "%Y-%m-%d" UTC)
