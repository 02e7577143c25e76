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
  pass "usb:1-1 listed before (b203, not loaded) and after the load (b204, loaded)"
  unplug
}

scenario_start_up_trace() {
  plug || { fail "the emulated board did not enumerate"; return; }
  local script="$source_dir/tests/app/scripts/program_trace.script"
  local from; from=$(board_log_lines)
  (cd "$work" && "$q" --board usb --firmware "$fw" --script "$script" --trace "$work/usb.trace") \
    >"$work/usb.out" 2>&1
  local status=$?
  (cd "$work" && "$q" --board sim --script "$script" --trace "$work/sim.trace") >"$work/sim.out" 2>&1
  cat "$work/usb.out"
  board_log_since "$from" >"$work/load.log"
  [ "$status" = 0 ] || { fail "the classic script on --board usb ended with $status"; return; }
  grep -q ' a0 e600 0000 1 ok' "$work/load.log" || { fail "no firmware load reached the board"; return; }
  grep -q 'bound b204' "$work/load.log" || { fail "the board did not come back as b204"; return; }
  if ! diff "$work/sim.trace" "$work/usb.trace"; then
    fail "the register trace on usb differs from the one on sim"; return
  fi
  diff -q "$work/usb.trace" "$source_dir/tests/app/scripts/program_trace.trace" ||
    { fail "the register trace differs from the recorded one"; return; }
  # Release of the CPU (CPUCS = 0) to the first register request on the board found again.
  local release back first
  release=$(awk '$3 == "a0" && $4 == "e600" {t = $1} END {print t}' "$work/load.log")
  back=$(awk '$2 == "bound" && $3 == "b204" {print $1; exit}' "$work/load.log")
  first=$(awk '$3 == "de" {print $1; exit}' "$work/load.log")
  echo "release_to_rebound_ms $(awk "BEGIN{print $back - $release}")" >>"$results/figures"
  echo "release_to_first_request_ms $(awk "BEGIN{print $first - $release}")" >>"$results/figures"
  # Register requests per second through the whole stack, from the board's side.
  awk '$3 == "de" {n++; if (!s) s = $1; e = $1} END {if (n > 1) printf "register_request_ms %.2f over %d\n", (e - s) / (n - 1), n}' \
    "$work/load.log" >>"$results/figures"
  pass "$(wc -l <"$work/usb.trace") register accesses, same trace as --board sim"
  unplug
}
