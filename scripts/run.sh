#!/usr/bin/env bash
# Installs what is missing, builds, and starts a program: "test" by default, or "orvik".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-test}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exe="$root/build/apps/$program/$program"
cd "${QV_DATA_DIR:-$PWD}"
if [ -x "$exe" ]; then
  exec "$exe"
fi
# Until the program is built, start the part of the product that exists: the data file
# tool, on the program's data files when they are here.
echo "The program '$program' is not part of this build yet; starting qvn on its data files." >&2
qvn="$root/build/tools/qvn/qvn"
for name in TEST PLI; do
  if [ -e "$name.QVN" ]; then
    "$qvn" info "$name" && "$qvn" check "$name"
  fi
done
exec "$qvn" --help
