# One run of a layer check script (CHECK) on a folder, given to it as the
# variable `folderVariable`: "passes" wants it to accept the folder, "fails"
# to refuse it with a message matching `expected`.
function(check_layers folderVariable dir outcome expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -D${folderVariable}=${dir} -P ${CHECK} RESULT_VARIABLE rc
                  ERROR_VARIABLE err OUTPUT_QUIET)
  if(outcome STREQUAL "passes" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${dir}: refused, but stays in its layers:\n${err}")
  elseif(outcome STREQUAL "fails" AND (rc EQUAL 0 OR NOT err MATCHES "${expected}"))
    message(FATAL_ERROR "${dir}: not refused for ${expected} (exit ${rc}):\n${err}")
  endif()
endfunction()
