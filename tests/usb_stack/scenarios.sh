#!/bin/sh
# The USB-stack scenarios, run inside the test guest as root over the machine's read-only
# root: udevd from the unpacked udev package, the emulated board as a FunctionFS gadget on
# dummy_hcd, and the real quelnor-eval over the real libusb. One "PASS name detail" or
# "FAIL name detail" line per scenario goes to RESULTS/report, its output to RESULTS/NAME.log.
[ -n "${BASH_VERSION:-}" ] || exec /bin/bash "$0" "$@"
set -u
results="$1"
. "$results/config.sh"
guest="$guest_dir"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:suppressions=$source_dir/tools/asan.supp"
export LSAN_OPTIONS="suppressions=$source_dir/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
work=/tmp/work
mkdir -p "$work"
q="$bin_dir/quelnor-eval"
fw="$source_dir/tests/usb_stack/emulated_board.hex"
report="$results/report"
: >"$report"

now_ms() { date +%s%3N; }
pass() { echo "PASS $current $*" >>"$report"; }
fail() { echo "FAIL $current $*" >>"$report"; }

# udevd: libusb follows boards arriving and leaving through its events. The guest's /init
# is the first process, so udevadm takes the scenarios for a chroot and would do nothing.
export SYSTEMD_IGNORE_CHROOT=1
ln -sf "$guest/unpacked/bin/udevadm" /run/systemd-udevd
mkdir -p /run/udev/rules.d
/run/systemd-udevd --daemon --resolve-names=never
udevadm() { "$guest/unpacked/bin/udevadm" "$@"; }
udevadm trigger --action=add --subsystem-match=usb
udevadm settle --timeout=5

board_pid=""
# The emulated board at power-up (firmware not loaded), as if plugged in.
plug() {
  "$bin_dir/quelnor-emulated-board" --sim-image "$source_dir/firmware/Quelnor_FW.hex" \
    --log "$results/board.log" "$@" 2>>"$results/board.err" &
  board_pid=$!
  wait_for_product b203 || { echo "board did not enumerate" >>"$results/board.err"; return 1; }
}
# The cable pulled: the gadget leaves the bus at once (unbound from the controller), then
# the board's process ends. Waits until the bus has no board left, so that the next plug
# is never mistaken for this one.
pull_cable() {
  echo "" >/sys/kernel/config/usb_gadget/quelnor/UDC 2>/dev/null
}
unplug() {
  pull_cable
  [ -n "$board_pid" ] && kill -KILL "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
  board_pid=""
  wait_for_product "" || echo "a board stayed on the bus after the unplug" >>"$results/board.err"
  udevadm settle --timeout=5
}
# Waits (5 s at most) until the board is on the bus with that product id and udev has
# seen it; with an empty id, until no board of the vendor is on the bus.
board_products() {
  for d in /sys/bus/usb/devices/*; do
    [ "$(cat "$d/idVendor" 2>/dev/null)" = 0456 ] && cat "$d/idProduct" 2>/dev/null
  done
}
wait_for_product() {
  for _ in $(seq 100); do
    local products; products="$(board_products)"
    if { [ -z "$1" ] && [ -z "$products" ]; } || { [ -n "$1" ] && grep -qx "$1" <<<"$products"; }; then
      udevadm settle --timeout=5
      return 0
    fi
    sleep 0.05
  done
  return 1
}

run_scenario() {
  current="$1"
  local log="$results/$1.log"
  echo "=== $1" >>"$results/console_scenarios.log"
  local t0; t0=$(now_ms)
  "scenario_$1" >"$log" 2>&1
  echo "$1 took $(( $(now_ms) - t0 )) ms" >>"$results/timings"
  grep -qE "^(PASS|FAIL) $1( |$)" "$report" || fail "ended without a verdict"
}

. "$source_dir/tests/usb_stack/scenario_steps.sh"

for s in ${scenarios:-$(declare -F | sed -n 's/^declare -f scenario_//p')}; do
  run_scenario "$s"
done
unplug
# Time from one register request to the next as the board sees them, over every run of
# requests in the log (the program's own work between requests included).
awk '$3 == "de" { if (p != "" && $1 > p && $1 - p < 50) print $1 - p; p = $1; next } { p = "" }' \
  "$results/board.log" | sort -n |
  awk '{ a[NR] = $1 } END { if (NR) printf "register_request_ms median %s p90 %s over %d\n", a[int(NR / 2) + 1], a[int(NR * 0.9) + 1], NR }' \
    >>"$results/figures"
exit 0
