#!/usr/bin/env bash
# Installs what the tests need, builds everything with tests and runs them:
# the native build, the tests of everything without Qt again under
# AddressSanitizer/UndefinedBehaviorSanitizer, the fuzzers for a bounded time
# (when clang is installed) and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh --windows

jobs=$(nproc)
# Compiler cache entries keyed by paths relative to the checkout, so a fresh
# clone elsewhere reuses what an earlier build of the same sources made.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export QT_QPA_PLATFORM=offscreen
unset DISPLAY || true

echo "== source layout"
bash scripts/check-format.sh

echo "== native build"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOCKETEER_TESTS=ON
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs"

echo "== sanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOCKETEER_TESTS=ON \
  -DDOCKETEER_SANITIZE=ON -DDOCKETEER_BENCH=OFF -DDOCKETEER_GUI=OFF
cmake --build build/asan -j"$jobs" --target sanitize_tests
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/asan -L sanitize --output-on-failure -j"$jobs"

if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzzing"
  DK_FUZZ_JOBS=$jobs bash fuzz/run.sh
else
  echo "== fuzzing skipped: clang is not installed"
fi

if [[ -f scripts/test-windows.sh ]]; then
  echo "== windows build"
  bash scripts/test-windows.sh
fi
