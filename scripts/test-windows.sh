#!/usr/bin/env bash
# Cross-builds the Win32 programs (tools/, bracken/) with MinGW-w64 in
# build/windows and runs their tests under Wine, headless, on a private prefix.
# Called by test.sh after the native build; exits non-zero, naming the step,
# when a build or a test fails. Needs no terminal, display or home folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/windows
jobs=$(nproc)
step="checking Wine"
server_started=0

finish() {
  local status=$?
  # Whatever happens, no Wine process of this run outlives it.
  if (( server_started )); then wineserver -k >/dev/null 2>&1 || true; fi
  if (( status != 0 )); then
    echo "error: Windows build failed while $step (exit status $status)" >&2
  else
    echo "-- Windows build and tests passed in ${SECONDS}s"
  fi
  exit "$status"
}
trap finish EXIT

configure_and_build() {  # <arch> <tests: ON or OFF>
  step="configuring $1"
  cmake -S "$root" -B "$out/$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DDK_MINGW_ARCH="$1" \
    -DDOCKETEER_TESTS="$2" -DDOCKETEER_BENCH=OFF -DDOCKETEER_GUI=OFF >/dev/null
  step="building $1"
  cmake --build "$out/$1" -j"$jobs"
}

# When process $1 started, in clock ticks since boot.
started_at() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  set -- ${stat##*) }  # the fields after the command name, from the state on
  echo "${20}"
}

# True when the Windows program $1 runs in this run's prefix, started no
# earlier than process $2 (processes of an earlier server may linger).
prefix_runs() {
  local dir program since
  since=$(started_at "$2") || return 1
  for dir in /proc/[0-9]*; do
    read -r -d '' program 2>/dev/null <"$dir/cmdline" || continue
    [[ ${program,,} == *"\\$1" ]] || continue
    grep -qxzF "WINEPREFIX=$WINEPREFIX" "$dir/environ" 2>/dev/null || continue
    (( $(started_at "${dir#/proc/}" || echo 0) >= since )) && return 0
  done
  return 1
}

# The shipped programs are 32-bit. A kernel without 32-bit user mode cannot
# start wine32; there the tests run on a 64-bit build of the same sources.
# The 32-bit loader itself is asked: the `wine` wrapper quietly runs wine64
# when wine32 is missing, and would pass where no 32-bit program can run.
arch=i686
wine=/usr/lib/wine/wine
export WINEARCH=win32
if [[ ! -x $wine ]] || ! "$wine" --version </dev/null >/dev/null 2>&1; then
  arch=x86_64
  wine=/usr/lib/wine/wine64
  export WINEARCH=win64
  if [[ ! -x $wine ]]; then
    echo "error: wine64 is missing (scripts/install-deps.sh --windows installs it)" >&2
    exit 1
  fi
  echo "note: 32-bit Wine cannot run here (wine32 missing or no 32-bit user mode):" \
       "the i686 build is built, the tests run on the x86_64 build under wine64"
fi

# Tests are built only where they run.
if [[ $arch == i686 ]]; then
  echo "-- building i686"
  configure_and_build i686 ON
else
  echo "-- building i686 (programs only)"
  configure_and_build i686 OFF
  echo "-- building $arch"
  configure_and_build "$arch" ON
fi

export WINEPREFIX=$out/wineprefix-$arch
export WINEDEBUG=-all
# No Mono or Gecko installers, and no menu entries or file associations
# written into the home folder.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"
export LC_ALL=zh_CN.UTF-8
unset DISPLAY WAYLAND_DISPLAY
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  echo "warning: locale zh_CN.UTF-8 is missing (scripts/install-deps.sh --windows makes it)" >&2
fi

# A server left running on this prefix by an interrupted run would refuse a
# second one.
step="stopping a Wine server left on $WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true

# The prefix is reused while it is this user's, fully made and made by this
# Wine; otherwise it is made afresh (first boot takes a few seconds).
step="preparing the Wine prefix"
wine_version=$("$wine" --version </dev/null 2>/dev/null || echo unknown)
ready=$WINEPREFIX/.docketeer-ready
if [[ ! -O $WINEPREFIX || ! -f $ready || $(<"$ready") != "$wine_version" ]]; then
  echo "-- preparing Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  server_started=1
  "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null
  wineserver -w
  echo "$wine_version" >"$ready"
fi

# One server and one set of Wine's own services for the whole run. The
# services and the desktop inherit the output of the program that starts
# them and live as long as the server: started by a test they would hold
# ctest's pipe open and ctest would wait for them. So an idle program starts
# them here, with no terminal, and the tests begin once the desktop is up.
step="starting Wine"
server_started=1
wineserver -p
"$wine" notepad </dev/null >/dev/null 2>&1 &
idle=$!
for (( waited = 0; waited < 600; ++waited )); do
  prefix_runs explorer.exe "$idle" && break
  sleep 0.1
done
if (( waited == 600 )); then
  echo "warning: Wine's desktop did not start within 60 s; tests may wait for it" >&2
fi

step="running the tests under Wine ($arch)"
echo "-- running tests under Wine ($arch)"
if ! ctest --test-dir "$out/$arch" --output-on-failure -j"$jobs" </dev/null; then
  # With many test programs starting at once, Wine now and then fails to
  # start one (it ends at once with no output). The failed tests run again,
  # one at a time; a real failure fails again.
  echo "-- running the failed tests again, one at a time"
  ctest --test-dir "$out/$arch" --output-on-failure --rerun-failed -j1 </dev/null
fi
