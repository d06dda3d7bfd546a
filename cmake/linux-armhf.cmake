# Cross-builds longstays for 32-bit ARM with hardware floating point (a Raspberry Pi 2 or later on
# a 32-bit system) with Debian's cross compiler; the tests run under qemu-user.
#   cmake -S . -B build-armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(LONGSTAYS_CROSS_TRIPLET arm-linux-gnueabihf)
set(LONGSTAYS_CROSS_QEMU qemu-arm)
set(LONGSTAYS_CROSS_LOADER ld-linux-armhf.so.3)
set(LONGSTAYS_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
