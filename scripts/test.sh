#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test suite
# inside a fresh network namespace with only loopback up.
set -euo pipefail
cd "$(dirname "$0")/.."
# CI builds a fresh clone elsewhere: relative paths let it hit the cache a session filled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
bash scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQXMS_SANITIZE=ON -DQXMS_TESTS=ON >/dev/null
cmake --build build-test
export QXMS_TEST_NET=1 QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A hung test fails after two minutes instead of holding the run.
exec unshare -n sh -c 'ip link set lo up && ctest --test-dir build-test --output-on-failure --timeout 120 -j"$(nproc)" "$@"' sh "$@"
