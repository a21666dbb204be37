# common/ is below both components: nothing in it may include a header of
# ambrix/ or switchyard/. Its headers are also compiled inside the components,
# with their include paths, so a quoted include that is not found beside the
# including file would quietly reach a component's header of that name: every
# quoted include must name a file of common/, from the including file's own
# folder. Includes naming a component's folder are refused in any form.
# Inside common/ the COM kit (com/) registers through the registrar
# (registrar/), never the other way round.
#   cmake -DCOMMON_DIR=<common> -P check_layers.cmake
get_filename_component(root "${COMMON_DIR}" ABSOLUTE)
file(GLOB_RECURSE files ${root}/*.h ${root}/*.hpp ${root}/*.cpp ${root}/*.c ${root}/*.h.in)
set(refused "")
foreach(file IN LISTS files)
  get_filename_component(folder ${file} DIRECTORY)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "([\"<])([^\">]*)[\">]")
      continue()
    endif()
    set(quoted "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(bad FALSE)
    if(name MATCHES "(^|[/\\\\])(ambrix|switchyard|core|ui)[/\\\\]" OR name MATCHES "^/" OR name MATCHES "^[A-Za-z]:"
       OR name MATCHES "\\\\")
      set(bad TRUE)
    elseif(quoted STREQUAL "\"")
      get_filename_component(target "${folder}/${name}" ABSOLUTE)
      file(RELATIVE_PATH inside ${root} ${target})
      file(RELATIVE_PATH from ${root} ${file})
      if(NOT EXISTS ${target} OR inside MATCHES "^\\.\\." OR (from MATCHES "^registrar/" AND inside MATCHES "^com/"))
        set(bad TRUE)
      endif()
    endif()
    if(bad)
      file(RELATIVE_PATH shown ${root} ${file})
      string(APPEND refused "\n  ${shown}: ${line}")
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "common/ includes past itself (only its own files and the system's):${refused}")
endif()
