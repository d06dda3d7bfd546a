# The Windows build's package: `cpack -G ZIP` makes longstays-<version>-win64.zip, a folder to
# unpack anywhere with the programs, README.txt and its Windows guide and picture, the licence
# (LICENSE.txt, whose notice goes with every copy) and the manual pages as plain text rendered by
# the build machine's groff (a Windows machine has no man), their examples Windows commands; the
# texts have CR LF line ends, the ones a Windows editor shows as lines.
include(${CMAKE_CURRENT_LIST_DIR}/manual_page.cmake)
find_program(LONGSTAYS_GROFF groff REQUIRED)

# longstays_crlf_text(INPUT OUTPUT): the text INPUT (a path) as OUTPUT in the build folder, with
# CR LF line ends.
function(longstays_crlf_text input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DIN=${input} -DOUT=${output}
            -P ${PROJECT_SOURCE_DIR}/packaging/crlf_text.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/packaging/crlf_text.cmake VERBATIM)
endfunction()

set(longstays_windows_texts)
foreach(page longstays longstays-view longstays-calls)
  longstays_manual_page(man/${page}.1.in man/${page}.1)
  add_custom_command(OUTPUT ${page}.lf.txt
    COMMAND ${LONGSTAYS_GROFF} -man -Tascii -P-cbou -rLL=78n
            ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 > ${page}.lf.txt
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1 VERBATIM)
  longstays_crlf_text(${CMAKE_CURRENT_BINARY_DIR}/${page}.lf.txt ${page}.txt)
  list(APPEND longstays_windows_texts ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt)
endforeach()
longstays_crlf_text(${PROJECT_SOURCE_DIR}/README.md README.txt)
longstays_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
list(APPEND longstays_windows_texts ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
add_custom_target(longstays_windows_texts ALL DEPENDS ${longstays_windows_texts})

install(TARGETS longstays longstays-view RUNTIME DESTINATION .)
install(TARGETS longstays-calls RUNTIME DESTINATION .)
install(FILES ${longstays_windows_texts} DESTINATION .)
# README's guide to the Windows build and its picture, where README's links find them.
install(FILES docs/windows.md docs/sample.png DESTINATION docs)

set(CPACK_PACKAGE_NAME longstays)
set(CPACK_PACKAGE_VENDOR "the longstays developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulletin of the longest calls of a multi-node BBS")
# The 32-bit build's zip beside the 64-bit one's: longstays-<version>-win32.zip.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_SYSTEM_NAME win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
