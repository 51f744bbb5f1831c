# SPDX-License-Identifier: MIT
# `cmake --build BUILD --target uninstall`: removes every file and link that
# `cmake --install` listed in install_manifest.txt, then the folders it made
# (install_folders.txt), deepest first, where they are empty now.
foreach(list install_manifest.txt install_folders.txt)
  if(EXISTS "${BUILD}/${list}")
    file(STRINGS "${BUILD}/${list}" ${list})
  endif()
endforeach()
foreach(file IN LISTS install_manifest.txt)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
endforeach()
list(REMOVE_DUPLICATES install_folders.txt)
list(SORT install_folders.txt ORDER DESCENDING)
set(kept)
foreach(folder IN LISTS install_folders.txt)
  if(NOT IS_DIRECTORY "${folder}")
    continue()
  endif()
  # rmdir takes only an empty folder away.
  execute_process(COMMAND rmdir "${folder}" RESULT_VARIABLE kept_it
                  ERROR_QUIET)
  if(kept_it EQUAL 0)
    message(STATUS "Removing ${folder}/")
  else()
    list(APPEND kept "${folder}")
  endif()
endforeach()
# What stays (not empty) is still ours to remove later.
list(JOIN kept "\n" kept)
if(kept)
  file(WRITE "${BUILD}/install_folders.txt" "${kept}\n")
else()
  file(REMOVE "${BUILD}/install_folders.txt")
endif()
