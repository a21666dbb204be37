# The layer check of common/: the real folder passes; each fixture that
# includes past common/ (a parent-relative path into a component, a name
# found only through a component's include path, a component's folder by
# name, the registrar reaching into the COM kit) fails and names its file
# and line.
#   cmake -DCHECK=<common/check_layers.cmake> -DCOMMON_DIR=<common> -DFIXTURES=<layers> -P check_layers_test.cmake
function(check dir outcome expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DCOMMON_DIR=${dir} -P ${CHECK} RESULT_VARIABLE rc ERROR_VARIABLE err
                  OUTPUT_QUIET)
  if(outcome STREQUAL "passes" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${dir}: refused, but includes only its own files:\n${err}")
  elseif(outcome STREQUAL "fails" AND (rc EQUAL 0 OR NOT err MATCHES "${expected}"))
    message(FATAL_ERROR "${dir}: not refused for ${expected} (exit ${rc}):\n${err}")
  endif()
endfunction()
check(${COMMON_DIR} passes "")
check(${FIXTURES}/clean passes "")
check(${FIXTURES}/parent fails "com/kit.h: #include \"\\.\\./\\.\\./ambrix/guids.h\"")
check(${FIXTURES}/user_path fails "kit.cpp: #include \"guids.h\"")
check(${FIXTURES}/named fails "kit.h: #include <switchyard/dispatcher.h>")
check(${FIXTURES}/upward fails "registrar/registrar.cpp: #include \"\\.\\./com/registry.h\"")
