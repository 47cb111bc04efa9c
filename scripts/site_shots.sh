#!/usr/bin/env bash
# Inside scripts/site.sh --shots, on its Xvfb display: starts the program, runs a network scan
# and the USB connection from the ribbon, shows the IP System pane with the site's
# configuration and saves a picture after each step into $1.
set -euo pipefail
out=$1
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
./build/qxms >"$out/qxms.log" 2>&1 &
app=$!
trap 'kill $app $wm 2>/dev/null || true' EXIT
win=""
for _ in $(seq 50); do
  win=$(xdotool search --name "Tessaly Management Software" 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
xdotool windowsize "$win" 1500 900 windowmove "$win" 0 0
sleep 1
shot() { sleep "${2:-1}"; import -window root "$out/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; }
away() { xdotool mousemove 1000 600; }
drag() {  # x1 y x2: a splitter moved by hand
  xdotool mousemove "$1" "$2"; sleep 0.3; xdotool mousedown 1; sleep 0.3
  xdotool mousemove $(( ($1 + $3) / 2 )) "$2"; sleep 0.3; xdotool mousemove "$3" "$2"; sleep 0.3; xdotool mouseup 1
}
shot start
click 59 66                      # "Network Scan"; the probe of the /24 takes about 25 s
away
shot scan-done 30
xdotool key Return               # OK on the summary
shot scan 2
click 16 167                     # the IP System pane slides out
away
shot ipsystem 1
click 276 127                    # its pin: docked beside the Devices pane
away
shot ipsystem-docked 1
drag 568 450 760                 # the IP System pane wider than its default
shot wider 1
click 453 152                    # the configuration combo: "Site"
sleep 0.5
xdotool key Up Return
away
shot site 1
click 546 152                    # "Show IP Address and MAC Address"
away
shot site-addresses 1
click 484 263                    # input 3, then the Properties pane: the input's panel
click 1484 173
away
shot input-panel 1
click 484 335                    # output 3 (no unit yet) and its panel
click 1484 173
away
shot output-panel 1
click 380 66                     # "USB Device": the simulated HC4100 behind the first pty
away
shot usb 8
