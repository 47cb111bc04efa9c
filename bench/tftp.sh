#!/usr/bin/env bash
# Brings the bench up to date in the benchmarks' build folder (bench/buildfolder.sh) and runs the TFTP
# and HTTP benchmark beside tftp-hpa and curl inside a fresh network namespace with only
# loopback up. Installs tftpd-hpa and tftp-hpa when missing (scripts/deps.sh lists them too).
#   bench/tftp.sh [KiB] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
if ! { [ -x /usr/sbin/in.tftpd ] && command -v tftp >/dev/null; }; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends tftpd-hpa tftp-hpa
fi
. bench/buildfolder.sh tftp_bench
exec unshare -n sh -c 'ip link set lo up && QXMS_TEST_NET=1 exec "$0" "$@"' "$build/bench/tftp_bench" "$@"
