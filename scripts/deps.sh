#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12 (idempotent).
#   scripts/deps.sh [--pictures]   --pictures: also the window manager and the tools that drive
#                                  and photograph the window under Xvfb (scripts/run.sh --shots)
set -euo pipefail
pkgs=(build-essential cmake ninja-build ccache lld clang libclang-rt-14-dev pkg-config
      qt6-base-dev libgl1-mesa-dev libx11-dev libjsoncpp-dev libcurl4-openssl-dev
      libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libjpeg62-turbo-dev libpng-dev
      xvfb xauth fonts-dejavu-core iproute2 util-linux socat openssl python3 curl
      tftpd-hpa tftp-hpa git
      file dpkg-dev lintian desktop-file-utils)
# file and dpkg-dev (dpkg-shlibdeps, dpkg-buildflags): CPack's Debian package and its build flags;
# lintian and desktop-file-utils: the distribution's checks of that package (setup.Package,
# scripts/package.sh).
pictures=(openbox imagemagick xdotool x11-utils)
if [ "${1:-}" = "--pictures" ]; then
  pkgs+=("${pictures[@]}")
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
