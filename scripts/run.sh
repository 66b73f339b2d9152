#!/usr/bin/env bash
# Builds Larkspan and starts it.
#
# By default it starts with a demo profile of its own below the build folder (settings, cache,
# media and database folders), whose Settings > Cloud already names the "Folder" plug-in and the
# sample cloud folder: press Sync to see a whole sync without any cloud account. Your own
# settings, cache and keyring entries are not touched.
#
#   bash scripts/run.sh            demo profile
#   bash scripts/run.sh --own      your own profile (~/.config, ~/.Quillbrook, your keyring)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=$(cd "${LARKSPAN_BUILD_DIR:-build}" && pwd)
program=$build_dir/bin/larkspan

if [ "${1:-}" = "--own" ]; then
  exec "$program"
fi

demo=$build_dir/demo
home=$demo/home
config=$demo/config
mkdir -p "$home" "$config" "$demo/media" "$demo/database"
chmod 700 "$home" "$config"

# The help pages open in your usual browser: the demo profile reads your own choice of it.
for list in "${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list" "$HOME/.local/share/applications/mimeapps.list"; do
  if [ -f "$list" ] && [ ! -f "$config/mimeapps.list" ]; then
    cp "$list" "$config/mimeapps.list"
  fi
done

# The settings of the demo, written once; what you change in Settings > Cloud stays.
store_dir="$config/Quillbrook Productions Inc."
store="$store_dir/Larkspan.conf"
if [ ! -f "$store" ]; then
  escape() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
  mkdir -p "$store_dir"
  chmod 700 "$store_dir"
  umask 077
  {
    echo "# Vorn Tonnika Larkspan demo settings, made by scripts/run.sh."
    echo "CloudProtocol=text:Folder"
    echo "CloudUrl=text:$(escape "$build_dir/samples/cloud")"
    echo "CloudUsername=text:"
    echo "DownloadFolder=text:$(escape "$demo/media")"
    echo "DatabaseFolder=text:$(escape "$demo/database")"
  } >"$store"
fi

echo "Demo profile: $demo (media and database folders inside it)"
# No desktop keyring in the demo: a password typed there lives in memory only, and the demo
# never reads or replaces the one you keep for your own profile.
DBUS_SESSION_BUS_ADDRESS=unix:path=$demo/no-session-bus \
HOME=$home XDG_CONFIG_HOME=$config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
  exec "$program"
