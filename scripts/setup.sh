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
  chromium
  wrk
  nettle-dev
  xvfb imagemagick xdotool x11-utils
  qt6-translations-l10n
  locales
  openbox icewm trayer
  libxcb1-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The system's error texts are shown in Russian: the C library needs a Russian locale generated.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
    echo 'ru_RU.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen
fi
