# SPDX-License-Identifier: MIT
# Read by cpack before it packs: the files in the package carry the sources'
# time (packaging/source_date.cmake) unless cpack's caller sets another.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_BAC2STK_SOURCE_DATE_EPOCH}")
endif()
# zsh's folder for what packages install: vendor-completions on Debian,
# site-functions on RPM systems (read by the install rules).
if(CPACK_GENERATOR STREQUAL "RPM")
  set(ENV{BAC2STK_ZSH_DIR} share/zsh/site-functions)
endif()
