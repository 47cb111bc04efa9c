#!/usr/bin/env bash
# Builds the run command's build (build/: clang, RelWithDebInfo, the distribution's hardening
# flags, scripts/release_build.sh) and makes a Debian package of its install: the program in
# /usr/bin, its run-time data in /usr/share/qxms/res, a desktop entry and an icon, its manual
# page, copyright and changelog, and the guide with its pictures. No simulator or test goes in.
# The package must pass lintian (no error, no warning, no hardening note) and the desktop entry
# desktop-file-validate.
#   scripts/package.sh      the package lands in build/package/ (its path is printed)
#   CMAKE_BUILD_PARALLEL_LEVEL=n   n compiles at a time (ninja's default: the cores + 2)
# Install it with: apt-get install ./build/package/qxms_<version>_amd64.deb (or dpkg -i).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/release_build.sh
rm -rf build/package
# dpkg-shlibdeps names the libraries the program links; cpack strips the program.
cpack --config build/CPackConfig.cmake -B build/package >/dev/null
deb=$(ls build/package/*.deb)
# The distribution's own checks. Its hardening tags are only notes to lintian, but this build
# is made with the hardening flags, so one of them here is a fault.
lintian --pedantic --display-info --fail-on error,warning "$deb" | tee build/package/lintian.txt
if grep -q 'hardening-' build/package/lintian.txt; then
  echo "package.sh: the program lacks a hardening feature of the distribution's build flags" >&2
  exit 1
fi
desktop-file-validate dist/qxms.desktop
echo "$deb"
