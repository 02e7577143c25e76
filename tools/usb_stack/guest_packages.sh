#!/usr/bin/env bash
# Fetches the Debian packages the USB-stack test guest is made of into a cache folder, so
# that nothing is downloaded while tests run: the kernel image that linux-image-amd64
# depends on, busybox-static, and the udev package of the machine's own systemd version
# (its udevd reuses the machine's libsystemd-shared). Nothing is installed.
set -euo pipefail

cache="${QUELNOR_GUEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quelnor-eval/guest}"
mkdir -p "$cache"
cd "$cache"

kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n1
}
kernel="$(kernel_package)"
if [ -z "$kernel" ]; then
  # A fresh machine may have no package lists yet.
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  kernel="$(kernel_package)"
fi
systemd_version="$(dpkg-query -W -f='${Version}' systemd 2>/dev/null || true)"
[ -n "$kernel" ] || { echo "guest_packages: no kernel image behind linux-image-amd64" >&2; exit 1; }
[ -n "$systemd_version" ] || { echo "guest_packages: systemd is not installed; its udev cannot be matched" >&2; exit 1; }
want=("$kernel" busybox-static "udev=$systemd_version")

have_all=1
for p in "$kernel" busybox-static udev; do
  compgen -G "${p}_*.deb" >/dev/null || have_all=0
done
if ((have_all)) && compgen -G "udev_${systemd_version//:/%3a}_*.deb" >/dev/null; then
  echo "guest packages already in $cache"
  exit 0
fi
rm -f ./*.deb
# apt's download user may not write to a folder under root's home; that only costs the sandbox.
apt-get download "${want[@]}" 2>&1 | grep -v "unsandboxed" || true
for p in "$kernel" busybox-static udev; do
  compgen -G "${p}_*.deb" >/dev/null || { echo "guest_packages: $p was not downloaded" >&2; exit 1; }
done
echo "guest packages fetched into $cache"
