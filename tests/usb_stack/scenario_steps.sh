# The scenarios the USB-stack guest runs, sourced by scenarios.sh: each is a function
# scenario_NAME that reports with pass or fail. The emulated board sits at port 1-1 of
# dummy_hcd's only root port.

# Lines of the board's request log since line $1 (the log grows over the whole run).
board_log_since() { tail -n +"$(( $1 + 1 ))" "$results/board.log"; }
board_log_lines() { wc -l <"$results/board.log" 2>/dev/null || echo 0; }

scenario_boards_listing() {
  plug || { fail "the emulated board did not enumerate"; return; }
  "$q" boards >"$work/before" 2>&1
  cat "$work/before"
  grep -qE '^usb:1-1 +0456:b203 +not loaded' "$work/before" ||
    { fail "the unloaded board is not listed as usb:1-1 0456:b203 not loaded"; return; }
  "$q" measure --board usb:1-1 --firmware "$fw" --start 1k --stop 2k --points 2 \
    --out "$work/listing.csv" || { fail "loading the firmware failed"; return; }
  "$q" boards >"$work/after" 2>&1
  cat "$work/after"
  grep -qE '^usb:1-1 +0456:b204 +loaded' "$work/after" ||
    { fail "the loaded board is not listed as usb:1-1 0456:b204 loaded"; return; }
  # The next program finds the loaded board without a replug and leaves its firmware be
  # (no firmware named: the one in the search would be refused, and is not even read).
  local from; from=$(board_log_lines)
  "$q" measure --board usb --start 1k --stop 2k --points 2 --out "$work/again.csv" ||
    { fail "the loaded board was not found by the next command"; return; }
  local loads; loads=$(board_log_since "$from" | grep -c ' a0 ')
  [ "$loads" = 0 ] || { fail "the firmware was loaded again ($loads requests)"; return; }
  pass "usb:1-1 listed before (b203, not loaded) and after the load (b204, loaded); found again loaded"
  unplug
}

scenario_start_up_trace() {
  plug || { fail "the emulated board did not enumerate"; return; }
  local script="$source_dir/tests/app/scripts/program_trace.script"
  local from; from=$(board_log_lines)
  (cd "$work" && "$q" --board usb --firmware "$fw" --script "$script" --trace "$work/usb.trace") \
    >"$work/usb.out" 2>"$work/usb.err"
  local status=$?
  cat "$work/usb.out" "$work/usb.err"
  board_log_since "$from" >"$work/load.log"
  [ "$status" = 0 ] || { fail "the classic script on --board usb ended with $status"; return; }
  # The same events as the script's recorded run on the virtual board.
  sed "s|@BIN_DIR@|$bin_dir|g" "$source_dir/tests/app/scripts/program_trace.expected" >"$work/expected"
  diff "$work/expected" "$work/usb.out" ||
    { fail "the script's events on usb differ from the recorded ones"; return; }
  grep -q ' a0 e600 0000 1 ok' "$work/load.log" || { fail "no firmware load reached the board"; return; }
  grep -q 'bound b204' "$work/load.log" || { fail "the board did not come back as b204"; return; }
  # The recorded trace is the one --board sim makes (the classic script tests hold it to that).
  diff "$source_dir/tests/app/scripts/program_trace.trace" "$work/usb.trace" ||
    { fail "the register trace on usb differs from the one --board sim makes"; return; }
  # Release of the CPU (CPUCS = 0) to the first register request on the board found again.
  local release back first
  release=$(awk '$3 == "a0" && $4 == "e600" {t = $1} END {print t}' "$work/load.log")
  back=$(awk '$2 == "bound" && $3 == "b204" {print $1; exit}' "$work/load.log")
  first=$(awk '$3 == "de" {print $1; exit}' "$work/load.log")
  echo "release_to_rebound_ms $(awk "BEGIN{print $back - $release}")" >>"$results/figures"
  echo "release_to_first_request_ms $(awk "BEGIN{print $first - $release}")" >>"$results/figures"
  pass "$(wc -l <"$work/usb.trace") register accesses, same trace as --board sim"
  unplug
}

