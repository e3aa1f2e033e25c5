#!/usr/bin/env bash
# bench.sh [benchmark-name...]: builds the benchmarks in Release and runs them (all by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build-bench" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON
cd "$root/build-bench/bench"
if [ $# -eq 0 ]; then
  set -- $(find . -maxdepth 1 -type f -perm -u+x -name 'bench_*' -printf '%f\n' | sort)
fi
for b in "$@"; do
  echo "== $b"
  "./$b"
done
