# SPDX-License-Identifier: MIT
# What `cmake --install` and the Debian package put in place: the program
# under both its names, bac2stk-all for whole folders, the manual pages, the
# completion for bash, zsh and fish, the copyright notice, the change log and
# the sample history with what it converts to.
include(GNUInstallDirs)

foreach(page bac2stk bac2stk-all)
  configure_file(man/${page}.1.in man/${page}.1 @ONLY)
endforeach()
configure_file(debian/changelog packaging/changelog COPYONLY)
# Compressed as Debian keeps manual pages and change logs; -n leaves out the
# time, so that the same sources give the same package.
set(compressed)
foreach(file man/bac2stk.1 man/bac2stk-all.1 packaging/changelog)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND gzip -9nkf ${file}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file})
  list(APPEND compressed ${file}.gz)
endforeach()
add_custom_target(bac2stk_compressed ALL DEPENDS ${compressed})

# A second name for an installed file: a relative symbolic link beside it,
# made here and installed as a file is, so that install_manifest.txt lists
# it and an uninstall takes it away. (None on Windows, whose names ignore
# letter case.)
function(bac2stk_install_link dir target name)
  if(WIN32)
    return()
  endif()
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/links/${dir})
  file(CREATE_LINK ${target} ${CMAKE_CURRENT_BINARY_DIR}/links/${dir}/${name}
    SYMBOLIC)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/links/${dir}/${name}
    DESTINATION ${dir})
endfunction()

set(BAC2STK_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(BAC2STK_FISH_DIR ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# zsh looks in site-functions under /usr/local, and Debian's zsh in
# vendor-completions for what packages install: the folder is chosen when
# installing, by the prefix (or BAC2STK_ZSH_DIR in the environment, as the
# RPM sets it).
#
# Every folder is made here first, 0755 whatever the umask (cmake's own
# mkdir takes the umask off its modes), and those this install made are
# added to install_folders.txt, which the uninstall target reads.
set(BAC2STK_INSTALL_FOLDERS ${CMAKE_INSTALL_BINDIR}
  ${CMAKE_INSTALL_MANDIR}/man1 ${BAC2STK_COMPLETIONS_DIR} ${BAC2STK_FISH_DIR}
  ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_DOCDIR}/examples)
install(CODE "set(bac2stk_folders_file \"${CMAKE_BINARY_DIR}/install_folders.txt\")
  set(bac2stk_folders \"${BAC2STK_INSTALL_FOLDERS}\")")
install(CODE [[
  set(bac2stk_zsh_dir share/zsh/site-functions)
  if(DEFINED ENV{BAC2STK_ZSH_DIR})
    set(bac2stk_zsh_dir "$ENV{BAC2STK_ZSH_DIR}")
  elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(bac2stk_zsh_dir share/zsh/vendor-completions)
  endif()
  set(made)
  foreach(folder IN LISTS bac2stk_folders bac2stk_zsh_dir)
    if(IS_ABSOLUTE "${folder}")
      set(path "$ENV{DESTDIR}${folder}")
    else()
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    string(REGEX REPLACE "/+" "/" path "${path}")
    string(REGEX MATCHALL "[^/]+" parts "${path}")
    set(at "")
    foreach(part IN LISTS parts)
      string(APPEND at "/${part}")
      if(NOT EXISTS "${at}")
        file(MAKE_DIRECTORY "${at}")
        file(CHMOD "${at}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
             OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        list(APPEND made "${at}")
      endif()
    endforeach()
  endforeach()
  # A staged install (DESTDIR, as packages make) is not this machine's.
  if(made AND "$ENV{DESTDIR}" STREQUAL "")
    list(JOIN made "\n" made)
    file(APPEND "${bac2stk_folders_file}" "${made}\n")
  endif()]])
install(TARGETS bac2stk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
bac2stk_install_link(${CMAKE_INSTALL_BINDIR} bac2stk BAC2STK)
install(TARGETS bac2stk-all RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/bac2stk.1.gz
  ${CMAKE_CURRENT_BINARY_DIR}/man/bac2stk-all.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
bac2stk_install_link(${CMAKE_INSTALL_MANDIR}/man1 bac2stk.1.gz BAC2STK.1.gz)
# bash-completion and fish load a command's completion from a file of its
# name; zsh reads the names from the file's #compdef line.
install(FILES completion/bac2stk DESTINATION ${BAC2STK_COMPLETIONS_DIR})
bac2stk_install_link(${BAC2STK_COMPLETIONS_DIR} bac2stk BAC2STK)
bac2stk_install_link(${BAC2STK_COMPLETIONS_DIR} bac2stk bac2stk-all)
install(FILES completion/bac2stk.fish DESTINATION ${BAC2STK_FISH_DIR})
bac2stk_install_link(${BAC2STK_FISH_DIR} bac2stk.fish BAC2STK.fish)
bac2stk_install_link(${BAC2STK_FISH_DIR} bac2stk.fish bac2stk-all.fish)
install(FILES completion/_bac2stk DESTINATION "\${bac2stk_zsh_dir}")
install(FILES debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/IBM.BAC examples/IBM.STK
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing what cmake --install put in place" VERBATIM)
