# longstays_manual_page(TEMPLATE OUTPUT): fills the manual page TEMPLATE (a path below the source
# folder) with the build's version and release day and writes it to OUTPUT (below the build
# folder). configure_file would take any @NAME@ for a variable, and the pages show the host's
# display codes, such as @CLS@: only the project's own names are replaced here.
#
# A page keeps what holds for the system the build is for: the lines between `.\" {posix` and
# `.\" }` are a POSIX build's alone, those between `.\" {windows` and `.\" }` a Windows build's.
include(${CMAKE_CURRENT_LIST_DIR}/release_date.cmake)

# longstays_drop_blocks(TEXT_VAR SYSTEM): the text in TEXT_VAR without SYSTEM's blocks.
function(longstays_drop_blocks text_var system)
  set(text "${${text_var}}")
  set(open ".\\\" {${system}\n")
  set(close ".\\\" }\n")
  string(LENGTH "${close}" close_length)
  string(FIND "${text}" "${open}" start)
  while(NOT start EQUAL -1)
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(FIND "${rest}" "${close}" length)
    if(length EQUAL -1)
      message(FATAL_ERROR "longstays: a manual page's {${system} block has no end")
    endif()
    math(EXPR end "${start} + ${length} + ${close_length}")
    string(SUBSTRING "${text}" 0 ${start} head)
    string(SUBSTRING "${text}" ${end} -1 tail)
    set(text "${head}${tail}")
    string(FIND "${text}" "${open}" start)
  endwhile()
  set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

function(longstays_manual_page template output)
  set(source ${PROJECT_SOURCE_DIR}/${template})
  set(target ${PROJECT_BINARY_DIR}/${output})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  foreach(name PROJECT_VERSION LONGSTAYS_MAN_DATE)
    string(REPLACE "@${name}@" "${${name}}" text "${text}")
  endforeach()
  if(WIN32)
    longstays_drop_blocks(text posix)
    # The pages' Windows examples name the 64-bit zip's folder and program; each zip's texts name
    # its own (LONGSTAYS_WINDOWS_FOLDER and LONGSTAYS_WINDOWS_PROGRAM, packaging/package_win64.cmake).
    set(example "longstays\\-${PROJECT_VERSION}\\-win64")
    string(REPLACE "-" "\\-" folder "${LONGSTAYS_WINDOWS_FOLDER}")
    string(REPLACE "-" "\\-" program "${LONGSTAYS_WINDOWS_PROGRAM}")
    string(REPLACE "${example}\\elongstays.exe" "${folder}\\e${program}" text "${text}")
    string(REPLACE "${example}" "${folder}" text "${text}")
  else()
    longstays_drop_blocks(text windows)
  endif()
  # Written only when it changes, so that a new configure does not remake what depends on it.
  set(old_text "")
  if(EXISTS ${target})
    file(READ ${target} old_text)
  endif()
  if(NOT text STREQUAL old_text)
    file(WRITE ${target} "${text}")
  endif()
endfunction()
