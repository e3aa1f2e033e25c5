#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, a Release build
# (its unit tests; the desktop sessions run in the other two), the AddressSanitizer +
# UndefinedBehaviorSanitizer build, a short run of each fuzzer, and the Debian package
# installed into a fresh Debian root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"
jobs=$(nproc 2>/dev/null || echo 2)

echo "== plain build"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure -j "$jobs")

echo "== release build"
# What a packager builds most: the optimiser's warnings differ from the other builds'.
# The benchmarks are built here too, so that none of them stops compiling unseen.
"$root/scripts/build.sh" build-release -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON
(cd build-release && ctest --output-on-failure -j "$jobs" -LE e2e)

echo "== sanitizer build"
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs")

echo "== fuzzers"
"$root/scripts/fuzz.sh" "${QV_FUZZ_SECONDS:-20}"

echo "== package"
"$root/scripts/package_check.sh" "$("$root/scripts/package.sh" build-release | tail -n 1)"
echo "== all checks passed"
