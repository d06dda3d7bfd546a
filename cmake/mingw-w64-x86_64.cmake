# Cross-builds longstays for 64-bit Windows with MinGW-w64 on Linux; the tests run under Wine.
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix flavour of the compiler: its C++ runtime has std::thread and std::mutex, which
# GoogleTest uses.
set(LONGSTAYS_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LONGSTAYS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LONGSTAYS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LONGSTAYS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LONGSTAYS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, so that an .exe needs nothing but KERNEL32 and the C runtime that every
# Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Test programs (and gtest_discover_tests) run through Wine; WINEDEBUG keeps Wine's own notes
# off the programs' standard error.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all wine)
