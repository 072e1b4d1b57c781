#!/usr/bin/env bash
# Installs everything needed to build, run and test Sondrik 2 on Debian 12 (as root).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n adwaita-qt6 libcurl4-openssl-dev libexpat1-dev libcpp-httplib-dev zlib1g-dev
  libgtest-dev libx11-dev nlohmann-json3-dev
  iproute2 nftables procps tcpdump xvfb xdotool x11-apps x11-utils imagemagick fonts-dejavu-core
  clang libclang-rt-14-dev clang-format
  at-spi2-core python3-pyatspi dbus-x11 dbus-daemon
  librsvg2-bin dpkg-dev lintian desktop-file-utils appstream
  # Real UPnP servers the lab tests search beside the simulator; the tests
  # start them in lab namespaces with their own configuration.
  minidlna rygel miniupnpd miniupnpd-nftables
)

if dpkg-query -W -f='${Status}\n' "${packages[@]}" 2>/dev/null | grep -qv "install ok installed" ||
   ! dpkg-query -W "${packages[@]}" >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  # The UPnP servers must never start as services of this machine: they would
  # announce themselves on its real interfaces. While the packages install,
  # a policy refuses every service start (unless one is in place already).
  policy=/usr/sbin/policy-rc.d
  own_policy=0
  if [[ ! -e "$policy" ]]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod 755 "$policy"
    own_policy=1
  fi
  apt-get update
  apt-get install -y --no-install-recommends "${packages[@]}"
  (( own_policy == 0 )) || rm -f "$policy"
fi
# Should a service have been started all the same (an init without the
# policy), it is stopped and kept from starting again.
for service in minidlna miniupnpd; do
  if command -v systemctl >/dev/null && systemctl is-enabled "$service" >/dev/null 2>&1; then
    systemctl disable --now "$service" >/dev/null 2>&1 || true
  fi
done
