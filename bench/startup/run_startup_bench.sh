#!/usr/bin/env bash
# Measures the program's start-up (process start to main window shown) and peak memory under
# Xvfb, in a fresh private home, with no Secret Service (the first-start case) and then with a
# private gnome-keyring (a desktop session); finishes with one /usr/bin/time -v run.
#   bench/startup/run_startup_bench.sh <build folder> [runs]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-11}
program=$build/bin/larkspan
bench=$build/bench-bin/startup_bench
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
export TMPDIR=$home/tmp
mkdir -p "$TMPDIR"

echo "== without a Secret Service (session bus unreachable)"
DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus xvfb-run -a -s "-screen 0 1280x1024x24" "$bench" "$program" "$runs"

echo "== with gnome-keyring in a private D-Bus session"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$(dirname "$0")/../../tests/settings/with_secret_service.sh" "$bench" "$program" "$runs"

echo "== /usr/bin/time -v of one start (closed by the benchmark once shown)"
DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus xvfb-run -a -s "-screen 0 1280x1024x24" \
  /usr/bin/time -v "$bench" "$program" 1 2>&1 | grep -E "window shown|Maximum resident|Elapsed"
