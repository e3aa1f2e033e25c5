#!/usr/bin/env bash
# package.sh [build-dir]: makes the product's Debian package with CPack; its dependencies
# are what dpkg-shlibdeps finds the binaries need. Without a build directory it builds the
# product in Release (without the tests) in build-package/; a given one must be built
# already (CI passes its Release build). Prints the package's path last.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
dir=${1:-}
if [ -z "$dir" ]; then
  dir="$root/build-package"
  "$root/scripts/build.sh" "$dir" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr
fi
dir=$(cd "$dir" && pwd)
(cd "$dir" && cpack -G DEB -B "$dir/package" >/dev/null)
ls -1t "$dir"/package/orvane_*.deb | head -n 1
