#!/usr/bin/env bash
# fuzz.sh [seconds]: builds the libFuzzer targets with clang and runs each for the given time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON
mapfile -t fuzzers < <(find "$root/build-fuzz" -type f -perm -u+x -name 'fuzz_*' | sort)
for f in "${fuzzers[@]}"; do
  name=$(basename "$f")
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=$(dirname "$f")/${name}_seeds
  echo "-- $name for ${seconds}s"
  if [ -d "$seeds" ]; then
    "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" "$seeds" 2>&1 | tail -n 3
  else
    "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 3
  fi
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzzer $name failed"; exit 1; }
done
