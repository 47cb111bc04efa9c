#!/usr/bin/env bash
# Builds the run command's build (build/: clang, RelWithDebInfo, as scripts/run.sh) and makes a
# Debian package of its install: the program in /usr/bin, its run-time data in
# /usr/share/qxms/res, a desktop entry and an icon. No simulator or test goes in.
#   scripts/package.sh      the package lands in build/package/ (its path is printed)
#   CMAKE_BUILD_PARALLEL_LEVEL=n   n compiles at a time (ninja's default: the cores + 2)
# Install it with: apt-get install ./build/package/qxms_<version>_amd64.deb (or dpkg -i).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_INODECACHE=true
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQXMS_TESTS=OFF -DQXMS_SIMS=ON >/dev/null
cmake --build build
rm -rf build/package
# dpkg-shlibdeps names the libraries the program links; cpack strips the program.
cpack --config build/CPackConfig.cmake -B build/package
ls build/package/*.deb
