# What `cmake --install` and the Debian package put in place: the program
# under both its names, the manual page under both, the bash completion, the
# copyright notice, the change log and the script for whole folders.
include(GNUInstallDirs)
# Folders as Debian has them, whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

configure_file(man/bac2stk.1.in man/bac2stk.1 @ONLY)
configure_file(packaging/changelog packaging/changelog COPYONLY)
# Compressed as Debian keeps manual pages and change logs; -n leaves out the
# time, so that the same sources give the same package.
foreach(file man/bac2stk.1 packaging/changelog)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND gzip -9nkf ${file}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file})
endforeach()
add_custom_target(bac2stk_compressed ALL
  DEPENDS man/bac2stk.1.gz packaging/changelog.gz)

# A second name for an installed file: a relative symbolic link beside it.
function(bac2stk_install_link dir target name)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${dir}/${name}\")
    message(STATUS \"Installing: \${link} -> ${target}\")
    file(CREATE_LINK ${target} \"\${link}\" SYMBOLIC)")
endfunction()

set(BAC2STK_COMPLETIONS_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

install(TARGETS bac2stk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
bac2stk_install_link(${CMAKE_INSTALL_BINDIR} bac2stk BAC2STK)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/bac2stk.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
bac2stk_install_link(${CMAKE_INSTALL_MANDIR}/man1 bac2stk.1.gz BAC2STK.1.gz)
# bash-completion loads a command's completion from a file of its name.
install(FILES completion/bac2stk DESTINATION ${BAC2STK_COMPLETIONS_DIR})
bac2stk_install_link(${BAC2STK_COMPLETIONS_DIR} bac2stk BAC2STK)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(PROGRAMS examples/convert-all
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
if(WIN32)
  # A ZIP has no licence field: the licence travels beside the program.
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
endif()
