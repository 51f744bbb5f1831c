# SPDX-License-Identifier: MIT
# Run by cpack on each .deb it made. cpack's Installed-Size counts a link as
# the file it points to and a folder as 4 KiB; this repacks the package with
# dpkg-deb and the size as dpkg-gencontrol reckons it: each file rounded up
# to whole KiB, 1 KiB for each folder and link.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  # The modes as Debian has them whatever the umask of cpack's caller, which
  # narrows the folders cpack makes and what is unpacked here.
  execute_process(
    COMMAND sh -c "umask 022 && dpkg-deb -R \"$0\" \"$1\" &&
                   chmod -R u+rwX,go+rX,go-w \"$1\"" "${deb}" "${tree}"
    COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
  set(size 0)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^${tree}/DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK "${entry}" OR IS_DIRECTORY "${entry}")
      math(EXPR size "${size} + 1")
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR size "${size} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${size}"
         control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(
    COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
