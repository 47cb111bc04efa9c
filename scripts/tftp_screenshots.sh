#!/usr/bin/env bash
# Saves pictures of the loading dialog during a video firmware upload to the TFTP unit
# simulator and at its end, taken by the app tests on a real X display (Xvfb):
#   scripts/tftp_screenshots.sh [build dir] [out dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-test}"); out=$(realpath -m "${2:-/tmp/qxms-shots}")
mkdir -p "$out"
exec unshare -n sh -c '
  ip link set lo up
  QXMS_TEST_NET=1 QXMS_SCREENSHOT_DIR="'"$out"'" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "'"$build"'/tests/test_app" --gtest_filter="FrameTftp.VideoFirmwareUpload*"'
