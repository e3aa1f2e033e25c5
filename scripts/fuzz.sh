#!/usr/bin/env bash
# fuzz.sh [seconds]: builds the libFuzzer targets with clang and runs each for the given time,
# or until it has tried QV_FUZZ_RUNS inputs (default 100000), whichever comes first.
# The seed is fixed (QV_FUZZ_SEED) and the targets neither read the clock nor the user's
# profile, but a slow machine may reach the time bound before the input bound, so how far a
# run gets varies; the bounds keep the check in CI a short, stable gate, and exploring
# (QV_FUZZ_RUNS=-1 with a longer time) is a developer's job before landing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
dir="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON \
  -DQV_BUILD_TESTS=OFF -DQV_BUILD_FUZZ=ON >/dev/null
# Build only the fuzz targets and what they link, not the whole tree a third time.
mapfile -t targets < <(cmake --build "$dir" --target help | sed -n 's/^\.\.\. \(fuzz_[A-Za-z0-9_]*\).*/\1/p')
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
status=0
for name in "${targets[@]}"; do
  f=$(find "$dir" -type f -perm -u+x -name "$name" | head -n 1)
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  # A folder <name>_seeds beside the binary (made by the build) starts the corpus.
  seeds=()
  [ -d "$(dirname "$f")/${name}_seeds" ] && seeds=("$(dirname "$f")/${name}_seeds")
  echo "-- $name for ${seconds}s"
  if "$f" -seed="${QV_FUZZ_SEED:-1}" -max_total_time="$seconds" -runs="${QV_FUZZ_RUNS:-100000}" -timeout=10 -rss_limit_mb=2048 "$corpus" "${seeds[@]}" > "$dir/$name.log" 2>&1; then
    grep -E "^#[0-9]+.*DONE|Done [0-9]+ runs" "$dir/$name.log" | tail -n 1
  else
    tail -n 60 "$dir/$name.log"
    echo "fuzzer $name failed"
    status=1
  fi
done
exit $status
