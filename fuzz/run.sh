#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs each for a bounded time:
# DK_FUZZ_SECONDS each (default 30). The corpus grows in build/fuzz/corpus
# from run to run, on top of seeds made afresh from the test fixtures. Exits
# non-zero, naming the input, when a fuzzer finds a fault; the input is kept
# in build/fuzz/artifacts/<fuzzer>/ to become a test case of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz
seconds=${DK_FUZZ_SECONDS:-30}
jobs=${DK_FUZZ_JOBS:-$(nproc)}

# Largest input per fuzzer: room for small pages and files, no more.
declare -A max_len=(
  [imageio_fuzzer]=65536
  [lumenar_fuzzer]=16384
  [store_bookmarks_fuzzer]=4096
  [platform_ini_fuzzer]=4096
  [pdf_import_fuzzer]=65536
  [scan_xml_fuzzer]=8192
  [bookmarks_xml_fuzzer]=8192
  [export_ini_fuzzer]=8192
  [sane_frame_fuzzer]=65536
  [replace_journal_fuzzer]=4096
  [store_journals_fuzzer]=4096
)
fuzzers=(imageio_fuzzer lumenar_fuzzer store_bookmarks_fuzzer platform_ini_fuzzer pdf_import_fuzzer
  scan_xml_fuzzer bookmarks_xml_fuzzer export_ini_fuzzer sane_frame_fuzzer replace_journal_fuzzer
  store_journals_fuzzer)

echo "-- building the fuzzers in $out"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DDOCKETEER_FUZZ=ON -DDOCKETEER_SANITIZE=ON \
  -DDOCKETEER_TESTS=OFF -DDOCKETEER_BENCH=OFF -DDOCKETEER_GUI=OFF >/dev/null
cmake --build "$out" -j"$jobs" --target fuzzers

rm -rf "$out/seeds"
"$out/fuzz/fuzz_seeds" "$out/seeds"
mkdir -p "$out/logs"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp
# The fuzzers run side by side, at most $jobs at a time.
run_one() {
  local f=$1 corpus=$out/corpus/$1 artifacts=$out/artifacts/$1 log=$out/logs/$1.log status=0
  mkdir -p "$corpus" "$artifacts"
  "$out/fuzz/$f" -max_total_time="$seconds" -max_len="${max_len[$f]}" -timeout=30 \
    -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$out/seeds/$f" >"$log" 2>&1 || status=$?
  echo "$status" >"$log.status"
}
pids=()
for f in "${fuzzers[@]}"; do
  while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || true; done
  run_one "$f" &
  pids+=($!)
done
wait "${pids[@]}" || true

failed=()
total=0
for f in "${fuzzers[@]}"; do
  corpus=$out/corpus/$f
  log=$out/logs/$f.log
  status=$(cat "$log.status" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  total=$(( total + ${runs:-0} ))
  echo "-- $f: ${runs:-?} runs in ${seconds}s, corpus of $(find "$corpus" -type f | wc -l) inputs"
  if (( status != 0 )); then
    echo "error: $f found a fault (exit status $status); log $log" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|broken rule|artifact_prefix|Test unit written)' "$log" >&2 || tail -30 "$log" >&2
    failed+=("$f")
  fi
done
echo "-- fuzzing: $total runs in all"
if (( ${#failed[@]} )); then
  echo "error: faults found by ${failed[*]}" >&2
  exit 1
fi
