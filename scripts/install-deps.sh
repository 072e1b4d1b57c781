#!/usr/bin/env bash
# Installs everything needed to build, run and test Sondrik 2 on Debian 12 (as root).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libcurl4-openssl-dev libexpat1-dev libcpp-httplib-dev zlib1g-dev
  libgtest-dev libx11-dev nlohmann-json3-dev
  iproute2 nftables procps tcpdump xvfb xdotool x11-apps x11-utils imagemagick fonts-dejavu-core
  clang libclang-rt-14-dev clang-format
  at-spi2-core python3-pyatspi dbus-x11 dbus-daemon
  librsvg2-bin dpkg-dev lintian desktop-file-utils appstream
)

if dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -qv "install ok installed" ||
   ! dpkg-query -W "${packages[@]}" >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
fi
