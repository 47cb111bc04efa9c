#!/usr/bin/env bash
# Starts the program under Xvfb with a window manager (so title bars show), inside a fresh
# network namespace, and saves a screenshot: scripts/screenshot.sh OUT.png [seconds] [args...]
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-/tmp/qxms.png}"); wait_s=${2:-3}; shift $(( $# > 2 ? 2 : $# )) || true
bash scripts/deps.sh --pictures >/dev/null
exec unshare -n sh -c '
  ip link set lo up
  xvfb-run -a -s "-screen 0 1600x1000x24" sh -c "
    openbox >/dev/null 2>&1 &
    sleep 1
    ./build/qxms \"\$@\" &
    app=\$!
    sleep '"$wait_s"'
    import -window root '"$out"'
    kill \$app" sh "$@"' sh "$@"
