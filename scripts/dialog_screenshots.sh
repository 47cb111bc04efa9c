#!/usr/bin/env bash
# Saves screenshots of the progress dialogs' states, taken by the ui tests on a real X display
# (Xvfb, with openbox so that captions show): scripts/dialog_screenshots.sh [build dir] [out dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --pictures >/dev/null
build=$(realpath "${1:-build-test}"); out=$(realpath -m "${2:-/tmp/qxms-shots}")
mkdir -p "$out"
exec unshare -n sh -c '
  ip link set lo up
  QXMS_SCREENSHOT_DIR="'"$out"'" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  xvfb-run -a -s "-screen 0 1280x1024x24" sh -c "
    if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi
    \"'"$build"'/tests/test_ui\" --gtest_filter=\"*Screenshot*\""'
