# Writes the versions and languages that tools/build/fileversion read from the
# packed PE files into the File table of the package (cmake -P, with MSIBUILD,
# MSI and VERSIONS, the tool's output: key TAB version TAB languages).
file(STRINGS ${VERSIONS} lines)
if(NOT lines)
  message(FATAL_ERROR "No file versions in ${VERSIONS}")
endif()
foreach(line ${lines})
  if(NOT line MATCHES "^([A-Za-z0-9_]+)\t([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)\t([0-9,]+)$")
    message(FATAL_ERROR "Not a file version in ${VERSIONS}: ${line}")
  endif()
  execute_process(COMMAND ${MSIBUILD} ${MSI} -q
      "UPDATE File SET Version = '${CMAKE_MATCH_2}', Language = '${CMAKE_MATCH_3}' WHERE File = '${CMAKE_MATCH_1}'"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "msibuild could not set the version of ${CMAKE_MATCH_1} in ${MSI}")
  endif()
endforeach()
