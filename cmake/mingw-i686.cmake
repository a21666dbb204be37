# 32-bit Windows: the i686 MinGW-w64 tools, a win32 Wine prefix.
set(AMBRIX_ARCH i686)
set(AMBRIX_WINEARCH win32)
set(AMBRIX_WINE wine)
set(AMBRIX_WINE_DLLS /usr/lib/i386-linux-gnu/wine/i386-windows)
set(AMBRIX_WIDL_ARCH --win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
