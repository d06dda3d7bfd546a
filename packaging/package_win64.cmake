# The Windows build's package: `cpack -G ZIP` makes longstays-<version>-win64.zip, a folder to
# unpack anywhere with the programs, README and the manual pages as plain text, rendered by the
# build machine's groff (a Windows machine has no man).
include(${CMAKE_CURRENT_LIST_DIR}/release_date.cmake)
find_program(LONGSTAYS_GROFF groff REQUIRED)
set(longstays_manual_texts)
foreach(page longstays longstays-view longstays-calls)
  configure_file(man/${page}.1.in man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${page}.txt
    COMMAND ${LONGSTAYS_GROFF} -man -Tascii -P-cbou -rLL=78n
            ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 > ${page}.txt
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 VERBATIM)
  list(APPEND longstays_manual_texts ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt)
endforeach()
add_custom_target(longstays_manual_texts ALL DEPENDS ${longstays_manual_texts})

install(TARGETS longstays longstays-view RUNTIME DESTINATION .)
install(TARGETS longstays-calls RUNTIME DESTINATION .)
install(FILES README.md ${longstays_manual_texts} DESTINATION .)

set(CPACK_PACKAGE_NAME longstays)
set(CPACK_PACKAGE_VENDOR "the longstays developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulletin of the longest calls of a multi-node BBS")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
