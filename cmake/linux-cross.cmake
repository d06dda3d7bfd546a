# What the toolchain files of the other Linux machines share: Debian's cross compiler for
# LONGSTAYS_CROSS_TRIPLET, that machine's libraries under /usr/<triplet>, and its programs run
# through qemu-user, which finds the machine's dynamic loader and C library there (-L).
# Each toolchain file sets CMAKE_SYSTEM_PROCESSOR, LONGSTAYS_CROSS_TRIPLET, LONGSTAYS_CROSS_QEMU
# (the qemu-user program for the machine, unset where this machine's processor runs its programs)
# and LONGSTAYS_DEBIAN_ARCHITECTURE (the machine's name to Debian, for the package), then
# includes this file.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${LONGSTAYS_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LONGSTAYS_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${LONGSTAYS_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs (and gtest_discover_tests) run through qemu-user.
if(LONGSTAYS_CROSS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LONGSTAYS_CROSS_QEMU} -L /usr/${LONGSTAYS_CROSS_TRIPLET})
endif()
