#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Larkspan need.
# Only missing packages are installed; runs apt-get as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev
  libboost-filesystem-dev libboost-locale-dev libboost-date-time-dev libboost-dev
  libsecret-1-dev libcurl4-openssl-dev libcjson-dev libexpat1-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils dbus dbus-x11 gnome-keyring libsecret-tools
  python3 openssl zip unzip libxml2-utils time
  libx11-dev
  desktop-file-utils appstream
  dpkg-dev fakeroot file
  locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
else
  sudo=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests show the program under a locale with a decimal comma as well.
for loc in en_US.UTF-8 de_DE.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qix "${loc/UTF-8/utf8}"; then
    "${sudo[@]}" sed -i "s/^# *\(${loc} UTF-8\)/\1/" /etc/locale.gen
    need_locale_gen=1
  fi
done
if [ -n "${need_locale_gen:-}" ]; then
  "${sudo[@]}" locale-gen >/dev/null
fi
