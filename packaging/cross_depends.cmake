# Run by cpack for the package of a cross build (cmake/linux-*.cmake): the dependencies of its
# programs, found as dpkg-shlibdeps finds them, but from the libraries of the machine they were
# built for. Debian's cross packages keep those under /usr/<triplet> and name them after the cross
# package (libgcc-s1-arm64-cross) or with the machine (libc6:arm64); on the machine itself they are
# libgcc-s1 and libc6, which is what the package depends on.
# Each package (component) gets the dependencies of its own programs.
set(longstays_work "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/cross-depends")
foreach(longstays_component IN LISTS CPACK_LONGSTAYS_COMPONENTS)
  string(TOUPPER ${longstays_component} longstays_upper)
  file(REMOVE_RECURSE "${longstays_work}")
  # dpkg-shlibdeps reads the package's name from a control file in the folder it runs in.
  file(WRITE "${longstays_work}/debian/control"
    "Source: ${CPACK_PACKAGE_NAME}\n\nPackage: ${CPACK_PACKAGE_NAME}\nArchitecture: any\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
      dpkg-shlibdeps -O -l/usr/${CPACK_LONGSTAYS_CROSS_TRIPLET}/lib
      ${CPACK_LONGSTAYS_PROGRAMS_${longstays_upper}}
    WORKING_DIRECTORY "${longstays_work}"
    RESULT_VARIABLE longstays_status
    OUTPUT_VARIABLE longstays_depends
    ERROR_VARIABLE longstays_errors
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REMOVE_RECURSE "${longstays_work}")
  if(NOT longstays_status EQUAL 0 OR NOT longstays_depends MATCHES "^shlibs:Depends=")
    message(FATAL_ERROR "longstays: dpkg-shlibdeps cannot find the dependencies of the "
      "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} programs (are the cross compiler's libraries in "
      "/usr/${CPACK_LONGSTAYS_CROSS_TRIPLET}?): ${longstays_errors}")
  endif()
  string(REGEX REPLACE "^shlibs:Depends=" "" longstays_depends "${longstays_depends}")
  string(REPLACE ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}" "" longstays_depends "${longstays_depends}")
  string(REPLACE "-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross" "" longstays_depends
    "${longstays_depends}")
  # An extra form's package depends on longstays too (packaging/package.cmake).
  if(CPACK_DEBIAN_${longstays_upper}_PACKAGE_DEPENDS)
    string(PREPEND longstays_depends "${CPACK_DEBIAN_${longstays_upper}_PACKAGE_DEPENDS}, ")
  endif()
  set(CPACK_DEBIAN_${longstays_upper}_PACKAGE_DEPENDS "${longstays_depends}")
endforeach()
