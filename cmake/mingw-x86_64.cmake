# 64-bit Windows: the x86_64 MinGW-w64 tools, a win64 Wine prefix (WoW64
# when wine32 is installed beside wine64) and Debian's 64-bit Wine loader.
set(AMBRIX_ARCH x86_64)
set(AMBRIX_WINEARCH win64)
set(AMBRIX_WINE /usr/lib/wine/wine64)
set(AMBRIX_WINE_DLLS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
set(AMBRIX_WIDL_ARCH --win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
