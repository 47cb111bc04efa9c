#!/usr/bin/env bash
# Runs a command beside twice as many busy loops as the machine has cores, at nice 5, as a shared
# CI machine is loaded, and ends the loops when the command ends (its exit status is kept):
#   bash scripts/busy.sh bash scripts/test.sh [ctest arguments]
# QXMS_BUSY_LOOPS sets the number of loops.
set -uo pipefail
loops=${QXMS_BUSY_LOOPS:-$(($(nproc) * 2))}
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait "${pids[@]}" 2>/dev/null
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in $(seq "$loops"); do
  nice -n 5 sh -c 'while :; do :; done' &
  pids+=($!)
done
"$@"
