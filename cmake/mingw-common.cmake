# Cross-compiling for Windows with MinGW-w64 on Debian, and running the
# results under Wine: what the toolchain files of the two widths share. Each
# of them (mingw-i686.cmake, mingw-x86_64.cmake) sets its own values first:
#   AMBRIX_ARCH         the processor, as the MinGW-w64 tools are named for it
#   AMBRIX_WINEARCH     the architecture of the Wine prefix that runs its programs
#   AMBRIX_WINE         the Wine loader for its programs
#   AMBRIX_WINE_DLLS    Wine's Windows-side DLL folder of that width (stdole2.tlb)
#   AMBRIX_WIDL_ARCH    widl's flag for type libraries of that width
# The posix thread model: the win32 model has no std::mutex and GoogleTest
# does not build with it.
foreach(setting AMBRIX_ARCH AMBRIX_WINEARCH AMBRIX_WINE AMBRIX_WINE_DLLS AMBRIX_WIDL_ARCH)
  if(NOT DEFINED ${setting})
    message(FATAL_ERROR "${setting} is not set: use cmake/mingw-i686.cmake or cmake/mingw-x86_64.cmake")
  endif()
endforeach()
set(AMBRIX_TRIPLET ${AMBRIX_ARCH}-w64-mingw32)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${AMBRIX_ARCH})

set(CMAKE_C_COMPILER ${AMBRIX_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${AMBRIX_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${AMBRIX_TRIPLET}-windres)
set(MIDL_COMPILER ${AMBRIX_TRIPLET}-widl)
set(AMBRIX_OBJDUMP ${AMBRIX_TRIPLET}-objdump)
set(AMBRIX_OBJCOPY ${AMBRIX_TRIPLET}-objcopy)
set(AMBRIX_ADDR2LINE ${AMBRIX_TRIPLET}-addr2line)

set(CMAKE_FIND_ROOT_PATH /usr/${AMBRIX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Type libraries: the IDL files of libwine-dev; -L lets widl find stdole2.tlb.
set(AMBRIX_WIDL_FLAGS ${AMBRIX_WIDL_ARCH} -I /usr/include/wine/wine/windows -L ${AMBRIX_WINE_DLLS})

# GoogleTest from Debian's sources, built for the target.
set(AMBRIX_GTEST_SOURCE_DIR /usr/src/googletest)

# Test programs run under Wine; the test command sets WINEPREFIX and DISPLAY.
# A program that Wine failed to start at all is started again
# (tests/support/wine_start.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/../tests/support/wine_start.sh ${AMBRIX_WINE})
