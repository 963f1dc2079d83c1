#!/usr/bin/env bash
# Cross-builds the Win32 programs (tools/, bracken/) with MinGW-w64 in
# build/windows and runs their tests under Wine, headless, on a private prefix.
# Called by test.sh after the native build; exits non-zero when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
jobs=$(nproc)

configure_and_build() {  # <arch>
  cmake -S "$root" -B "$out/$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DDK_MINGW_ARCH="$1" \
    -DDOCKETEER_TESTS=ON -DDOCKETEER_BENCH=OFF -DDOCKETEER_GUI=OFF >/dev/null
  cmake --build "$out/$1" -j"$jobs"
}

# The shipped programs are 32-bit. A kernel without 32-bit user mode cannot
# start wine32; there the tests run on a 64-bit build of the same sources.
arch=i686
wine=wine
export WINEARCH=win32
if ! wine --version >/dev/null 2>&1; then
  arch=x86_64
  wine=/usr/lib/wine/wine64
  export WINEARCH=win64
  if [[ ! -x $wine ]]; then
    echo "error: wine64 is missing (scripts/install-deps.sh --windows installs it)" >&2
    exit 1
  fi
  echo "note: this host cannot run 32-bit programs: the i686 build is built," \
       "the tests run on the x86_64 build under wine64"
fi

echo "-- building i686"
configure_and_build i686
if [[ $arch != i686 ]]; then
  echo "-- building $arch"
  configure_and_build "$arch"
fi

export WINEPREFIX=$out/wineprefix-$arch
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
export LC_ALL=zh_CN.UTF-8
unset DISPLAY WAYLAND_DISPLAY
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  echo "warning: locale zh_CN.UTF-8 is missing (scripts/install-deps.sh --windows makes it)" >&2
fi

# The server outlives every test process (one start-up instead of one per
# test) and is shut down whatever happens, so CI is not left waiting.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
if [[ ! -f $WINEPREFIX/.docketeer-ready ]]; then
  echo "-- preparing Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
  wineserver -w
  touch "$WINEPREFIX/.docketeer-ready"
fi
wineserver -p
# An idle window program keeps Wine's own services running for the whole run,
# started here with no terminal: services started by a test would hold the
# test's output pipe open, and ctest would wait for them.
"$wine" notepad </dev/null >/dev/null 2>&1 &
sleep 2

echo "-- running tests under Wine ($arch)"
ctest --test-dir "$out/$arch" --output-on-failure -j"$jobs"
