#!/usr/bin/env bash
# Boots the USB-stack test guest once under QEMU (software emulation), runs the scenario
# script inside it over the machine's read-only root and collects its report and exit
# status from the results folder. Exit 77 (a skip) only when QEMU cannot run here at all.
# Usage: run_guest.sh GUEST_DIR RESULTS_DIR SCRIPT BIN_DIR SOURCE_DIR
set -uo pipefail

guest="$(realpath "$1")" results="$(realpath -m "$2")" script="$(realpath "$3")"
bin_dir="$(realpath "$4")" source_dir="$(realpath "$5")"
# The hard limit on the emulator: a boot takes 10-15 s, all scenarios about a minute.
time_limit="${QUELNOR_GUEST_TIME_LIMIT:-130}"

rm -rf "$results"
mkdir -p "$results"

skip() {
  echo "$*" >"$results/skipped"
  printf '\n*** SKIPPED: %s ***\n*** The USB-stack tests did not run. ***\n\n' "$*" >&2
  exit 77
}
qemu="$(command -v qemu-system-x86_64 || true)"
[ -n "$qemu" ] || skip "qemu-system-x86_64 is not installed (tools/setup.sh test installs it)"
"$qemu" -accel help 2>/dev/null | grep -qx tcg || skip "this QEMU has no software emulation (TCG)"

if [ ! -f "$guest/initramfs.cpio.gz" ]; then
  echo "usb-stack: no guest in $guest: $(cat "$guest/missing" 2>/dev/null || echo 'build the usb_stack_guest target')" >&2
  exit 1
fi

cat >"$results/config.sh" <<CONFIG
bin_dir='$bin_dir'
guest_dir='$guest'
source_dir='$source_dir'
scenarios='${QUELNOR_SCENARIOS:-}'
CONFIG

started=$(date +%s.%N)
timeout --kill-after=5 "$time_limit" "$qemu" \
  -accel tcg -m 1536 -smp 1 -nographic -no-reboot -monitor none -nic none \
  -kernel "$guest/vmlinuz" -initrd "$guest/initramfs.cpio.gz" \
  -append "console=ttyS0 quiet panic=-1 quelnor_run=$script" \
  -virtfs local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$results,mount_tag=results,security_model=none" \
  >"$results/console.log" 2>&1
qemu_status=$?
ended=$(date +%s.%N)
echo "guest wall time: $(awk "BEGIN{printf \"%.1f\", $ended - $started}") s" | tee "$results/wall_time"

if [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
  echo "usb-stack: the guest did not power off within ${time_limit} s; console:" >&2
  tail -n 40 "$results/console.log" >&2
  exit 1
fi
if [ ! -f "$results/exit_status" ]; then
  echo "usb-stack: the guest left no exit status (QEMU status $qemu_status); console:" >&2
  tail -n 40 "$results/console.log" >&2
  exit 1
fi
cat "$results/report" 2>/dev/null
status="$(cat "$results/exit_status")"
if [ "$status" != 0 ]; then
  echo "usb-stack: the scenarios ended with status $status; console:" >&2
  tail -n 40 "$results/console.log" >&2
  exit 1
fi
exit 0
