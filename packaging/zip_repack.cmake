# SPDX-License-Identifier: MIT
# Run by cpack on each zip it made: packs it again with Info-ZIP's zip, the
# entries in name order (cpack takes the folder's order), each dated by the
# sources' time in UTC (a zip stores local time), modes 0644 and 0755, and
# without the extra fields that hold the packer's owner. Without zip, cpack's
# own zip stays.
find_program(BAC2STK_ZIP zip)
if(NOT BAC2STK_ZIP)
  message(WARNING "no zip program: the zip keeps cpack's order and owners")
  return()
endif()
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  if(NOT archive MATCHES "\\.zip$")
    continue()
  endif()
  set(tree "${archive}.tree")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${archive}"
                  WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${tree}"
       "${tree}/*")
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "\\.exe$")
      set(mode WORLD_EXECUTE GROUP_EXECUTE OWNER_EXECUTE)
    else()
      set(mode)
    endif()
    file(CHMOD "${tree}/${entry}" PERMISSIONS OWNER_READ OWNER_WRITE
         GROUP_READ WORLD_READ ${mode})
  endforeach()
  execute_process(
    COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${entries}
    WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${archive}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${BAC2STK_ZIP} -q -X -D -9
            "${archive}" ${entries}
    WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
