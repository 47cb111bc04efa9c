#!/usr/bin/env bash
# Saves pictures of the ribbon (Scan tab, Help tab, the Options popup and the application
# menu open) and of the customize sheet's pages, taken by the app tests on a real X display
# (Xvfb, with openbox):
# scripts/ribbon_screenshots.sh [build dir] [out dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --pictures >/dev/null
build=$(realpath "${1:-build-test}"); out=$(realpath -m "${2:-/tmp/qxms-shots}")
mkdir -p "$out"
exec unshare -n sh -c '
  ip link set lo up
  QXMS_TEST_NET=1 QXMS_SCREENSHOT_DIR="'"$out"'" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  xvfb-run -a -s "-screen 0 1600x1000x24" sh -c "
    if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi
    \"'"$build"'/tests/test_app\" --gtest_filter=\"RibbonTest.Screenshots:Customize.Screenshots\""'
