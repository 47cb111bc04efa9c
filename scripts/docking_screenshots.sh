#!/usr/bin/env bash
# Pictures of the docking panes under Xvfb with a window manager, inside a fresh network
# namespace: the first start with its strips, Status slid out over the canvas, panes docked and
# tabbed, and a floating pane with its "?" button; then, when the picture program is built
# (-DQXMS_SHOTS=ON, tests/app/dockingshot.cpp), panes dragged with the docking options. Also makes
# res/DefaultLayout.xml (the first-start arrangement, saved by a real close) when called with
# --default-layout.
#   scripts/docking_screenshots.sh OUTDIR [--default-layout]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-/tmp/docking}"); mkdir -p "$out"; mode=${2:-}
bash scripts/deps.sh --pictures >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export QXMS_HOME=$home OUT=$out MODE=$mode
exec unshare -n sh -c '
  ip link set lo up
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c "
    set -e
    openbox >/dev/null 2>&1 &
    sleep 1
    start() { ./build/qxms >/dev/null 2>&1 & app=\$!; sleep 3;
              win=\$(xdotool search --sync --name Tessaly | head -1);
              eval \$(xdotool getwindowgeometry --shell \$win);
              X=\$(xwininfo -id \$win | sed -n \"s/.*Absolute upper-left X: *//p\");
              Y=\$(xwininfo -id \$win | sed -n \"s/.*Absolute upper-left Y: *//p\"); }
    T=99  # the ribbon height: the docking area starts below it
    at() { xdotool mousemove \$((X + \$1)) \$((Y + \$2)); }
    click() { at \$1 \$2; xdotool click 1; sleep 0.6; }
    shot() { import -window root \$OUT/\$1.png; }
    quit() { xdotool windowactivate --sync \$win key alt+F4;
             for i in \$(seq 20); do kill -0 \$app 2>/dev/null || break; sleep 0.5; done
             kill \$app 2>/dev/null || true; wait \$app || true; }

    start
    if [ \"\$MODE\" = --default-layout ]; then
      quit
      sed s/MNControlLayout/DefaultLayout/g \$QXMS_HOME/ControlLayout.xml > res/DefaultLayout.xml
      exit 0
    fi
    shot first_start
    click 47 \$((HEIGHT - 31))              # the Status tab on the bottom strip
    shot status_slid_out
    click 600 300                           # the canvas takes the focus: Status slides back
    click \$((WIDTH - 12)) \$((T + 60))              # Properties on the right strip
    click \$((WIDTH - 63)) \$((T + 34))              # ... and its pin docks it
    click \$((WIDTH - 12)) \$((T + 380))             # Auto Configurator
    click \$((WIDTH - 63)) \$((T + 34))
    shot docked
    # Drag Auto Configurator by its caption onto the middle of Properties: they become tabs.
    at \$((WIDTH - 250)) \$((T + (HEIGHT - T) / 2)); xdotool mousedown 1
    for step in 1 2 3 4 5 6 7 8; do at \$((WIDTH - 250 + step)) \$((T + (HEIGHT - T) / 2 - step * 25)); sleep 0.15; done
    sleep 0.8; xdotool mouseup 1; sleep 1
    shot tabbed
    quit

    sed -i s/^float=0/float=1/ \$QXMS_HOME/QXMS.ini
    start
    # Devices dragged by its caption out over the canvas floats.
    at 60 \$((T + 34)); xdotool mousedown 1
    for step in 1 2 3 4 5 6 7 8; do at \$((60 + step * 50)) \$((T + 34 + step * 30)); sleep 0.15; done
    sleep 0.5; xdotool mouseup 1; sleep 1
    shot floating
    quit

    # Drags with the docking options, driven inside the program.
    for b in build/tests/app_dockingshot build-test/tests/app_dockingshot; do
      if [ -x \$b ]; then ASAN_OPTIONS=detect_leaks=0 \$b \$OUT; break; fi
    done
  "'
