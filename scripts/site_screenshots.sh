#!/usr/bin/env bash
# Saves pictures of the simulated site's panels as the app tests leave them, on a real X
# display (Xvfb): the HC4100 reached by the USB connection, and "Site" linked and routed.
#   scripts/site_screenshots.sh [build dir] [out dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-test}"); out=$(realpath -m "${2:-/tmp/qxms-site-shots}")
mkdir -p "$out"
exec unshare -n sh -c '
  ip link set lo up
  QXMS_TEST_NET=1 QXMS_SCREENSHOT_DIR="'"$out"'" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  xvfb-run -a -s "-screen 0 1600x1000x24" \
    "'"$build"'/tests/test_app" --gtest_filter="FrameUsb.*:FrameSite.TheReadmeWalk*"'
