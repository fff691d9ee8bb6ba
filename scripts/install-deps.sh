#!/usr/bin/env bash
# Installs the Debian packages that building and testing Sorv needs, and any named as arguments (what
# `make fuzz` needs besides); does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-wayland
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libglib2.0-dev libsodium-dev libxcb1-dev libxcb-shape0-dev dbus-daemon xvfb
  libwayland-dev wayland-protocols libwayland-bin
  procps
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
