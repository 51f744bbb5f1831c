# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build folder, for a quick local
# package (debian/ is the source package, with the same install rules).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bac2stk)
set(CPACK_PACKAGE_VENDOR "bac2stk maintainers")
set(CPACK_PACKAGE_CONTACT "bac2stk maintainers <${BAC2STK_CONTACT}>")
# MIT, which Debian calls Expat (debian/copyright); the RPM field, and
# the file that the generators with a licence page show.
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The section, priority, summary and long description as the source package
# has them.
file(READ ${PROJECT_SOURCE_DIR}/debian/control control)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/debian/control)
foreach(field Section Priority)
  string(TOUPPER ${field} name)
  string(REGEX MATCH "\n${field}: ([^\n]*)" _ "${control}")
  set(CPACK_DEBIAN_PACKAGE_${name} "${CMAKE_MATCH_1}")
endforeach()
string(REGEX MATCH "\nDescription: ([^\n]*)\n(( [^\n]*\n)*)" _ "${control}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_MATCH_1}")
string(REGEX REPLACE "(^|\n) \\.(\n|$)" "\\1\\2" description "${CMAKE_MATCH_2}")
string(REGEX REPLACE "(^|\n) " "\\1" description "${description}")
string(STRIP "${description}" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# Depends from what the program is linked with: with the C++ run time linked
# in, the C library. libtinfo, which the program opens itself where a
# terminal is there, is named here (as debian/rules names it); none without
# terminfo.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(BAC2STK_TERMINFO AND BAC2STK_TINFO_SONAME MATCHES "^lib(.+)\\.so\\.([0-9]+)$")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "lib${CMAKE_MATCH_1}${CMAKE_MATCH_2} (>= ${CMAKE_MATCH_2})")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_RPM_PACKAGE_REQUIRES "${BAC2STK_TINFO_SONAME}()(64bit)")
  else()
    set(CPACK_RPM_PACKAGE_REQUIRES "${BAC2STK_TINFO_SONAME}")
  endif()
endif()
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Reproducible: the sources' time on every file, and the package repacked
# with the size Debian reckons.
set(CPACK_BAC2STK_SOURCE_DATE_EPOCH ${BAC2STK_SOURCE_DATE_EPOCH})
# The RPM, `cpack -G RPM` (rpmbuild from Debian's rpm package): the same
# files, under the names and folders an RPM system uses.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# An RPM's summary starts with a capital, a Debian synopsis does not.
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 first)
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(CPACK_RPM_PACKAGE_SUMMARY "${first}${rest}")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Productivity")
# Not relocatable: the generic setting is what the RPM reads for its Prefix.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_PACKAGE_SUGGESTS bash-completion)
# The folders that the system's own packages own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man
  /usr/share/man/man1 /usr/share/bash-completion
  /usr/share/bash-completion/completions /usr/share/fish
  /usr/share/fish/vendor_completions.d /usr/share/zsh
  /usr/share/zsh/site-functions)
# Reproducible: the build time and the files' times from SOURCE_DATE_EPOCH
# (set for cpack by cpack_project.cmake), and one name for the build host.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none
%define packager ${CPACK_PACKAGE_CONTACT}
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _buildhost reproducible")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_project.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/installed_size.cmake)
include(CPack)
