# The identities of our COM classes, interfaces and type libraries, written
# once here and configured into what names them: the components' guids.h
# (through com_identities.h), their registrar scripts and IDL files (*.rgs.in,
# *.idl.in, with @NAME@ placeholders) and the installers (ambrix.nsi,
# ambrix.wxs).
set(SWITCHYARD_CLSID_FACTORY "F30EC3AD-93AE-11D3-BB7D-00C0F045F61B")
set(SWITCHYARD_IID_FACTORY "F30EC3AC-93AE-11D3-BB7D-00C0F045F61B")
set(SWITCHYARD_LIBID "F30EC3A0-93AE-11D3-BB7D-00C0F045F61B")
set(AMBRIX_CLSID_HANDLER "E5335CFF-AE96-40E8-85AF-65BAF412FE51")
set(AMBRIX_IID_HANDLER_DISPATCH "12114CA6-8045-4390-B0D4-827D01C10BC3")
set(AMBRIX_LIBID "5ABB4964-5FE5-4DA9-ABA6-5672A8DE0AE1")
set(AMBRIX_LIBID_SHELL_COPY_HOOK "7D3F2E1A-5C4B-4E8A-9B61-2A9C0F4D6E31")
set(AMBRIX_IDENTITIES SWITCHYARD_CLSID_FACTORY SWITCHYARD_IID_FACTORY SWITCHYARD_LIBID AMBRIX_CLSID_HANDLER
  AMBRIX_IID_HANDLER_DISPATCH AMBRIX_LIBID AMBRIX_LIBID_SHELL_COPY_HOOK)

# For each identity NAME, NAME_INIT: its C initializer, as guids.h declares a
# GUID ({0xF30EC3AD, 0x93AE, 0x11D3, {0xBB, 0x7D, ...}}).
# (CMake's expressions have no counts: the digits are written out.)
string(REPEAT "[0-9A-F]" 2 x2)
string(REPEAT "[0-9A-F]" 4 x4)
string(REPEAT "[0-9A-F]" 8 x8)
string(REPEAT "[0-9A-F]" 12 x12)
set(AMBRIX_GUID_PATTERN "${x8}-${x4}-${x4}-${x4}-${x12}")
foreach(name IN LISTS AMBRIX_IDENTITIES)
  if(NOT ${name} MATCHES "^(${x8})-(${x4})-(${x4})-(${x2})(${x2})-(${x12})$")
    message(FATAL_ERROR "${name}=${${name}} is not a GUID in capitals")
  endif()
  set(init "{0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}, 0x${CMAKE_MATCH_3}, {0x${CMAKE_MATCH_4}, 0x${CMAKE_MATCH_5}")
  string(REGEX REPLACE "(..)" ", 0x\\1" tail "${CMAKE_MATCH_6}")
  set(${name}_INIT "${init}${tail}}}")
endforeach()

# identities_configure(template output identity...): configures the template
# (a path relative to the current source folder) into output, which must then
# name each identity given and no other GUID of ours: a placeholder lost or a
# GUID retyped in the template stops the configuration.
function(identities_configure template output)
  configure_file(${template} ${output} @ONLY)
  identities_check(${output} ${ARGN})
endfunction()

# identities_check(file identity...): the file names each identity given,
# and no other GUID of ours (those that share the identities' last part).
function(identities_check file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} text)
  foreach(name IN LISTS ARGN)
    string(FIND "${text}" "${${name}}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${file} does not name ${name} {${${name}}} (cmake/Identities.cmake)")
    endif()
  endforeach()
  set(known "")
  foreach(name IN LISTS AMBRIX_IDENTITIES)
    list(APPEND known "${${name}}")
  endforeach()
  string(TOUPPER "${text}" upper_text)
  string(REGEX MATCHALL "${AMBRIX_GUID_PATTERN}" named "${upper_text}")
  foreach(upper IN LISTS named)
    list(FIND known "${upper}" index)
    if(index EQUAL -1 AND NOT upper MATCHES "-0000-0000-C000-000000000046$")
      message(FATAL_ERROR "${file} names {${upper}}, which cmake/Identities.cmake does not declare")
    endif()
  endforeach()
endfunction()
