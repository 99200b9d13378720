#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build and clang-tidy over
# it, fuzz and benchmark smoke runs, and the whole suite under ASan+UBSan;
# ends with ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

echo "== release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs"

echo "== clang-tidy (the checks in .clang-tidy, over src/, tools/ and zarvo/)"
# Reads the compile database of the release build, less the gcc-only
# -fno-gnu-unique (an error to clang); clang is told to pass over gcc's warning
# flags. Any finding is an error (WarningsAsErrors).
mkdir -p build/tidy
sed 's/ -fno-gnu-unique//g' build/release/compile_commands.json >build/tidy/compile_commands.json
# With TK_TIDY_BASE=<commit>, only the sources changed since that commit (all of
# them when a header changed): the whole tree takes about 15 CPU minutes.
tidy_files="^$PWD/(src|tools|zarvo)/"
if [ -n "${TK_TIDY_BASE:-}" ]; then
  changed=$(git diff --name-only "$TK_TIDY_BASE" -- src tools zarvo)
  if ! grep -q '\.h$' <<<"$changed"; then
    tidy_files=$(grep '\.cpp$' <<<"$changed" | sed "s|^|^$PWD/|; s|\.|\\\\.|g; s|$|\$|" | paste -sd'|' || true)
  fi
fi
tidy_rc=0
if [ -n "$tidy_files" ]; then
  run-clang-tidy -quiet -j "$jobs" -p build/tidy -extra-arg=-Wno-unknown-warning-option \
    "$tidy_files" >build/clang-tidy.log 2>&1 || tidy_rc=$?
fi
if [ "$tidy_rc" -ne 0 ]; then
  sed -r 's/\x1b\[[0-9;]*m//g' build/clang-tidy.log | grep -E '(warning|error): ' | sort -u || true
fi

echo "== sanitizer build (ASan+UBSan)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTK_SANITIZE=ON \
  -DTK_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"

echo "== thread-sanitizer build (the worker threads)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTK_TSAN=ON \
  -DTK_BUILD_APP=OFF -DTK_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs" --target player_tests results_tests search_tests sniff_tests capture_tests

echo "== fuzz build (clang, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTK_FUZZ=ON -DTK_BUILD_APP=OFF -DTK_BUILD_TESTS=OFF -DTK_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"

echo "== short fuzz runs"
for target in build/fuzz/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "-- $name"
  "$target" -max_total_time="${TK_FUZZ_SECONDS:-30}" -print_final_stats=1 "$corpus" "${seeds[@]}" \
    2>"build/fuzz/$name.log" || { tail -50 "build/fuzz/$name.log"; exit 1; }
  grep -E 'stat::number_of_executed_units' "build/fuzz/$name.log" || true
done

echo "== benchmark smoke runs"
for b in build/release/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "-- $(basename "$b")"
  "$b" --benchmark_min_time=0.01 --benchmark_filter="${TK_BENCH_FILTER:-.}"
done

echo "== threaded tests under ThreadSanitizer"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
tsan_rc=0
ctest --test-dir build/tsan -j "$jobs" --timeout 600 --output-on-failure -L 'player|results|search|sniff|capture' || tsan_rc=$?

echo "== tests under ASan+UBSan"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
asan_rc=0
ctest --test-dir build/asan -j "$jobs" --timeout 600 --output-on-failure || asan_rc=$?

echo "== tests (release)"
release_rc=0
ctest --test-dir build/release -j "$jobs" --timeout 600 --output-on-failure || release_rc=$?

if [ "$tidy_rc" -ne 0 ]; then echo "test: clang-tidy found problems (above; build/clang-tidy.log)"; fi
if [ "$tsan_rc" -ne 0 ]; then echo "test: the ThreadSanitizer run failed (see above)"; fi
if [ "$asan_rc" -ne 0 ]; then echo "test: the ASan+UBSan run failed (see above)"; fi
[ "$tidy_rc" -eq 0 ] && [ "$tsan_rc" -eq 0 ] && [ "$asan_rc" -eq 0 ] && [ "$release_rc" -eq 0 ]
