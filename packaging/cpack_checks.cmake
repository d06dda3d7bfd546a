# Run by cpack before it packages a build: a package needs a maintainer that someone named, and is
# meant to be made from a Release build.
if(CPACK_DEBIAN_PACKAGE_MAINTAINER STREQUAL "")
  message(FATAL_ERROR "longstays: the package needs a maintainer: configure with "
    "-DLONGSTAYS_PACKAGE_MAINTAINER=\"Your Name <you@example.org>\", or set DEBFULLNAME and "
    "DEBEMAIL (or git's user.name and user.email) and configure again")
endif()
if(NOT CPACK_LONGSTAYS_BUILD_TYPE STREQUAL "Release")
  message(WARNING "longstays: packaging a '${CPACK_LONGSTAYS_BUILD_TYPE}' build; the package is "
    "meant to be made from a Release build (-DCMAKE_BUILD_TYPE=Release)")
endif()
if(CPACK_LONGSTAYS_CROSS_TRIPLET)
  include(${CMAKE_CURRENT_LIST_DIR}/cross_depends.cmake)
endif()
