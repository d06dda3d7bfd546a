# The Windows build's package: `cpack -G ZIP` makes longstays-<version>-win64.zip (or -win32.zip),
# a folder to unpack anywhere with the programs, a README.txt of its own (what the zip holds, a
# first run, a batch file for each node that logs a failed run, the scheduled task, the 32-bit or
# 64-bit choice), the Windows guide and README's picture, the licence (LICENSE.txt, whose notice
# goes with every copy) and the manual pages as plain text rendered by the build machine's groff
# (a Windows machine has no man), their examples Windows commands that name the zip's own folder;
# every text has CR LF line ends, the ones a Windows editor shows as lines.
#
# The 32-bit zip is for a 32-bit Windows, whose DOS machine runs a DOS BBS and its events from
# batch files that see only 8.3 names: its folder and program are LSTAYS\LSTAYS.EXE. The 64-bit
# one keeps longstays-<version>-win64\longstays.exe.
include(${CMAKE_CURRENT_LIST_DIR}/manual_page.cmake)
find_program(LONGSTAYS_GROFF groff REQUIRED)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(LONGSTAYS_WINDOWS_SYSTEM win32)
  set(LONGSTAYS_WINDOWS_FOLDER LSTAYS)
  set(LONGSTAYS_WINDOWS_PROGRAM LSTAYS.EXE)
  set(longstays_windows_bits 32-bit)
else()
  set(LONGSTAYS_WINDOWS_SYSTEM win64)
  set(LONGSTAYS_WINDOWS_FOLDER longstays-${PROJECT_VERSION}-win64)
  set(LONGSTAYS_WINDOWS_PROGRAM longstays.exe)
  set(longstays_windows_bits 64-bit)
endif()

# longstays_crlf_text(INPUT OUTPUT): the text INPUT (a path) as OUTPUT in the build folder, with
# CR LF line ends.
function(longstays_crlf_text input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DIN=${input} -DOUT=${output}
            -P ${PROJECT_SOURCE_DIR}/packaging/crlf_text.cmake
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/packaging/crlf_text.cmake VERBATIM)
endfunction()

set(longstays_windows_texts)
foreach(page longstays.1 longstays-view.1 longstays-calls.1 longstays-safety.7)
  string(REGEX REPLACE "\\.[0-9]$" "" text ${page})
  longstays_manual_page(man/${page}.in man/${page})
  add_custom_command(OUTPUT ${text}.lf.txt
    COMMAND ${LONGSTAYS_GROFF} -man -Tascii -P-cbou -rLL=78n
            ${CMAKE_CURRENT_BINARY_DIR}/man/${page} > ${text}.lf.txt
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${page} VERBATIM)
  longstays_crlf_text(${CMAKE_CURRENT_BINARY_DIR}/${text}.lf.txt ${text}.txt)
  list(APPEND longstays_windows_texts ${CMAKE_CURRENT_BINARY_DIR}/${text}.txt)
endforeach()

# README.txt, the zip's own: packaging/README-windows.txt with this zip's names, and its lines
# between "{win32" and "}" in the 32-bit zip alone.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt)
file(READ ${PROJECT_SOURCE_DIR}/packaging/README-windows.txt longstays_readme)
set(longstays_heading "longstays ${PROJECT_VERSION} for ${longstays_windows_bits} Windows")
string(LENGTH "${longstays_heading}" longstays_heading_length)
string(REPEAT "=" ${longstays_heading_length} longstays_underline)
set(longstays_program_column "${LONGSTAYS_WINDOWS_PROGRAM}")
string(LENGTH "${longstays_program_column}" longstays_program_length)
math(EXPR longstays_padding "20 - ${longstays_program_length}")
string(REPEAT " " ${longstays_padding} longstays_blanks)
foreach(name VERSION SYSTEM UNDERLINE FOLDER PROGRAM_COLUMN PROGRAM)
  set(longstays_value_VERSION ${PROJECT_VERSION})
  set(longstays_value_SYSTEM ${longstays_windows_bits})
  set(longstays_value_UNDERLINE ${longstays_underline})
  set(longstays_value_FOLDER ${LONGSTAYS_WINDOWS_FOLDER})
  set(longstays_value_PROGRAM_COLUMN "${longstays_program_column}${longstays_blanks}")
  set(longstays_value_PROGRAM ${LONGSTAYS_WINDOWS_PROGRAM})
  string(REPLACE "@${name}@" "${longstays_value_${name}}" longstays_readme "${longstays_readme}")
endforeach()
if(LONGSTAYS_WINDOWS_SYSTEM STREQUAL win32)
  string(REGEX REPLACE "(^|\n){win32\n" "\\1" longstays_readme "${longstays_readme}")
  string(REGEX REPLACE "\n}\n" "\n" longstays_readme "${longstays_readme}")
else()
  string(REGEX REPLACE "\n{win32\n[^}]*}\n" "\n" longstays_readme "${longstays_readme}")
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.lf.txt "${longstays_readme}")
longstays_crlf_text(${CMAKE_CURRENT_BINARY_DIR}/README.lf.txt README.txt)
longstays_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
# The Windows guide, docs\windows.md as README.txt names it.
longstays_crlf_text(${PROJECT_SOURCE_DIR}/docs/windows.md docs/windows.md)
list(APPEND longstays_windows_texts ${CMAKE_CURRENT_BINARY_DIR}/README.txt
  ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
add_custom_target(longstays_windows_texts ALL
  DEPENDS ${longstays_windows_texts} ${CMAKE_CURRENT_BINARY_DIR}/docs/windows.md)

# The zip's folder is the package's own, not cpack's file name, so that the 32-bit one is 8.3.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
if(LONGSTAYS_WINDOWS_PROGRAM STREQUAL "longstays.exe")
  install(TARGETS longstays RUNTIME DESTINATION ${LONGSTAYS_WINDOWS_FOLDER})
else()
  # The program under its 8.3 name, stripped as install(TARGETS) strips the companions.
  add_custom_command(OUTPUT ${LONGSTAYS_WINDOWS_PROGRAM}
    COMMAND ${CMAKE_STRIP} -o ${LONGSTAYS_WINDOWS_PROGRAM} $<TARGET_FILE:longstays>
    DEPENDS longstays VERBATIM)
  add_custom_target(longstays_dos_name ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${LONGSTAYS_WINDOWS_PROGRAM})
  install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/${LONGSTAYS_WINDOWS_PROGRAM}
    DESTINATION ${LONGSTAYS_WINDOWS_FOLDER})
endif()
install(TARGETS longstays-view longstays-calls RUNTIME DESTINATION ${LONGSTAYS_WINDOWS_FOLDER})
install(FILES ${longstays_windows_texts} DESTINATION ${LONGSTAYS_WINDOWS_FOLDER})
# README's guide to the Windows build and its picture, where README.txt names them.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/docs/windows.md docs/sample.png
  DESTINATION ${LONGSTAYS_WINDOWS_FOLDER}/docs)

set(CPACK_PACKAGE_NAME longstays)
set(CPACK_PACKAGE_VENDOR "the longstays developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulletin of the longest calls of a multi-node BBS")
# The 32-bit build's zip beside the 64-bit one's: longstays-<version>-win32.zip.
set(CPACK_SYSTEM_NAME ${LONGSTAYS_WINDOWS_SYSTEM})
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
