# SPDX-License-Identifier: MIT
# The one time the build stamps on what it makes (the manual page's date, the
# times of the files in the package), so that the same sources give the same
# bytes wherever they come from (a clone, the release tarball, a copy):
# SOURCE_DATE_EPOCH when the caller sets it, else the time of the change
# log's latest entry, as dpkg-buildpackage takes it. The date is read here,
# with no program, so that a build with nothing but its own tools gets it.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(BAC2STK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  # The first trailer line: " -- Name <address>  Tue, 22 Dec 2026 12:00:00 +0000".
  file(STRINGS ${changelog} trailer LIMIT_COUNT 1
       REGEX "^ -- .*>  [A-Z][a-z][a-z], ")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  if(trailer MATCHES
     ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
    set(d ${CMAKE_MATCH_1})
    list(FIND months ${CMAKE_MATCH_2} m)
    set(y ${CMAKE_MATCH_3})
    math(EXPR clock "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
    math(EXPR offset "${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60")
    set(sign ${CMAKE_MATCH_7})
    # Days since 1970-01-01 of a proleptic Gregorian date, counted in years
    # that begin on 1 March, so that the leap day comes last.
    math(EXPR m "${m} + 1")
    if(m LESS_EQUAL 2)
      math(EXPR y "${y} - 1")
      math(EXPR shifted "${m} + 9")
    else()
      math(EXPR shifted "${m} - 3")
    endif()
    math(EXPR era "${y} / 400")
    math(EXPR yoe "${y} - ${era} * 400")
    math(EXPR doy "(153 * ${shifted} + 2) / 5 + ${d} - 1")
    math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
    math(EXPR BAC2STK_SOURCE_DATE_EPOCH
         "(${era} * 146097 + ${doe} - 719468) * 86400 + ${clock} - (${sign}${offset})")
  endif()
endif()
if(NOT BAC2STK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(WARNING "no SOURCE_DATE_EPOCH and no date in debian/changelog: "
                  "the package takes the time of the build")
  string(TIMESTAMP BAC2STK_SOURCE_DATE_EPOCH "%s")
endif()

# string(TIMESTAMP) reads the variable from the environment.
set(ENV{SOURCE_DATE_EPOCH} ${BAC2STK_SOURCE_DATE_EPOCH})
string(TIMESTAMP BAC2STK_SOURCE_DATE "%Y-%m-%d" UTC)
