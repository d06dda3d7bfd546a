# longstays_manual_page(TEMPLATE OUTPUT): fills the manual page TEMPLATE (a path below the source
# folder) with the build's version and release day and writes it to OUTPUT (below the build
# folder). configure_file would take any @NAME@ for a variable, and the pages show the host's
# display codes, such as @CLS@: only the project's own names are replaced here.
include(${CMAKE_CURRENT_LIST_DIR}/release_date.cmake)

function(longstays_manual_page template output)
  set(source ${PROJECT_SOURCE_DIR}/${template})
  set(target ${PROJECT_BINARY_DIR}/${output})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  foreach(name PROJECT_VERSION LONGSTAYS_MAN_DATE)
    string(REPLACE "@${name}@" "${${name}}" text "${text}")
  endforeach()
  # Written only when it changes, so that a new configure does not remake what depends on it.
  set(old_text "")
  if(EXISTS ${target})
    file(READ ${target} old_text)
  endif()
  if(NOT text STREQUAL old_text)
    file(WRITE ${target} "${text}")
  endif()
endfunction()
