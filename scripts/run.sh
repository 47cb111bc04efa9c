#!/usr/bin/env bash
# Builds the program and starts it: inside a fresh network namespace (loopback only),
# under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXMS_TESTS=OFF >/dev/null
cmake --build build --target qxms
inner='ip link set lo up; exec "$@"'
if [ -n "${DISPLAY:-}" ]; then
  exec unshare -n sh -c "$inner" sh ./build/qxms "$@"
else
  exec unshare -n sh -c "$inner" sh xvfb-run -a -s "-screen 0 1600x1000x24" ./build/qxms "$@"
fi
