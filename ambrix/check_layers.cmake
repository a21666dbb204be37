# The core may include its own headers, the text library's, common/ and the
# system's, all by include path; the dialog it knows only through its own
# core/dialog.h. A file's own folder is searched before any include path, so
# a parent-relative or absolute include ("../ui/frmch.h") would reach ui/
# all the same: such includes are refused here, as are includes of ui/.
# The text library (core/text) is portable, built natively for the sanitizer
# tests and the fuzzers: it includes its own folder's headers and the C++
# standard library's, nothing else (no Windows header, not even one behind a
# condition that the native build would never see).
#   cmake -DCORE_DIR=<ambrix/core> -P check_layers.cmake
file(GLOB_RECURSE files ${CORE_DIR}/*.h ${CORE_DIR}/*.cpp)
set(refused "")
foreach(file IN LISTS files)
  file(RELATIVE_PATH shown ${CORE_DIR}/.. ${file})
  get_filename_component(folder ${file} DIRECTORY)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "([\"<])([^\">]*)[\">]")
      set(quoted "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      if(name MATCHES "(^|/)\\.\\.(/|$)" OR name MATCHES "^/" OR name MATCHES "^[A-Za-z]:" OR name MATCHES "\\\\"
         OR name MATCHES "(^|/)ui/")
        string(APPEND refused "\n  ${shown}: ${line}")
      elseif(folder STREQUAL "${CORE_DIR}/text"
             AND ((quoted STREQUAL "\"" AND (name MATCHES "/" OR NOT EXISTS ${folder}/${name}))
                  OR (quoted STREQUAL "<" AND name MATCHES "[./]")))
        string(APPEND refused "\n  ${shown} (portable text): ${line}")
      endif()
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "The core includes past its include path (the dialog is core/dialog.h; the text library "
                      "takes its own folder and the standard library only):${refused}")
endif()
