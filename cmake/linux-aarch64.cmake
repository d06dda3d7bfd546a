# Cross-builds longstays for 64-bit ARM (a Raspberry Pi 3, 4 or 5 on a 64-bit system) with
# Debian's cross compiler; the tests run under qemu-user.
#   cmake -S . -B build-aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-aarch64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LONGSTAYS_CROSS_TRIPLET aarch64-linux-gnu)
set(LONGSTAYS_CROSS_QEMU qemu-aarch64)
set(LONGSTAYS_CROSS_LOADER ld-linux-aarch64.so.1)
set(LONGSTAYS_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
