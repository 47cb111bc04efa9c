#!/usr/bin/env bash
# Builds the program and the device simulators and opens the program on a simulated site, in a
# fresh network namespace (loopback only), under Xvfb when there is no display: an HC4100
# controller on a pty as the USB port, two transmitters and two receivers on 127.0.0.2 to .5,
# an NV540 decoder on 127.0.0.6 and an NV540 encoder on 127.0.0.7, and two configurations in
# the program folder's Switchers: "Site" of the transmitters and receivers, "(4K) Wall" of the
# NV540 units. The simulators end with the program.
#   scripts/run.sh [program arguments]
#   scripts/run.sh --usb vel8x8r [...]   a Vel8x8R switcher behind the USB port instead
#   scripts/run.sh --shots DIR           the pictures of the README and docs/guide.md, a step of the
#                                        guide's walk each (scripts/site_shots.sh), into DIR
#                                        (docs/pictures to refresh them)
#   scripts/run.sh --home DIR [...]      the program folder kept in DIR (settings, layouts, the
#                                        Switchers); without it, a folder thrown away at the end
# The program folder's Firmware holds a firmware file of each simulated model that takes one.
# A project server on 127.0.0.1:8080 (login "installer", password "site") holds the project
# "Sample", and the program folder's QXMS.ini names it ([ProjectServer] address); the program
# folder holds the panel project "NewProject" that the program names at start.
# On a real LAN, start the built program directly, outside any namespace: ./build/qxms
# CMAKE_BUILD_PARALLEL_LEVEL=n (cmake's own) builds with n compiles at a time in place of ninja's
# default of the cores + 2, for a machine shared with others.
set -euo pipefail
export QXMS_RUN_FROM=${QXMS_RUN_FROM:-$PWD}  # where a relative --home is
cd "$(dirname "$0")/.."
if [ "${1:-}" != "--inner" ]; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_INODECACHE=true
  # --shots drives and photographs the window: its tools come with the set-up.
  case " $* " in
    *" --shots "*) bash scripts/deps.sh --pictures ;;
    *) bash scripts/deps.sh ;;
  esac
  # clang, as the test build: it compiles this tree in about a third of the time gcc takes.
  bash scripts/release_build.sh --target qxms sim_controller sim_iptv
  exec unshare -n bash "$PWD/scripts/run.sh" --inner "$@"
fi
shift
usb=hc4100
keep=""
while :; do
  case "${1:-}" in
    --usb) usb=$2; shift 2 ;;
    --home) keep=$2; shift 2 ;;
    *) break ;;
  esac
done
case "$usb" in
  hc4100|vel8x8r) ;;
  *) echo "--usb takes hc4100 or vel8x8r" >&2; exit 2 ;;
esac
ip link set lo up
# The fence itself: nothing but loopback may be up here (a hand-typed --inner outside the
# namespace stops).
if ip -o link show up | grep -qv ': lo:'; then
  echo "run.sh: not in a namespace of loopback alone; start it as bash scripts/run.sh" >&2
  exit 1
