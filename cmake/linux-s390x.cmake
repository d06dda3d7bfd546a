# Cross-builds longstays for s390x, a big-endian 64-bit machine, with Debian's cross compiler, so
# that every byte layout is read on a machine whose own order is not the files'; the tests run
# under qemu-user.
#   cmake -S . -B build-s390x -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-s390x.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(LONGSTAYS_CROSS_TRIPLET s390x-linux-gnu)
set(LONGSTAYS_CROSS_QEMU qemu-s390x)
set(LONGSTAYS_CROSS_LOADER ld64.so.1)
set(LONGSTAYS_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
