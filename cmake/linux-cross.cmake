# What the toolchain files of the other Linux machines share: Debian's cross compiler for
# LONGSTAYS_CROSS_TRIPLET, that machine's libraries under /usr/<triplet>, and its programs run
# through qemu-user by the machine's dynamic loader, named directly with the library folder
# there. qemu's -L would do the same but also makes every absolute name look in that folder
# first, "/" included, which the run reaches names from.
# Each toolchain file sets CMAKE_SYSTEM_PROCESSOR, LONGSTAYS_CROSS_TRIPLET, LONGSTAYS_CROSS_QEMU
# (the qemu-user program for the machine, unset where this machine's processor runs its programs)
# with LONGSTAYS_CROSS_LOADER (the file name of its dynamic loader in /usr/<triplet>/lib), and
# LONGSTAYS_DEBIAN_ARCHITECTURE (the machine's name to Debian, for the package), then includes
# this file.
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
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${LONGSTAYS_CROSS_QEMU} /usr/${LONGSTAYS_CROSS_TRIPLET}/lib/${LONGSTAYS_CROSS_LOADER}
      --library-path /usr/${LONGSTAYS_CROSS_TRIPLET}/lib)
endif()
