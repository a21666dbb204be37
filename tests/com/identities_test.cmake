# Our COM identities are declared once (cmake/Identities.cmake): the
# configured header gives the components exactly those, the registrar scripts
# and IDL files name them only through placeholders, and a configured script
# (SCRIPT, the dispatcher's) that names another GUID of ours, or lacks one it
# must name, stops the configuration.
#   cmake -DSOURCE_DIR=<repository> -DSCRIPT=<configured switchyard.rgs> -DWORK=<scratch folder>
#         -P identities_test.cmake
include(${SOURCE_DIR}/cmake/Identities.cmake)
if(NOT SWITCHYARD_CLSID_FACTORY_INIT STREQUAL
   "{0xF30EC3AD, 0x93AE, 0x11D3, {0xBB, 0x7D, 0x00, 0xC0, 0xF0, 0x45, 0xF6, 0x1B}}")
  message(FATAL_ERROR "the Factory's initializer is ${SWITCHYARD_CLSID_FACTORY_INIT}")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(known "")
foreach(name IN LISTS AMBRIX_IDENTITIES)
  list(APPEND known "${${name}}")
endforeach()
foreach(template switchyard/switchyard.rgs.in switchyard/Switchyard.idl.in ambrix/ambrix.rgs.in
                 ambrix/ShellCopyHook.idl.in)
  if(NOT EXISTS ${SOURCE_DIR}/${template})
    message(FATAL_ERROR "${template} is missing")
  endif()
  file(READ ${SOURCE_DIR}/${template} text)
  string(TOUPPER "${text}" text)
  string(REGEX MATCHALL "${AMBRIX_GUID_PATTERN}" named "${text}")
  foreach(guid IN LISTS named)
    list(FIND known "${guid}" index)
    if(NOT index EQUAL -1)
      message(FATAL_ERROR "${template} spells out {${guid}} instead of its placeholder")
    endif()
  endforeach()
endforeach()
file(READ ${SCRIPT} script)
# The script with the Factory's class turned into another of ours.
string(REPLACE "${SWITCHYARD_CLSID_FACTORY}" "F30EC3AE-93AE-11D3-BB7D-00C0F045F61B" other "${script}")
file(WRITE ${WORK}/other.rgs "${other}")
string(REPLACE "${SWITCHYARD_LIBID}" "" missing "${script}")
file(WRITE ${WORK}/missing.rgs "${missing}")
file(WRITE ${WORK}/same.rgs "${script}")
foreach(case same other missing)
  file(WRITE ${WORK}/${case}.cmake "include(${SOURCE_DIR}/cmake/Identities.cmake)\n"
    "identities_check(${WORK}/${case}.rgs SWITCHYARD_CLSID_FACTORY SWITCHYARD_LIBID)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/${case}.cmake RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(case STREQUAL "same" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the shipped script is refused:\n${err}")
  elseif(NOT case STREQUAL "same" AND rc EQUAL 0)
    message(FATAL_ERROR "the ${case} script is taken")
  endif()
endforeach()
