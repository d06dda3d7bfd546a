# What the toolchain files of the Windows builds share: MinGW-w64's cross compiler for
# LONGSTAYS_MINGW_PREFIX, that Windows' libraries under /usr/<prefix>, and the programs run
# through Wine. Each toolchain file sets CMAKE_SYSTEM_PROCESSOR and LONGSTAYS_MINGW_PREFIX, then
# includes this file.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix flavour of the compiler: its C++ runtime has std::thread and std::mutex, which
# GoogleTest uses.
set(CMAKE_C_COMPILER ${LONGSTAYS_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LONGSTAYS_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LONGSTAYS_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LONGSTAYS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The libraries that tools/windows-libs.sh builds for this Windows (zlib and libxlsxwriter, for
# longstays-calls --xlsx), when the build names their folder.
if(LONGSTAYS_WINDOWS_LIBS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${LONGSTAYS_WINDOWS_LIBS})
endif()

# Everything linked in, so that an .exe needs nothing but KERNEL32 and the C runtime that every
# Windows has.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Test programs (and gtest_discover_tests) run through Wine, by a script that keeps Wine's own
# notes off the programs' standard error and tries again a run that Wine never started.
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/../tests/run_under_wine.sh)
