#!/usr/bin/env bash
# One scenario's verdict from the report the guest run left: its PASS or FAIL line, with
# the scenario's own output on a failure. Usage: scenario_result.sh RESULTS_DIR NAME
set -uo pipefail
results="$1" name="$2"
if [ -f "$results/skipped" ]; then
  echo "*** SKIPPED: $(cat "$results/skipped") ***" >&2
  exit 77
fi
line="$(grep -E "^(PASS|FAIL) $name( |$)" "$results/report" 2>/dev/null | tail -n1)"
if [ -z "$line" ]; then
  echo "usb-stack: scenario $name did not report (see $results/console.log)" >&2
  exit 1
fi
echo "$line"
[ -f "$results/$name.log" ] && [ "${line%% *}" = FAIL ] && cat "$results/$name.log"
[ "${line%% *}" = PASS ]
