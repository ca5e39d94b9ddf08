#!/usr/bin/env bash
# Installs every Debian package that building, running and testing VELMOR needs. Idempotent.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev libglx-dev libopengl-dev libvulkan-dev fonts-dejavu-core
  fonts-dejavu-extra
  libsqlite3-dev sqlite3
  libboost-dev
  libkrb5-dev gss-ntlmssp
  libpam0g-dev libpam-wrapper
  curl
  wrk
  nettle-dev
  xvfb imagemagick xdotool x11-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
