# The layer check of common/: the real folder passes; each fixture that
# includes past common/ (a parent-relative path into a component, a name
# found only through a component's include path, a component's folder by
# name, the registrar reaching into the COM kit) fails and names its file
# and line.
#   cmake -DCHECK=<common/check_layers.cmake> -DCOMMON_DIR=<common> -DFIXTURES=<layers> -P check_layers_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/layers_check.cmake)
function(check dir outcome expected)
  check_layers(COMMON_DIR ${dir} ${outcome} "${expected}")
endfunction()
check(${COMMON_DIR} passes "")
check(${FIXTURES}/clean passes "")
check(${FIXTURES}/parent fails "com/kit.h: #include \"\\.\\./\\.\\./ambrix/guids.h\"")
check(${FIXTURES}/user_path fails "kit.cpp: #include \"guids.h\"")
check(${FIXTURES}/named fails "kit.h: #include <switchyard/dispatcher.h>")
check(${FIXTURES}/upward fails "registrar/registrar.cpp: #include \"\\.\\./com/registry.h\"")
