#!/bin/sh
# Runs a compile or link command of a MinGW-w64 compiler of the posix thread
# model with its twin of the win32 thread model (same target, same version).
# A launcher in front of the compiler (ccache) stays in front.
count=$#
for word in "$@"; do
  case $word in
    *-w64-mingw32-g++-posix | *-w64-mingw32-gcc-posix) word=${word%-posix}-win32 ;;
  esac
  set -- "$@" "$word"
done
shift "$count"
exec "$@"
