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
foreach(page longstays.1 longstays-view.1 longstays-calls.1 longstays-safety.7)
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
  ${CMAKE_CURRENT_BINARY_DIR}/man/longstays-view.1.gz ${CMAKE_CURRENT_BINARY_DIR}/man/longstays-calls.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT main)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/longstays-safety.7.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man7 COMPONENT main)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT main)
install(FILES packaging/longstays@.service packaging/longstays@.timer
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT main)
# Each extra form's package (longstays_extra_form in CMakeLists.txt) carries the licence and the
# changelog too, as every Debian package does.
get_property(longstays_extra_forms GLOBAL PROPERTY LONGSTAYS_EXTRA_FORMS)
set(CPACK_DEBIAN_XLSX_PACKAGE_NAME longstays-xlsx)
set(CPACK_DEBIAN_XLSX_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_XLSX_DESCRIPTION "spreadsheet workbooks of the calls of longstays
longstays-calls --xlsx writes the calls of a BBS's lastcall.dat as a
spreadsheet workbook through libxlsxwriter: every text a text, the times as
durations. This package holds the longstays-calls that writes it, to which
the one of the package longstays hands --xlsx over.")
foreach(form IN LISTS longstays_extra_forms)
  install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/longstays-${form} COMPONENT ${form})
endforeach()

# ---- The Debian packages ------------------------------------------------------------------------
# One package a component: longstays (component main) holds the programs and their forms that need
# only the C and C++ runtimes, so that a headless host takes nothing more; each extra form's
# helper, with the libraries it pulls, is a package of its own, longstays-FORM, depending on the
# same version of longstays.
set(CPACK_PACKAGE_NAME longstays)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL main ${longstays_extra_forms})
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME longstays)
set(CPACK_DEBIAN_MAIN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_VENDOR "the longstays developers")
# Each package's description starts with its own summary line: CPACK_PACKAGE_DESCRIPTION_SUMMARY,
# set, would head every package's.
# The extended description, under the summary line: lines of at most 80 columns, as Debian shows it.
set(longstays_view_forms "on a terminal
in colour, as a self-contained HTML page, or as plain text; the package
longstays-png adds its PNG picture.")
set(CPACK_DEBIAN_MAIN_DESCRIPTION "bulletin of the longest calls of a multi-node BBS
longstays reads the file of recent calls of a multi-node bulletin-board
system, ranks the calls by how long each caller stayed online and writes
a framed, colour-coded table of the longest ones, with the host's display
codes, as a bulletin for the host to show its callers. It reads the host's
files and never changes them.
.
longstays-view shows such a bulletin as the callers see it: ${longstays_view_forms}
.
longstays-calls lists the calls of that file, as a table, CSV or JSON, in the
file's order or the bulletin's.")
# The extra forms' packages: longstays-png draws longstays-view --png.
set(CPACK_DEBIAN_PNG_PACKAGE_NAME longstays-png)
set(CPACK_DEBIAN_PNG_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PNG_DESCRIPTION "PNG pictures of the bulletins of longstays
longstays-view --png draws a bulletin of longstays as a PNG picture of the
PC's text screen, in the PC's font and colours, through libansilove: this
package holds the viewer that draws, to which the viewer of the package
longstays hands --png over.")
foreach(form IN LISTS longstays_extra_forms)
  string(TOUPPER ${form} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "longstays (= ${PROJECT_VERSION})")
endforeach()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${longstays_maintainer}")
if(NOT LONGSTAYS_PACKAGE_HOMEPAGE STREQUAL "")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${LONGSTAYS_PACKAGE_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Debian's dpkg-shlibdeps computes the Depends of each package from its programs; cpack only
# warns when it cannot run, and would make a package that depends on nothing, so
# packaging/cpack_checks.cmake refuses to package without it.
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
  set(CPACK_LONGSTAYS_PROGRAMS_MAIN ${CMAKE_BINARY_DIR}/longstays ${CMAKE_BINARY_DIR}/longstays-view
    ${CMAKE_BINARY_DIR}/longstays-calls)
  foreach(form IN LISTS longstays_extra_forms)
    string(TOUPPER ${form} upper)
    get_property(helper GLOBAL PROPERTY LONGSTAYS_${upper}_HELPER)
    set(CPACK_LONGSTAYS_PROGRAMS_${upper} ${CMAKE_BINARY_DIR}/${helper})
  endforeach()
  set(CPACK_LONGSTAYS_COMPONENTS main ${longstays_extra_forms})
endif()
# Read by cpack itself, which checks what it is about to package.
set(CPACK_LONGSTAYS_BUILD_TYPE "${CMAKE_BUILD_TYPE}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/cpack_checks.cmake)
include(CPack)
