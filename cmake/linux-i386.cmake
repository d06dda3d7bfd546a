# Cross-builds longstays for a 32-bit PC (i686 and later) with Debian's cross compiler; the tests
# run under qemu-user.
#   cmake -S . -B build-i386 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LONGSTAYS_CROSS_TRIPLET i686-linux-gnu)
set(LONGSTAYS_CROSS_QEMU qemu-i386)
set(LONGSTAYS_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
