#!/usr/bin/env bash
# torture.sh [seconds]: the long versions of the torture tests of the record store.
#   - crash simulation in every shape (one directory, a directory per file, blobs
#     and OEM text, enciphered files, STREAM): all three crash modes at every cut
#     point of a longer workload with a whole-file BUILD, one seed per shape
#     (QV_TORTURE_SEEDS=n for more; each seed of a shape takes 15 to 30 minutes);
#   - real kills, concurrency soak: each for the given time (default 300 s) with
#     more writers, processes and threads;
#   - the hostile-file fuzzer for the given time;
#   - the program test's hostile-input and disk-fault sessions, repeated for about that long;
#   - the programs under load (two test processes, one orvik process) for the given time.
#   - the programs test and orvik killed at random moments of saves, deletes and reports.
# QV_TORTURE_SEED=n replays one seed. Figures are printed as "[ figures ] ..." lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-300}
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== torture tests, long versions (${seconds}s per series)"
for tests in qv_torture_crash_tests qv_torture_tests; do
  QV_TORTURE_LONG=1 QV_TORTURE_SECONDS="$seconds" "$root/build/tests/torture/$tests" --gtest_color=no
done
echo "== the program test under hostile input and disk faults, repeated"
"$root/build/tests/e2e/hostile_input/qv_test_program_hostile_input" --gtest_color=no --gtest_brief=1 \
  --gtest_repeat=$((seconds / 4 + 1))
echo "== the programs under load: two test processes and an orvik process on one directory"
QV_LOAD_SECONDS="$seconds" QV_LOAD_USERS=4 "$root/build/tests/e2e/load/qv_programs_under_load" --gtest_color=no
echo "== the programs test and orvik killed at random moments, each for the given time"
for tests in qv_faults_test_program qv_faults_orvik; do
  QV_TORTURE_LONG=1 QV_TORTURE_SECONDS="$seconds" "$root/build/tests/e2e/faults/$tests" --gtest_color=no \
    --gtest_filter='Kills.*'
done
echo "== hostile files"
dir="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target fuzz_open_data_file
mkdir -p "$dir/corpus/fuzz_open_data_file"
"$dir/tests/torture/fuzz_open_data_file" -seed="${QV_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 "$dir/corpus/fuzz_open_data_file" "$dir/tests/torture/fuzz_open_data_file_seeds" 2>&1 |
  grep -E "^#[0-9]+.*DONE|Done [0-9]+ runs|ERROR|SUMMARY" || true
echo "== torture done"