fi
run=$(mktemp -d /tmp/qxms-site.XXXXXX)  # the port, the simulators' files; thrown away at the end
home=$run
if [ -n "$keep" ]; then
  case "$keep" in /*) ;; *) keep="$QXMS_RUN_FROM/$keep" ;; esac
  home=$keep
fi
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT

mkdir -p "$home/Switchers"
entry() { printf '{"host" : "%s", "id" : %d, "mac" : "%s", "name" : "%s"}' "$1" "$2" "$3" "$4"; }
# A kept folder keeps its own Site as it was saved.
[ -e "$home/Switchers/Site.swt" ] || cat > "$home/Switchers/Site.swt" <<JSON
{"switcher" : {"name" : "Site", "start" : 1, "n_in" : 3, "n_out" : 3,
"inputs" : [$(entry 127.000.000.002 1 00:1C:91:00:00:02 "Camera 1"), $(entry 127.000.000.003 2 00:1C:91:00:00:03 "Camera 2"),
            $(entry 0.0.0.0 3 00:00:00:00:00:00 "Input 3")],
"outputs" : [$(entry 127.000.000.004 1 00:1C:91:00:00:04 "Screen 1"), $(entry 127.000.000.005 1 00:1C:91:00:00:05 "Screen 2"),
             $(entry 0.0.0.0 1 00:00:00:00:00:00 "Output 3")]}}
JSON

# The NV540 units' own configuration ("(4K) Wall" in the IP System pane's list).
[ -e "$home/Switchers/Wall.qsw" ] || cat > "$home/Switchers/Wall.qsw" <<JSON
{"switcher" : {"name" : "Wall", "start" : 1, "n_in" : 1, "n_out" : 1,
"inputs" : [{"host" : "127.0.0.7", "id" : 1, "mac" : "00:1A:2B:00:10:07", "name" : "Lobby Enc", "sysid" : 1}],
"outputs" : [{"host" : "127.0.0.6", "id" : 1, "mac" : "00:1A:2B:00:10:06", "name" : "Wall Dec", "sysid" : 1}]}}
JSON

sims=build/tests/sim
# Firmware to try Update Firmware with ("..." on a unit's panel): a file of each simulated model
# that takes one, made from the program's header layout by the simulator itself. The USB unit's
# own file loads; the other model's is refused by name.
mkdir -p "$home/Firmware"
for model in hc4100 vel8x8r; do
  [ -e "$home/Firmware/$model-9.99.qxf" ] ||
    "$sims/sim_controller" --profile "$model" --write-firmware "$home/Firmware/$model-9.99.qxf"
done
# The video-over-IP units take any package whose name says RX_ or TX_.
for side in RX TX; do
  [ -e "$home/Firmware/NV070_${side}_9.99.pkg" ] ||
    head -c 65536 /dev/zero | tr '\0' 'Q' >"$home/Firmware/NV070_${side}_9.99.pkg"
done
# One unit behind the USB port: the USB connection talks to the first port that answers.
"$sims/sim_controller" --profile "$usb" --link "$run/tty-usb" --state "$run/$usb.json" >"$run/$usb.out" 2>&1 &
pids+=($!)
# The project server, with a project to download (Download System Project).
mkdir -p "$run/server"
python3 scripts/site_project.py --server-root "$run/server"
python3 tests/sim/fileserver/fileserver.py --root "$run/server" --user installer --password site --port 8080 \
  >"$run/fileserver.out" 2>&1 &
pids+=($!)
mkfifo "$run/iptv.in"
"$sims/sim_iptv" --unit "tx:127.0.0.2:Camera 1:mac=001C91000002:group=1" \
  --unit "tx:127.0.0.3:Camera 2:mac=001C91000003:group=2" --unit "rx:127.0.0.4:Screen 1:mac=001C91000004" \
  --unit "rx:127.0.0.5:Screen 2:mac=001C91000005" <"$run/iptv.in" >"$run/iptv.out" 2>&1 &
pids+=($!)
exec 4>"$run/iptv.in"  # sim_iptv runs while this end is open
# Two NV540 units on the master-controller port, found by the scan: the encoder keeps the system
# table of both, from which the scan builds its NV540 switcher.
enc_mac=00:1A:2B:00:10:07 dec_mac=00:1A:2B:00:10:06
"$sims/sim_controller" --profile nv540enc --tcp 127.0.0.7:23 --discovery --name "Lobby Enc" --mac "$enc_mac" \
  --system-id 1 --row "enc/Lobby Enc/127.0.0.7/$enc_mac/1" --row "dec/Wall Dec/127.0.0.6/$dec_mac/1/1" \
  --state "$run/nv540enc.json" >"$run/nv540enc.out" 2>&1 &
pids+=($!)
"$sims/sim_controller" --profile nv540dec --tcp 127.0.0.6:23 --discovery --name "Wall Dec" --mac "$dec_mac" \
  --system-id 1 --state "$run/nv540dec.json" >"$run/nv540dec.out" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  [ -e "$run/tty-usb" ] && grep -q READY "$run/iptv.out" && grep -q "port 8080" "$run/fileserver.out" &&
    [ -s "$run/nv540enc.out" ] && [ -s "$run/nv540dec.out" ] && break
  sleep 0.1
done
# The panel project the program names at start ("NewProject" in its folder), and the server.
python3 scripts/site_project.py --program-folder "$home" --ini "$home/QXMS.ini" --address http://127.0.0.1:8080

# No QXMS_TEST_NET: its guard stops the program at the first outside address, which is the
# tests' business. Here the namespace is the fence: an address the user types outside loopback
# fails as on a machine without that network, and the program answers as it answers any failure.
unset QXMS_TEST_NET
echo "run.sh: the program folder is $home; firmware files to try are in $home/Firmware"
# The toolkit's settings file (toolbar and window state, under ~/.config for a user's own runs)
# stays with the site's program folder too.
export QXMS_HOME="$home" QXMS_SERIAL_PORTS="$run/tty-usb" XDG_CONFIG_HOME="$home/.config" \
  QXMS_IPTV_TCP_LISTEN=127.0.0.1 QXMS_IPTV_UDP_LISTEN=127.0.0.1
if [ "${1:-}" = "--shots" ]; then
  out=$(realpath -m "$2"); mkdir -p "$out"
  QXMS_SITE_HOME="$home" xvfb-run -a -s "-screen 0 1600x1000x24" bash scripts/site_shots.sh "$out"
elif [ -n "${DISPLAY:-}" ]; then
  ./build/qxms "$@"
else
  xvfb-run -a -s "-screen 0 1600x1000x24" ./build/qxms "$@"
fi
