# What ships: every PE file that Setup and the Windows Installer packages
# install. ambrix_ship(target) makes the target's file, at its usual build
# path, the one that ships, right after it is linked:
#   1. its debug information and symbols go to <file>.debug beside it
#      (objcopy --only-keep-debug), the counterpart of a PDB: keep the .debug
#      files of every release to resolve crash addresses (CONTRIBUTING.md, "Crash
#      addresses");
#   2. the file is stripped of them and names its .debug file with the file's
#      CRC (--strip-all --add-gnu-debuglink), where addr2line and gdb look;
#   3. when the build has a certificate, the file is signed.
# Nothing changes the file afterwards: the tests run it, the installers pack
# it and the packages' tables are read from it as it ships. Any program or DLL
# that an installer carries calls ambrix_ship(<target>) after defining it.
#
# Signing (CONTRIBUTING.md, "Signing a release"): a PKCS#12 file and a file holding its
# password, named by the cache variables below or else by the environment
# variables of the same names; osslsigncode reads the password from the file,
# so it stands on no command line. An RFC 3161 timestamp server is optional.
# The installers sign what they make themselves (installer/CMakeLists.txt)
# with the same script, ${AMBRIX_SIGN}, which signs the file named as its
# argument in place.
set(AMBRIX_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file of the code-signing certificate (empty: an unsigned build)")
set(AMBRIX_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the PKCS#12 file's password")
set(AMBRIX_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 timestamp server for the signatures (optional)")
foreach(setting AMBRIX_SIGN_PKCS12 AMBRIX_SIGN_PASSWORD_FILE AMBRIX_SIGN_TIMESTAMP_URL)
  if(NOT ${setting} AND NOT "$ENV{${setting}}" STREQUAL "")
    set(${setting} "$ENV{${setting}}")
  endif()
endforeach()

set(AMBRIX_SIGN "")
set(AMBRIX_SHIP_DEPENDS ${CMAKE_BINARY_DIR}/ship.stamp)
if(AMBRIX_SIGN_PKCS12)
  foreach(setting AMBRIX_SIGN_PKCS12 AMBRIX_SIGN_PASSWORD_FILE)
    if(NOT IS_ABSOLUTE "${${setting}}" OR NOT EXISTS "${${setting}}")
      message(FATAL_ERROR "${setting}=${${setting}}: not an absolute path of an existing file")
    endif()
  endforeach()
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  set(AMBRIX_SIGN_TIMESTAMP "")
  if(AMBRIX_SIGN_TIMESTAMP_URL)
    set(AMBRIX_SIGN_TIMESTAMP "-ts \"${AMBRIX_SIGN_TIMESTAMP_URL}\"")
  endif()
  set(AMBRIX_SIGN ${CMAKE_BINARY_DIR}/sign.sh)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/sign.sh.in ${AMBRIX_SIGN} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND AMBRIX_SHIP_DEPENDS ${AMBRIX_SIGN_PKCS12})
  message(STATUS "Signing the shipped files with ${AMBRIX_SIGN_PKCS12}")
else()
  message(STATUS "Unsigned build: no AMBRIX_SIGN_PKCS12 given (CONTRIBUTING.md, \"Signing a release\")")
endif()
# For the tree that makes the installers, which packs the 64-bit tree's files.
set(AMBRIX_SIGNED_WITH "${AMBRIX_SIGN_PKCS12}" CACHE INTERNAL "The certificate the shipped files are signed with")
# What the shipped files are made with: a change (signing on or off, another
# certificate or timestamp server) makes them anew.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/ship.stamp
  CONTENT "strip-all, debug link; signed with: ${AMBRIX_SIGN_PKCS12} ${AMBRIX_SIGN_TIMESTAMP_URL}\n")

function(ambrix_ship target)
  set(file $<TARGET_FILE:${target}>)
  set(sign "")
  if(AMBRIX_SIGN)
    set(sign COMMAND ${AMBRIX_SIGN} ${file})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${AMBRIX_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${AMBRIX_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    ${sign}
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${AMBRIX_SHIP_DEPENDS})
endfunction()
