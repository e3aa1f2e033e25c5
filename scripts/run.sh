#!/usr/bin/env bash
# Installs what is missing, builds, and starts a program: "test" by default, or "orvik".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-test}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exe="$root/build/apps/$program/$program"
if [ ! -x "$exe" ]; then
  echo "The program '$program' is not part of this build yet." >&2
  exit 1
fi
cd "${QV_DATA_DIR:-$PWD}"
exec "$exe"
