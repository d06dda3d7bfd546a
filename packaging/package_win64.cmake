# The Windows build's package: `cpack -G ZIP` makes longstays-<version>-win64.zip, a folder to
# unpack anywhere with the programs, README and its Windows guide, the licence (whose notice goes
# with every copy) and the manual pages as plain text with CR LF line ends, rendered by the build
# machine's groff (a Windows machine has no man).
include(${CMAKE_CURRENT_LIST_DIR}/manual_page.cmake)
find_program(LONGSTAYS_GROFF groff REQUIRED)
set(longstays_manual_texts)
foreach(page longstays longstays-view longstays-calls)
  longstays_manual_page(man/${page}.1.in man/${page}.1)
  add_custom_command(OUTPUT ${page}.txt BYPRODUCTS ${page}.lf.txt
    COMMAND ${LONGSTAYS_GROFF} -man -Tascii -P-cbou -rLL=78n
            ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 > ${page}.lf.txt
    COMMAND ${CMAKE_COMMAND} -DIN=${page}.lf.txt -DOUT=${page}.txt
            -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/crlf_text.cmake
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 packaging/crlf_text.cmake VERBATIM)
  list(APPEND longstays_manual_texts ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt)
endforeach()
add_custom_target(longstays_manual_texts ALL DEPENDS ${longstays_manual_texts})

install(TARGETS longstays longstays-view RUNTIME DESTINATION .)
install(TARGETS longstays-calls RUNTIME DESTINATION .)
install(FILES README.md LICENSE ${longstays_manual_texts} DESTINATION .)
# README's guide to the Windows build, where README's link finds it.
install(FILES docs/windows.md DESTINATION docs)

set(CPACK_PACKAGE_NAME longstays)
set(CPACK_PACKAGE_VENDOR "the longstays developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulletin of the longest calls of a multi-node BBS")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
