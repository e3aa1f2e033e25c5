#!/usr/bin/env bash
# refresh_guide_images.sh: runs the desktop sessions and the screenshot tests, and copies the
# pictures they take into docs/images/, where the user guide and the README show them. The
# pictures are the tests' own, so the guide cannot show a window the programs no longer have.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build" && ctest --output-on-failure -L e2e && ctest --output-on-failure -R qv_framework_windows_screens)
out="$root/build/test-output"
images="$root/docs/images"
mkdir -p "$images"
# picture in the guide <- picture a test saved
pictures=(
  "test-frame.png:test/test-frame.png"
  "test-list.png:test/test-list.png"
  "test-form.png:test/test-form.png"
  "test-preview.png:test/test-preview.png"
  "test-query.png:query_dialog.png"
  "orvik-frame.png:orvik/orvik-frame.png"
  "orvik-list.png:orvik/orvik-list.png"
  "orvik-form.png:orvik/orvik-form.png"
  "orvik-preview.png:orvik/orvik-preview.png"
)
missing=0
for entry in "${pictures[@]}"; do
  target=${entry%%:*}
  source=$out/${entry#*:}
  if [ -f "$source" ]; then
    cp "$source" "$images/$target"
    echo "docs/images/$target <- ${source#$root/}"
  else
    echo "no picture ${source#$root/} (did its test run?)" >&2
    missing=1
  fi
done
exit $missing
