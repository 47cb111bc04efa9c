#!/usr/bin/env bash
# Saves the pictures that the app tests take on a real X display (Xvfb): by default the network
# scan dialog mid-scan and with its summary; with a filter, those of the cases it names (the
# site's panels: "FrameUsb.*:FrameSite.TheReadmeWalk*").
#   scripts/scan_screenshots.sh [build dir] [out dir] [test filter]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-test}"); out=$(realpath -m "${2:-/tmp/qxms-shots}"); filter=${3:-FrameScan.Screenshots*}
mkdir -p "$out"
exec unshare -n sh -c '
  ip link set lo up
  QXMS_TEST_NET=1 QXMS_SCREENSHOT_DIR="'"$out"'" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
    "'"$build"'/tests/test_app" --gtest_filter="'"$filter"'"'
