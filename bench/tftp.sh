#!/usr/bin/env bash
# Builds the benchmarks (release, no sanitizers, in their own build folder) and runs the TFTP
# and HTTP benchmark beside tftp-hpa and curl inside a fresh network namespace with only
# loopback up. Installs tftpd-hpa and tftp-hpa when missing (scripts/deps.sh lists them too).
#   bench/tftp.sh [KiB] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
if ! { [ -x /usr/sbin/in.tftpd ] && command -v tftp >/dev/null; }; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends tftpd-hpa tftp-hpa
fi
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQXMS_BENCH=ON -DQXMS_TESTS=OFF -DQXMS_SANITIZE=OFF >/dev/null
cmake --build build-bench --target tftp_bench -j3
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 build-bench/bench/tftp_bench "$@"' sh "$@"
