# The layer check of the interceptor's core (ambrix/check_layers.cmake, run at
# every build): the real folder passes, and so does a text library that takes
# its own headers and the standard library's; each fixture that reaches
# further fails and names its file and line: a Windows header in the portable
# text library (also one behind a condition the native build never sees), a
# core header found only through the include path, a C header, a parent path.
#   cmake -DCHECK=<check_layers.cmake> -DCORE_DIR=<ambrix/core> -DWORK=<folder> -P core_layers_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/layers_check.cmake)
function(check dir outcome expected)
  check_layers(CORE_DIR ${dir} ${outcome} "${expected}")
endfunction()

# A core folder whose text library holds `text` in one file, checked.
function(fixture name text outcome expected)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/config.h "#pragma once\n")
  file(WRITE ${dir}/text/own.h "#pragma once\n#include <string>\n")
  file(WRITE ${dir}/text/edit.cpp "#include \"own.h\"\n\n#include <cstddef>\n${text}")
  check(${dir} ${outcome} "${expected}")
endfunction()

check(${CORE_DIR} passes "")
fixture(clean "int x;\n" passes "")
set(portable "text/edit.cpp \\(portable text\\): ")
fixture(windows "#include <windows.h>\n" fails "${portable}#include <windows.h>")
fixture(conditional "#ifdef _WIN32\n#  include <windows.h>\n#endif\n" fails "${portable}#  include <windows.h>")
fixture(core_header "#include \"config.h\"\n" fails "${portable}#include \"config.h\"")
fixture(c_header "#include <string.h>\n" fails "${portable}#include <string.h>")
fixture(parent "#include \"../config.h\"\n" fails "text/edit.cpp: #include \"\\.\\./config.h\"")
