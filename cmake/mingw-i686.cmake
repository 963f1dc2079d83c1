# Cross build of the Win32 programs with MinGW-w64, run under Wine.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# The shipped programs are 32-bit (i686). DK_MINGW_ARCH=x86_64 builds the same
# sources as 64-bit for hosts that cannot execute 32-bit code (then the tests
# run under wine64).
set(DK_MINGW_ARCH "i686" CACHE STRING "MinGW-w64 target: i686 or x86_64")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DK_MINGW_ARCH)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${DK_MINGW_ARCH})
set(_dk_triple ${DK_MINGW_ARCH}-w64-mingw32)

# The posix thread model gives std::thread and std::mutex to the tests.
find_program(CMAKE_C_COMPILER NAMES ${_dk_triple}-gcc-posix ${_dk_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_dk_triple}-g++-posix ${_dk_triple}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_dk_triple}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${_dk_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The executables stand alone: no MinGW runtime DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# DLL exports keep their plain names (no @n suffix of the stdcall convention).
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--kill-at")

# Tests (and test discovery) run through Wine. Each loader is named
# explicitly: /usr/bin/wine picks the 32-bit one whenever it is installed and
# quietly falls back to the 64-bit one when it is not.
if(DK_MINGW_ARCH STREQUAL "x86_64")
  find_program(DK_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(DK_WINE NAMES wine64 wine)
else()
  find_program(DK_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(DK_WINE NAMES wine)
endif()
if(DK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DK_WINE})
endif()
