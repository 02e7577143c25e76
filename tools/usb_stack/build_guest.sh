#!/usr/bin/env bash
# Assembles the USB-stack test guest from the cached Debian packages into a build folder:
# the kernel, an initramfs of busybox-static with the modules the guest needs (9p for the
# shared folders, dummy_hcd and usb_f_fs for the emulated board) and udev unpacked for the
# guest's udevd. Never installs anything; reruns only when its inputs changed.
set -euo pipefail

out="${1:?usage: build_guest.sh OUTPUT_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache="${QUELNOR_GUEST_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quelnor-eval/guest}"

debs=("$cache"/*.deb)
if [ ! -e "${debs[0]}" ]; then
  mkdir -p "$out"
  rm -f "$out/initramfs.cpio.gz" "$out/vmlinuz"
  echo "no guest packages in $cache: run tools/setup.sh test (or tools/usb_stack/guest_packages.sh)" \
    >"$out/missing"
  echo "build_guest: $(cat "$out/missing")" >&2
  exit 0
fi

stamp="$( (ls -l "${debs[@]}"; cat "$here/build_guest.sh" "$here/guest_init.sh") | md5sum | cut -d' ' -f1)"
if [ -f "$out/stamp" ] && [ "$(cat "$out/stamp")" = "$stamp" ] && [ -f "$out/initramfs.cpio.gz" ]; then
  exit 0
fi
rm -rf "$out"
mkdir -p "$out/unpacked" "$out/initramfs"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$out/unpacked"; done

busybox="$(cd "$out" && pwd)/unpacked/bin/busybox"
kver="$(ls "$out/unpacked/lib/modules" | head -n1)"
moddir="$out/unpacked/lib/modules/$kver"
"$busybox" depmod -b "$out/unpacked" "$kver"
cp "$out/unpacked/boot/vmlinuz-$kver" "$out/vmlinuz"

# The modules and everything they need, by modules.dep.
wanted=(virtio_pci 9pnet_virtio 9p configfs dummy_hcd libcomposite usb_f_fs)
declare -A take=()
add_module() {
  local line
  line="$(grep -m1 "/$1.ko:" "$moddir/modules.dep")" || { echo "build_guest: no module $1" >&2; exit 1; }
  local path="${line%%:*}"
  [ -n "${take[$path]:-}" ] && return
  take[$path]=1
  for dep in ${line#*:}; do add_module "$(basename "$dep" .ko)"; done
}
for m in "${wanted[@]}"; do add_module "$m"; done

root="$out/initramfs"
mkdir -p "$root"/{bin,dev,proc,sys,newroot,lib/modules/"$kver"}
cp "$busybox" "$root/bin/busybox"
for path in "${!take[@]}"; do
  mkdir -p "$root/lib/modules/$kver/$(dirname "$path")"
  cp "$moddir/$path" "$root/lib/modules/$kver/$path"
done
"$busybox" depmod -b "$root" "$kver"
echo "${wanted[*]}" >"$root/modules"
cp "$here/guest_init.sh" "$root/init"
chmod +x "$root/init"
(cd "$root" && find . | "$busybox" cpio -o -H newc 2>/dev/null | gzip -1) >"$out/initramfs.cpio.gz"
rm -rf "$root"
echo "$kver" >"$out/kernel_version"
echo "$stamp" >"$out/stamp"
echo "build_guest: guest for kernel $kver in $out"
