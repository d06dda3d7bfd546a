# Cross-builds longstays for 32-bit Windows (7 and later, where the BBS may run in the system's
# DOS machine) with MinGW-w64 on Linux; the tests run under 32-bit Wine.
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(LONGSTAYS_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