scenario_calibrate_measure() {
  # Calibrated on the open circuit (the receive path's DC level, which a few cycles in the
  # DFT window at 1 kHz need) and a 200 kOhm reference, then the board plugged again with
  # 150 kOhm under test.
  plug --dut open || { fail "the emulated board did not enumerate"; return; }
  "$q" calibrate --board usb:1-1 --firmware "$fw" --reference open --range 1 --pga 1 \
    --start 1k --stop 10k --points 5 --out "$work/cal.json" ||
    { fail "calibrate open on usb:1-1 failed"; return; }
  unplug
  plug --dut R200k || { fail "the emulated board did not enumerate again"; return; }
  "$q" calibrate --board usb:1-1 --firmware "$fw" --reference R200k --range 1 --pga 1 \
    --start 1k --stop 10k --points 5 --out "$work/cal.json" --append ||
    { fail "calibrate on usb:1-1 failed"; return; }
  unplug
  plug --dut R150k || { fail "the emulated board did not enumerate again"; return; }
  "$q" measure --board usb:1-1 --firmware "$fw" --calibration "$work/cal.json" --range 1 \
    --pga 1 --start 1k --stop 10k --points 5 --out "$work/m.csv" ||
    { fail "measure on usb:1-1 failed"; return; }
  cat "$work/m.csv"
  local bad rows
  rows=$(grep -cE '^[0-9]' "$work/m.csv")
  # Column 4 is |Z| in ohms.
  bad=$(awk -F, '/^[0-9]/ { if ($4 < 148500 || $4 > 151500) print }' "$work/m.csv")
  [ "$rows" = 5 ] && [ -z "$bad" ] ||
    { fail "$rows rows; |Z| not 150 kOhm within 1 %: $bad"; return; }
  pass "calibrated on R200k and measured R150k over usb:1-1 within 1 %"
  unplug
}

