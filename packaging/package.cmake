# What `cmake --install` puts beside the programs, and the Debian package that `cpack` makes of it.
#
# The package's Maintainer is whoever builds it. LONGSTAYS_PACKAGE_MAINTAINER ("Name <address>")
# names them; left empty, it is taken as Debian's packaging tools take it, from DEBFULLNAME and
# DEBEMAIL (or NAME and EMAIL), else from the clone's git user.name and user.email. With none of
# these, cpack refuses to make a package rather than invent an address. LONGSTAYS_PACKAGE_HOMEPAGE
# is the package's Homepage; left empty, the package has none.
set(LONGSTAYS_PACKAGE_MAINTAINER "" CACHE STRING
  "Maintainer of the Debian package, \"Name <address>\" (empty: from DEBFULLNAME/DEBEMAIL or git)")
set(LONGSTAYS_PACKAGE_HOMEPAGE "" CACHE STRING "Homepage of the Debian package (empty: none)")

# ---- The day of the release, for the manual pages and the changelog --------------------------
include(${CMAKE_CURRENT_LIST_DIR}/release_date.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manual_page.cmake)

# ---- The package's maintainer ------------------------------------------------------------------
set(longstays_maintainer "${LONGSTAYS_PACKAGE_MAINTAINER}")
if(longstays_maintainer STREQUAL "")
  set(name "$ENV{DEBFULLNAME}")
  if(name STREQUAL "")
    set(name "$ENV{NAME}")
  endif()
  set(address "$ENV{DEBEMAIL}")
  if(address STREQUAL "")
    set(address "$ENV{EMAIL}")
  endif()
  find_package(Git QUIET)
  if(GIT_FOUND AND (name STREQUAL "" OR address STREQUAL ""))
    foreach(key name address)
      if(${key} STREQUAL "")
        if(key STREQUAL "name")
          set(git_key user.name)
        else()
          set(git_key user.email)
        endif()
        execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${CMAKE_CURRENT_SOURCE_DIR}" config ${git_key}
          OUTPUT_VARIABLE ${key} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      endif()
    endforeach()
  endif()
  if(NOT name STREQUAL "" AND NOT address STREQUAL "")
    set(longstays_maintainer "${name} <${address}>")
  endif()
endif()
if(longstays_maintainer STREQUAL "")
  message(STATUS "longstays: no package maintainer known; cpack will not make a package until "
    "LONGSTAYS_PACKAGE_MAINTAINER, or DEBFULLNAME and DEBEMAIL, name one")
  set(LONGSTAYS_CHANGELOG_SIGNATURE "unknown maintainer  ${longstays_changelog_date}")
else()
  message(STATUS "longstays: package maintainer ${longstays_maintainer}")
  set(LONGSTAYS_CHANGELOG_SIGNATURE "${longstays_maintainer}  ${longstays_changelog_date}")
endif()

# ---- Manual pages and documents -----------------------------------------------------------------
# Debian keeps manual pages and changelogs compressed with gzip at its strongest, without the
# file's name and time in the header, so that the same sources give the same bytes.
set(longstays_docs)
foreach(page longstays.1 longstays-view.1 longstays-calls.1)
  longstays_manual_page(man/${page}.in man/${page})
  list(APPEND longstays_docs ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
endforeach()
configure_file(packaging/changelog.in packaging/changelog @ONLY)
list(APPEND longstays_docs ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
foreach(compressed ${longstays_docs})
  string(REGEX REPLACE "\\.gz$" "" plain "${compressed}")
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9nkf ${plain}
    DEPENDS ${plain}
    VERBATIM)
endforeach()
add_custom_target(longstays_docs ALL DEPENDS ${longstays_docs})

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/longstays.1.gz
  ${CMAKE_CURRENT_BINARY_DIR}/man/longstays-view.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/longstays-calls.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/longstays@.service packaging/longstays@.timer
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# ---- The Debian package -------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME longstays)
set(CPACK_PACKAGE_VENDOR "the longstays developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulletin of the longest calls of a multi-node BBS")
# The extended description, under the summary line: lines of at most 80 columns, as Debian shows it.
if(LONGSTAYS_VIEW_DRAWS_PICTURES)
  set(longstays_view_forms "on a terminal
in colour, as a self-contained HTML page, as plain text, or as a PNG picture.")
else()
  set(longstays_view_forms "on a terminal
in colour, as a self-contained HTML page, or as plain text.")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "longstays reads the file of recent calls of a multi-node bulletin-board
system, ranks the calls by how long each caller stayed online and writes
a framed, colour-coded table of the longest ones, with the host's display
codes, as a bulletin for the host to show its callers. It reads the host's
files and never changes them.
.
longstays-view shows such a bulletin as the callers see it: ${longstays_view_forms}
.
longstays-calls lists the calls of that file, as a table, CSV or JSON, in the
file's order or the bulletin's.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${longstays_maintainer}")
if(NOT LONGSTAYS_PACKAGE_HOMEPAGE STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LONGSTAYS_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian ships binaries without their symbol tables.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# A cross build's package (cmake/linux-*.cmake) is for the machine it was built for, and its
# dependencies come from that machine's libraries (packaging/cross_depends.cmake): dpkg-shlibdeps
# left to itself looks for them among this machine's.
if(CMAKE_CROSSCOMPILING AND LONGSTAYS_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${LONGSTAYS_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_LONGSTAYS_CROSS_TRIPLET ${LONGSTAYS_CROSS_TRIPLET})
  set(CPACK_LONGSTAYS_PROGRAMS ${CMAKE_BINARY_DIR}/longstays ${CMAKE_BINARY_DIR}/longstays-view)
endif()
# Read by cpack itself, which checks what it is about to package.
set(CPACK_LONGSTAYS_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/cpack_checks.cmake)
include(CPack)
