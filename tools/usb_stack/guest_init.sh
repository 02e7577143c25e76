#!/bin/busybox sh
# /init of the USB-stack test guest: loads the modules, mounts the machine's root
# (read-only) and the results folder over 9p, runs the script named on the kernel command
# line (quelnor_run=PATH) inside the machine's root, leaves its exit status in the results
# folder, and powers off.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for m in $(cat /modules); do modprobe "$m" || echo "guest: module $m did not load"; done
ip link set lo up

fail() {
  echo "guest: $*"
  poweroff -f
}
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=loose,ro host /newroot ||
  fail "the machine's root could not be mounted"
r=/newroot
# The machine's /tmp, kept in view before the guest's own tmpfs covers it: a checkout or
# build folder under it (a fresh clone in a temporary folder) is bound back below.
mkdir -p /hosttmp
mount -o bind $r/tmp /hosttmp
mount -t tmpfs -o mode=1777 tmpfs $r/tmp
mount -t tmpfs -o mode=755 tmpfs $r/run
mount -t devtmpfs devtmpfs $r/dev
mkdir -p $r/dev/pts $r/dev/shm
mount -t devpts devpts $r/dev/pts
mount -t tmpfs -o mode=1777 tmpfs $r/dev/shm
mount -t proc proc $r/proc
mount -t sysfs sysfs $r/sys
mount -t configfs configfs $r/sys/kernel/config
mkdir -p $r/tmp/results
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 results $r/tmp/results ||
  fail "the results folder could not be mounted"

# The folders the run reads (its script, the program, the guest's packages, the sources)
# at their own paths: those under the machine's /tmp are bound from it, read-only.
. $r/tmp/results/config.sh
bound=" results "
for p in "$quelnor_run" "$bin_dir" "$guest_dir" "$source_dir"; do
  case "$p" in
    /tmp/?*)
      top=${p#/tmp/}
      top=${top%%/*}
      case "$bound" in *" $top "*) continue ;; esac
      mkdir -p "$r/tmp/$top" && mount -o bind "/hosttmp/$top" "$r/tmp/$top" ||
        fail "/tmp/$top could not be bound into the guest"
      bound="$bound$top "
      ;;
  esac
done

status=127
if [ -n "$quelnor_run" ]; then
  chroot $r /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home \
    QUELNOR_GUEST=1 /bin/sh "$quelnor_run" /tmp/results
  status=$?
fi
echo "$status" >$r/tmp/results/exit_status
sync
umount $r/tmp/results
poweroff -f
