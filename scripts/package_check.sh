#!/usr/bin/env bash
# package_check.sh [deb]: installs the Debian package into a fresh Debian root made with
# debootstrap, so that a dependency the package forgot shows, and checks there that qvn
# runs, that orvane-test starts under xvfb-run and shows its frame, and that dpkg -r
# removes every file the package installed. Needs root (debootstrap, chroot).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=${1:-$("$root/scripts/package.sh" | tail -n 1)}
suite=${QV_DEBIAN_SUITE:-bookworm}
mirror=${QV_DEBIAN_MIRROR:-http://deb.debian.org/debian}
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "package check skipped: debootstrap and chroot need root, and sudo asks for a password"
    exit 0
  fi
  sudo_cmd=(sudo)
fi

work="$root/build-package/fresh-root"
mkdir -p "$root/build-package"
"${sudo_cmd[@]}" rm -rf "$work"
mkdir -p "$(dirname "$work")"
echo "== debootstrap $suite into $work"
"${sudo_cmd[@]}" debootstrap --variant=minbase "$suite" "$work" "$mirror" > "$root/build-package/debootstrap.log"

mounted=()
cleanup() {
  for m in "${mounted[@]}"; do "${sudo_cmd[@]}" umount -l "$m" 2>/dev/null || true; done
}
trap cleanup EXIT
for m in proc dev/shm; do
  "${sudo_cmd[@]}" mkdir -p "$work/$m"
  if [ "$m" = proc ]; then
    "${sudo_cmd[@]}" mount -t proc proc "$work/proc" && mounted+=("$work/proc")
  else
    "${sudo_cmd[@]}" mount -t tmpfs tmpfs "$work/$m" && mounted+=("$work/$m")
  fi
done
in_root() { "${sudo_cmd[@]}" chroot "$work" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

echo "== install $(basename "$deb")"
"${sudo_cmd[@]}" cp "$deb" "$work/tmp/orvane.deb"
in_root apt-get update -qq
# The package and what it declares; then, apart, the tools this check itself uses.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/orvane.deb >/dev/null
in_root dpkg -L orvane | sort > "$root/build-package/installed-files.txt"

echo "== qvn --help"
in_root qvn --help | head -n 1
in_root qvn --version

echo "== orvane-test under xvfb-run"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils >/dev/null
in_root sh -c 'export HOME=/root QT_QPA_PLATFORM=xcb; xvfb-run -a sh -c "orvane-test & pid=\$!;
  for i in \$(seq 1 60); do
    if xwininfo -root -tree | grep -q Aplikacja; then kill \$pid; wait \$pid 2>/dev/null; exit 0; fi
    sleep 0.5
  done
  kill \$pid 2>/dev/null; exit 1"' || { echo "orvane-test showed no frame"; exit 1; }
echo "the frame \"Aplikacja\" is on the screen"
in_root test -d /root/.local/share/orvane || { echo "the data directory was not made"; exit 1; }

echo "== dpkg -r orvane"
in_root dpkg -r orvane >/dev/null
left=0
while read -r path; do
  [ -z "$path" ] && continue
  if in_root test -f "$path" -o -L "$path"; then echo "left behind: $path"; left=1; fi
done < "$root/build-package/installed-files.txt"
[ $left -eq 0 ] || exit 1
echo "== the package installs, runs and goes away cleanly"
