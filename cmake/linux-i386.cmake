# Cross-builds longstays for a 32-bit PC (i686 and later) with Debian's cross compiler. Its
# programs run on a 64-bit PC's processor too, with the i386 architecture's libc6 and libstdc++6
# installed (tools/install-deps.sh), and the tests run them there: qemu-i386 never returns from
# starting a thread, which every run does.
#   cmake -S . -B build-i386 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(LONGSTAYS_CROSS_TRIPLET i686-linux-gnu)
set(LONGSTAYS_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
