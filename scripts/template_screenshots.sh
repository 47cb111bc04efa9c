#!/usr/bin/env bash
# Saves pictures of every page of every switcher panel template as the canvas draws it, as
# loaded and with copied port lines and every marker shown, taken by the template tests on a
# real X display (Xvfb): scripts/template_screenshots.sh [build dir] [out dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-test}"); out=$(realpath -m "${2:-/tmp/qxms-templates}")
mkdir -p "$out"
exec unshare -n sh -c '
  ip link set lo up
  QXMS_SCREENSHOT_DIR="'"$out"'" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "'"$build"'/tests/test_switcherpanel" --gtest_filter="*Screenshot*"'
