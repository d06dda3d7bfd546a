# The day of the release, for the manual pages and the changelog: LONGSTAYS_MAN_DATE
# (YYYY-MM-DD) and longstays_changelog_date (as Debian's changelog writes it), from
# LONGSTAYS_RELEASE_DATE, or from SOURCE_DATE_EPOCH when that is set.
#
# Weekday and month names need a timestamp: the release day is turned into seconds since 1970
# (days from the civil date, for the Gregorian calendar), which string(TIMESTAMP) formats when it
# is given as SOURCE_DATE_EPOCH.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(longstays_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" longstays_date_ok "${LONGSTAYS_RELEASE_DATE}")
  if(NOT longstays_date_ok)
    message(FATAL_ERROR "LONGSTAYS_RELEASE_DATE must be YYYY-MM-DD, not ${LONGSTAYS_RELEASE_DATE}")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR shifted_month "(${month} + 9) % 12")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
    "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR longstays_epoch "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
endif()
set(longstays_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${longstays_epoch}")
string(TIMESTAMP LONGSTAYS_MAN_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP longstays_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${longstays_saved_epoch}")
if(longstays_saved_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
endif()
