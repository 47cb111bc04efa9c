#!/usr/bin/env bash
# Inside scripts/run.sh --shots, on its Xvfb display: starts the program on the simulated site,
# walks the guide's steps (docs/guide.md: scan, site, link, route, USB, a field put back,
# firmware, the panel's presses, a project download, the NV540 units' panels) and saves the window after each into $1 as
# the PNG the README and the guide show. The presses aim at the window as the program opens it
# on a fresh program folder, moved to 0,0 at 1500x900; a change of layout may move them, so each
# names what it aims at. The program's own output goes to ${TMPDIR:-/tmp}/qxms-shots.log.
set -euo pipefail
out=$1
home=${QXMS_SITE_HOME:-}  # the program folder run.sh made
[ -n "$home" ] || { echo "site_shots: start it as bash scripts/run.sh --shots DIR" >&2; exit 2; }
log=${TMPDIR:-/tmp}/qxms-shots.log
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
./build/qxms >"$log" 2>&1 &
app=$!
trap 'kill $app $wm 2>/dev/null || true' EXIT
win=""
for _ in $(seq 50); do
  win=$(xdotool search --name "Tessaly Management Software" 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "site_shots: the window did not show; see $log" >&2; exit 1; }
xdotool windowsize "$win" 1500 900 windowmove "$win" 0 0
sleep 1

# The window's area only, its colours reduced to a palette without dithering: the same picture
# at about a third of the bytes.
shot() {
  sleep "${2:-1}"
  import -window root -crop 1500x900+0+0 +repage -strip +dither -colors 256 \
    -define png:compression-level=9 "PNG8:$out/$1.png"
  echo "site_shots: $out/$1.png"
}
click() { xdotool mousemove "$1" "$2" click 1; }
away() { xdotool mousemove 1000 500; }
dialog() {  # waits until a window of this title shows
  for _ in $(seq 50); do
    xdotool search --name "$1" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  echo "site_shots: no window \"$1\"; see $log" >&2
  exit 1
}

# 1. Scan: the probe takes about 18 s.
click 59 66                       # the ribbon's "Network Scan"
away
shot scan-done 28
xdotool key Return                # OK on the summary
shot scan 2
# 2. Site: the IP System pane, docked, "Site" chosen.
click 16 167                      # the IP System tab at the left edge: the pane slides out
away
sleep 1
click 276 127                     # its pin: docked beside the Devices pane
away
sleep 1
click 354 152                     # its combo
sleep 0.5
xdotool key S Return              # "Site" (typed: the list is in the folder's order)
away
shot site 2
# 3. Link, with the Status pane pinned below the canvas.
click 425 152                     # "Link Real Devices with IP System Configuration"
away
sleep 1
click 40 862                      # the Status tab at the bottom edge
away
sleep 1
click 1438 698                    # its pin
away
shot link 2
# 4. Route: Screen 1, then Camera 2.
click 1087 214                    # "Screen 1" on the panel
sleep 0.7
click 879 214                     # "Camera 2"
away
shot route 2
# 5. USB, with the Properties pane pinned at the right.
click 380 66                      # the ribbon's "USB Device"
away
sleep 8
click 1484 173                    # the Properties tab at the right edge
away
sleep 1
click 1438 128                    # its pin
away
shot usb 2
click 1331 582 && sleep 0.3       # "IP Address"
xdotool key ctrl+a && xdotool type --delay 50 "300.1.1.1"
xdotool key Tab                   # left: judged whole, put back
shot field 1
# 6. Firmware: the unit's own file, then Update Firmware (about 30 s).
click 1286 433                    # the "Firmware Update" group opens
away
sleep 1
click 1398 522                    # its "..."
dialog "Select QX-HC4100 Firmware"
sleep 0.5
xdotool type --delay 20 "$home/Firmware/hc4100-9.99.qxf"
xdotool key Return
away
shot firmware 2
click 1259 522                    # "Update Firmware"
away
dialog "Firmware Loading"
shot firmware-done 40
xdotool key Return                # OK
sleep 1.5
# 7. Emulator: the log cleared, then the panel's presses written.
click 466 754                     # the Status pane's second button: the log cleared
sleep 0.5
xdotool key ctrl+alt+p
sleep 0.5
click 879 214                     # "Decoder Hall"
sleep 1
click 504 214                     # "Encoder Lobby"
away
shot emulator 2
# 8. Project download from the site's server.
click 689 64                      # the ribbon's "Download System Project"
dialog "Download Project from Tessaly Server"
sleep 0.5
xdotool type --delay 30 installer  # Login has the focus
click 843 380                      # Password
xdotool type --delay 30 site
click 777 431                      # Name
xdotool type --delay 30 Sample
click 920 460                      # "Browse..."
dialog "Control System Project Location."
sleep 0.5
xdotool type --delay 20 "$home"
xdotool key Return
away
shot download 1.5
click 756 528                      # "Download Project"
away
shot download-done 4
# 6 again, the video-over-IP units: a new scan brings them back, and a receiver's panel opens
# from the IP System pane's tree.
click 59 66                        # the ribbon's "Network Scan"
away
sleep 28
xdotool key Return                 # OK on the summary
sleep 2
click 354 304                      # "01. Screen 1" under Outputs
away
sleep 2
click 1286 389                     # the "Firmware Update" group opens
away
sleep 1
click 1399 460                     # its "..."
dialog "Select QX-NV070RX Firmware"
sleep 0.5
xdotool type --delay 20 "$home/Firmware/NV070_RX_9.99.pkg"
xdotool key Return
sleep 2
click 1259 460                     # "Update Firmware"
away
dialog "QX-NV070RX Firmware Loading"
shot nv070 8
click 963 527                      # OK
sleep 1
# Loading the configuration to the controller: no such network on the site.
click 397 152                      # the IP System toolbar's "»"
sleep 1
click 595 241                      # "Load Video over IP Switcher Configuration to the Controller"
dialog "Switcher Configuration File Loading"
sleep 1
click 687 407                      # "Start Load"
away
dialog "Download Switcher configuration is Failed."
shot load-failed 2
xdotool key Return                 # OK on the box
sleep 0.5
xdotool key Escape                 # the loading dialog closes
sleep 1
# 9. The NV540 units: their configuration, and each entry's unit on Properties.
click 273 152                      # the IP System combo
sleep 0.5
xdotool key parenleft Return       # "(4K) Wall"
away
sleep 3
click 330 232                      # "01. Lobby Enc" under Inputs
away
sleep 3
click 1286 510                     # its "Network Settings" group folds
away
sleep 1
click 1286 642                     # its "Video/Audio Settings" group opens
away
shot nv540-encoder 2
click 330 268                      # "01. Wall Dec" under Outputs
away
sleep 3
click 1286 510                     # its "Network Settings" group folds
away
sleep 1
click 1286 675                     # its "Video Wall Settings" group opens
away
shot nv540-decoder 2
