#!/usr/bin/env bash
# build_matrix.sh [compiler...]: builds every configuration a packager may choose (Debug,
# RelWithDebInfo, Release, MinSizeRel) with each compiler (gcc and clang by default), with
# warnings as errors, and runs the tests of each. Too long for every CI run, which builds
# RelWithDebInfo, Debug with sanitizers, and Release with gcc; run it before a release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
compilers=("$@")
[ ${#compilers[@]} -eq 0 ] && compilers=(gcc clang)
for compiler in "${compilers[@]}"; do
  case $compiler in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
    *) echo "unknown compiler $compiler (gcc or clang)" >&2; exit 2 ;;
  esac
  for config in Debug RelWithDebInfo Release MinSizeRel; do
    dir="$root/build-matrix/$compiler-$config"
    echo "== $compiler $config"
    CC=$cc CXX=$cxx "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=$config
    (cd "$dir" && ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)")
  done
done
echo "== every configuration built and passed"
