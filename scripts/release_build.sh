#!/usr/bin/env bash
# Configures and builds build/ (clang, RelWithDebInfo, the program and the simulators) with the
# distribution's build flags, hardening included (dpkg-buildflags with every hardening feature:
# fortified libc calls, stack protector, read-only relocations bound at start), as a Debian
# package build is made, and two more that cost nothing here: stack-clash protection and
# control-flow protection (both compilers take them on x86-64). scripts/run.sh and
# scripts/package.sh share this one build.
# The benches build here too (QXMS_BENCH=1, as bench/buildfolder.sh sets it), so what they measure is
# the program users run.
#   scripts/release_build.sh [cmake --build arguments, e.g. --target qxms]
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_INODECACHE=true
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
# Beyond the distribution's defaults: large stack allocations probed page by page, and the
# indirect-branch and return markings (the program then carries the IBT and SHSTK notes).
extra="-fstack-clash-protection"
case "$HOSTTYPE" in x86_64|i?86) extra+=" -fcf-protection" ;; esac  # bash's own name of the machine
# CMake reads no CPPFLAGS for C++: the preprocessor's flags (_FORTIFY_SOURCE) go with the compiler's.
# No precompiled headers, as a distribution builds: a file that does not include what it uses
# fails here, not in a distribution's or the fuzz build.
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXMS_TESTS=OFF -DQXMS_SIMS=ON -DQXMS_PCH=OFF \
  ${QXMS_BENCH:+-DQXMS_BENCH=ON} \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS) $extra" -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build build "$@"
