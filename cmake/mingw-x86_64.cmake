# 64-bit Windows: the x86_64 MinGW-w64 tools and a win64 Wine prefix (WoW64:
# wine32 is installed beside wine64). Debian's wine starts a 64-bit program
# with the 64-bit loader by itself.
set(AMBRIX_ARCH x86_64)
set(AMBRIX_WINEARCH win64)
set(AMBRIX_WINE wine)
set(AMBRIX_WINE_DLLS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(AMBRIX_WIDL_ARCH --win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
