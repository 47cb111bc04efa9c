#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole test suite
# inside a fresh network namespace with only loopback up.
#   scripts/test.sh [ctest arguments]      QXMS_TEST_BUILD_ONLY=1: build, run nothing
#                                          QXMS_TEST_BENCH=1: build the benches too (run none)
set -euo pipefail
cd "$(dirname "$0")/.."
# The build runs at one fixed path whatever folder holds the checkout: clang's precompiled headers
# hold the paths they were made from, so the compiler cache can serve a clone in another folder
# (CI's) only where every path is the same. The path exists only inside a mount namespace of this
# command's own: a tmpfs mounted there over /var/tmp holds the mount point, so nothing is made in
# the shared /var/tmp and no other user can plant a link there or swap the folder before the
# mount. The checkout is bound from the current folder, as the kernel finds it ("." not made a
# path by mount: a checkout under /var/tmp is hidden by the tmpfs by then).
# Without root no mount namespace can be made: the build then runs in place, and the compiler
# cache serves only builds of this same folder.
root=/var/tmp/qxms-checkout
if [ "${QXMS_TEST_AT_ROOT:-}" != 1 ] && [ "$PWD" != "$root" ]; then
  if unshare -m --propagation private mount -t tmpfs qxms-probe /var/tmp 2>/dev/null; then
    exec unshare -m --propagation private sh -c 'cd "$1" && mount -t tmpfs -o mode=1777 qxms-checkout /var/tmp &&
      mkdir "$2" && mount --no-canonicalize --bind . "$2" && cd "$2" && shift 2 &&
      QXMS_TEST_AT_ROOT=1 exec bash scripts/test.sh "$@"' sh "$PWD" "$root" "$@"
  fi
  echo "test.sh: no mount namespace here (making one needs root): building in place in $PWD; the compiler" \
    "cache serves only builds of this folder" >&2
fi
# A build folder configured at another path starts again.
if [ -f build-test/CMakeCache.txt ] && ! grep -qx "CMAKE_CACHEFILE_DIR:INTERNAL=$PWD/build-test" build-test/CMakeCache.txt; then
  rm -rf build-test
fi
# CI builds a fresh clone elsewhere: relative paths let it hit the cache a session filled. The
# precompiled headers are cached too when ccache may take their definitions and time macros; the
# inode cache keeps it from hashing the 200 MB headers again for every file (1.5 s a file).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_INODECACHE=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
bash scripts/deps.sh
# -g1: line tables are all that the sanitizers' stack traces need, at a quarter less compile time.
# clang: it builds this tree in about a third of gcc's time, most of it because it reads only the
# parts of a precompiled header a file uses (gcc loads all 200 MB of it for every file).
cmake -S . -B build-test -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DQXMS_SANITIZE=ON -DQXMS_TESTS=ON -DCMAKE_AUTOGEN_ORIGIN_DEPENDS=OFF \
  -DQXMS_BENCH="$([ -n "${QXMS_TEST_BENCH:-}" ] && echo ON || echo OFF)" >/dev/null
cmake --build build-test
[ -n "${QXMS_TEST_BUILD_ONLY:-}" ] && exit 0
# QXMS_TEST_NETNS: each test program in a network namespace of its own (tests/common/test_main.cpp).
export QXMS_TEST_NET=1 QXMS_TEST_NETNS=1 QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Each ctest entry is one suite; a single case that hangs is stopped by the test main after
# QXMS_CASE_TIMEOUT seconds (60) and a whole entry after five minutes. Twice as many entries as
# cores at a time: the window's end-to-end suites spend most of their time waiting for the links'
# own timers and their simulators' answers (14 of them on two busy cores: 116 s two at a time,
# 60 s four at a time). A -j argument of the caller's comes later and counts.
exec unshare -n sh -c 'ip link set lo up && ctest --test-dir build-test --output-on-failure --timeout 300 -j"$(($(nproc) * 2))" "$@"' sh "$@"
