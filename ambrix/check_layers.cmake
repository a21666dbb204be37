# The core may include its own headers, the text library's, common/ and the
# system's, all by include path; the dialog it knows only through its own
# core/dialog.h. A file's own folder is searched before any include path, so
# a parent-relative or absolute include ("../ui/frmch.h") would reach ui/
# all the same: such includes are refused here, as are includes of ui/.
#   cmake -DCORE_DIR=<ambrix/core> -P check_layers.cmake
file(GLOB_RECURSE files ${CORE_DIR}/*.h ${CORE_DIR}/*.cpp)
set(refused "")
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "[\"<]([^\">]*)[\">]")
      set(name "${CMAKE_MATCH_1}")
      if(name MATCHES "(^|/)\\.\\.(/|$)" OR name MATCHES "^/" OR name MATCHES "^[A-Za-z]:" OR name MATCHES "\\\\"
         OR name MATCHES "(^|/)ui/")
        file(RELATIVE_PATH shown ${CORE_DIR}/.. ${file})
        string(APPEND refused "\n  ${shown}: ${line}")
      endif()
    endif()
  endforeach()
endforeach()
if(refused)
  message(FATAL_ERROR "The core includes past its include path (the dialog is core/dialog.h):${refused}")
endif()
