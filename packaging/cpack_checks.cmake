# Run by cpack before it packages a build: a package needs a maintainer that someone named and the
# tools that compute its dependencies, and is meant to be made from a Release build.
if(CPACK_DEBIAN_PACKAGE_MAINTAINER STREQUAL "")
  message(FATAL_ERROR "longstays: the package needs a maintainer: configure with "
    "-DLONGSTAYS_PACKAGE_MAINTAINER=\"Your Name <you@example.org>\", or set DEBFULLNAME and "
    "DEBEMAIL (or git's user.name and user.email) and configure again")
endif()
if(NOT CPACK_LONGSTAYS_BUILD_TYPE STREQUAL "Release")
  message(WARNING "longstays: packaging a '${CPACK_LONGSTAYS_BUILD_TYPE}' build; the package is "
    "meant to be made from a Release build (-DCMAKE_BUILD_TYPE=Release)")
endif()
# cpack makes a package without Depends, with only a note, when dpkg-shlibdeps is missing: here
# that is an error. The `file` program tells it which files are programs.
# A file that may be read but not run is no program (CMP0109, as cpack's own search takes it).
cmake_policy(SET CMP0109 NEW)
foreach(longstays_tool dpkg-shlibdeps file)
  find_program(longstays_found_${longstays_tool} ${longstays_tool})
  if(NOT longstays_found_${longstays_tool})
    message(FATAL_ERROR "longstays: ${longstays_tool} is missing, and without it the package's "
      "dependencies cannot be computed: install dpkg-dev and file (bash tools/install-deps.sh "
      "program)")
  endif()
endforeach()
if(CPACK_LONGSTAYS_CROSS_TRIPLET)
  include(${CMAKE_CURRENT_LIST_DIR}/cross_depends.cmake)
endif()
