#!/usr/bin/env bash
# build.sh <build-dir> [cmake options...]: configures and builds one tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
jobs=$(nproc 2>/dev/null || echo 2)
# Development builds treat warnings as errors (a later option may say otherwise).
cmake -S "$root" -B "$dir" -DQV_WERROR=ON "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
