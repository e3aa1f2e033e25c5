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
  # The programs are desktop programs: without a display they cannot show a window.
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display to show '$program' on (DISPLAY and WAYLAND_DISPLAY are not set)." >&2
    echo "Run it on a virtual X server instead:" >&2
    echo "  cd \"$PWD\" && xvfb-run -a -s '-screen 0 1280x1024x24' \"$exe\"" >&2
    echo "(xvfb-run is in the Debian package xvfb.)" >&2
    exit 2
  fi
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
