#!/usr/bin/env bash
# package.sh: builds the product in Release and makes its Debian package with CPack; the
# package's dependencies are what dpkg-shlibdeps finds its binaries need. Prints the
# package's path last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir="$root/build-package"
"$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
(cd "$dir" && cpack -G DEB >/dev/null)
ls -1t "$dir"/orvane_*.deb | head -n 1