scenario_scpi_pyvisa() {
  plug --dut R100k || { fail "the emulated board did not enumerate"; return; }
  "$q" serve --board usb --firmware "$fw" --port 0 --data-dir "$work/scpi" 2>"$work/serve.err" &
  local server=$!
  local port=""
  for _ in $(seq 300); do
    port=$(sed -n 's/.*on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/serve.err" | head -n1)
    [ -n "$port" ] && break
    kill -0 $server 2>/dev/null || break
    sleep 0.05
  done
  cat "$work/serve.err"
  [ -n "$port" ] || { fail "the server on --board usb did not start"; kill $server; return; }
  grep -q "board usb 1-1," "$work/serve.err" ||
    { fail "the server does not name the board by its port"; kill $server; return; }
  if /usr/bin/python3 "$source_dir/tests/usb_stack/pyvisa_usb_session.py" "$port" 100000; then
    pass "PyVISA session on --board usb: identity, calibration, sweep of R100k within 1 %"
  else
    fail "the PyVISA session on --board usb failed"
  fi
  kill -TERM $server; wait $server
  cat "$work/serve.err"
  unplug
}

scenario_unplug_mid_sweep() {
  plug || { fail "the emulated board did not enumerate"; return; }
  local from; from=$(board_log_lines)
  "$q" measure --board usb:1-1 --firmware "$fw" --start 1k --stop 100k --points 400 \
    --out "$work/unplug.csv" 2>"$work/unplug.err" &
  local sweep=$!
  # Wait until the sweep is under way (register requests flowing), then pull the cable.
  for _ in $(seq 400); do
    [ "$(board_log_since "$from" | grep -c ' de ')" -gt 40 ] && break
    sleep 0.05
  done
  local pulled; pulled=$(now_ms)
  pull_cable
  local told="" ended=""
  for _ in $(seq 250); do
    [ -z "$told" ] && grep -q "left the USB bus" "$work/unplug.err" && told=$(now_ms)
    kill -0 $sweep 2>/dev/null || { ended=$(now_ms); break; }
    sleep 0.02
  done
  unplug
  cat "$work/unplug.err"
  if [ -z "$ended" ]; then
    kill -KILL $sweep; fail "measure still running 5 s after the unplug"; return
  fi
  wait $sweep
  local status=$?
  [ "$status" != 0 ] || { fail "measure ended successfully after the unplug"; return; }
  [ -n "$told" ] || { fail "the message does not name the unplug"; return; }
  echo "unplug_to_message_ms $(( told - pulled ))" >>"$results/figures"
  echo "unplug_to_exit_ms $(( ended - pulled ))" >>"$results/figures"
  [ $(( told - pulled )) -le 1000 ] ||
    { fail "the message came $(( told - pulled )) ms after the unplug"; return; }
  # Rows measured before the unplug are kept.
  local rows; rows=$(grep -cE '^[0-9]' "$work/unplug.csv")
  [ "$rows" -gt 0 ] || { fail "no row measured before the unplug was kept"; return; }
  plug || { fail "the board did not come back"; return; }
  "$q" measure --board usb:1-1 --firmware "$fw" --start 1k --stop 2k --points 2 \
    --out "$work/again.csv" || { fail "a new measure after the replug failed"; return; }
  pass "unplug named in $(( told - pulled )) ms ($rows rows kept); measure works after the replug"
  unplug
}

# Runs the program as nobody. The checkout may sit in a folder only its owner may enter (a
# fresh temporary folder is 0700), so the program, the firmware and the sanitizers'
# suppression files are copied where anyone may read them first.
as_nobody() {
  local copy=/tmp/nobody
  mkdir -p "$copy" && chmod 755 "$copy"
  cp "$q" "$fw" "$source_dir/tools/asan.supp" "$source_dir/tools/lsan.supp" "$copy/"
  chmod a+rX "$copy"/*
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:suppressions=$copy/asan.supp" \
    LSAN_OPTIONS="suppressions=$copy/lsan.supp:print_suppressions=0" \
    "$copy/$(basename "$q")" "$@" --firmware "$copy/$(basename "$fw")"
}

scenario_no_permission() {
  plug || { fail "the emulated board did not enumerate"; return; }
  # Nobody, without the udev rule: the device node is root's alone.
  as_nobody measure --board usb --start 1k --stop 2k --points 2 \
    --out /tmp/np.csv 2>"$work/np.err"
  local status=$?
  cat "$work/np.err"
  unplug
  [ "$status" != 0 ] || { fail "measure succeeded without permission"; return; }
  grep -q "60-quelnor-eval.rules" "$work/np.err" || { fail "the message does not name the udev rule"; return; }
  pass "refused with the udev rule named"
}

scenario_udev_rule() {
  # The packaged rule with its uaccess tag (which needs a desktop session) turned into a
  # mode anyone may use: whether its matches take the board before the firmware load
  # (b203) and after it (b204), as a user without any other right to the device.
  sed 's/TAG+="uaccess"/MODE="0666"/' "$source_dir/packaging/60-quelnor-eval.rules" \
    >/run/udev/rules.d/60-quelnor-eval.rules
  udevadm control --reload
  plug || { fail "the emulated board did not enumerate"; return; }
  as_nobody measure --board usb --start 1k --stop 2k --points 2 \
    --out /tmp/rule.csv 2>"$work/rule.err"
  local status=$?
  cat "$work/rule.err"
  rm -f /run/udev/rules.d/60-quelnor-eval.rules
  udevadm control --reload
  unplug
  [ "$status" = 0 ] ||
    { fail "with the udev rule installed, a user could not load and measure ($status)"; return; }
  pass "the udev rule gives the user the board before and after its firmware load"
}

# A firmware file the board must never receive: nothing may reach it.
refused_before_sending() {
  local image="$1" expected="$2" from
  plug || { fail "the emulated board did not enumerate"; return 1; }
  from=$(board_log_lines)
  "$q" measure --board usb "${@:3}" --start 1k --stop 2k --points 2 --out "$work/r.csv" \
    2>"$work/refused.err"
  local status=$?
  cat "$work/refused.err"
  local sent; sent=$(board_log_since "$from" | grep -c ' a0 ')
  unplug
  [ "$status" != 0 ] || { fail "measure succeeded with $image"; return 1; }
  grep -q "$expected" "$work/refused.err" || { fail "the message lacks \"$expected\""; return 1; }
  [ "$sent" = 0 ] || { fail "$sent firmware load requests reached the board"; return 1; }
}

scenario_damaged_firmware() {
  sed 's/^:120080/:120081/' "$fw" >"$work/damaged.hex"
  refused_before_sending damaged.hex "checksum mismatch" --firmware "$work/damaged.hex" &&
    pass "damaged image refused, no load request sent"
}

scenario_test_image_refused() {
  # The program as a package lays it out, the virtual board's test image in its own folder.
  local tree="$work/installed" config="${XDG_CONFIG_HOME:-$HOME/.config}/quelnor-eval"
  mkdir -p "$tree/usr/libexec/quelnor-eval" "$tree/usr/share/quelnor-eval/virtual-board"
  cp "$q" "$tree/usr/libexec/quelnor-eval/quelnor-eval"
  cp "$source_dir/firmware/Quelnor_FW.hex" "$tree/usr/share/quelnor-eval/virtual-board/"
  # refused_before_sending runs this copy.
  local q="$tree/usr/libexec/quelnor-eval/quelnor-eval"
  "$q" measure --board sim --start 1k --stop 2k --points 2 --out "$work/sim.csv" ||
    { fail "the installed program's virtual board did not find its image"; return; }
  # No --firmware and nothing in the search places: a real board does not look in the
  # virtual board's folder, so its image is not found there.
  refused_before_sending Quelnor_FW.hex "was not found" || return
  ! grep -q "virtual-board" "$work/refused.err" ||
    { fail "the real board's search named the virtual board's folder"; return; }
  # Copied into the user's folder by mistake, the test image is found and refused.
  mkdir -p "$config" && cp "$source_dir/firmware/Quelnor_FW.hex" "$config/"
  refused_before_sending Quelnor_FW.hex "virtual board's test image"
  local status=$?
  rm -f "$config/Quelnor_FW.hex"
  [ "$status" = 0 ] &&
    pass "the virtual board's folder is never searched; its image in the user's folder is refused"
}
