#!/usr/bin/env bash
# Pictures of the two library panes under Xvfb with a window manager, inside a fresh network
# namespace: "Auto Configurator" (its toolbar over the empty tab control) and "Tool 8" (its
# search panel), each docked from the right strip.
#   scripts/library_screenshots.sh OUTDIR [program]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-/tmp/library}"); mkdir -p "$out"
program=$(realpath "${2:-./build/qxms}")
bash scripts/deps.sh --pictures >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export QXMS_HOME=$home OUT=$out PROGRAM=$program ASAN_OPTIONS=detect_leaks=0
exec unshare -n sh -c '
  ip link set lo up
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
    set -e
    openbox >/dev/null 2>&1 &
    sleep 1
    \$PROGRAM >/dev/null 2>&1 & app=\$!; sleep 4
    win=\$(xdotool search --sync --name Tessaly | head -1)
    eval \$(xdotool getwindowgeometry --shell \$win)
    X=\$(xwininfo -id \$win | sed -n \"s/.*Absolute upper-left X: *//p\")
    Y=\$(xwininfo -id \$win | sed -n \"s/.*Absolute upper-left Y: *//p\")
    T=99  # the ribbon height: the docking area starts below it
    click() { xdotool mousemove \$((X + \$1)) \$((Y + \$2)); xdotool click 1; sleep 0.8; }
    shot() { import -window root \$OUT/\$1.png; }
    shot strips
    click \$((WIDTH - 12)) \$((T + 380))   # Auto Configurator on the right strip
    click \$((WIDTH - 63)) \$((T + 34))    # ... and its pin docks it
    shot auto_configurator
    click \$((WIDTH - 12)) \$((T + \${TOOL8_Y:-400}))   # Tool 8
    click \$((WIDTH - 63)) \$((T + 34))
    shot tool8
    kill \$app 2>/dev/null || true; wait \$app || true
  "'
