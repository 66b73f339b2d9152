#!/bin/sh
# Runs a command inside a private D-Bus session with gnome-keyring as its Secret Service, its
# login keyring unlocked, and its keyrings in the test's private home. Used as a test WRAPPER.
set -e
if [ "$1" != "--inside" ]; then
  exec dbus-run-session -- "$0" --inside "$@"
fi
shift
runtime=${TMPDIR:-/tmp}/keyring-runtime.$$
mkdir -p "$runtime"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
# The daemon reads the keyring password on stdin, unlocks (or creates) the login keyring and
# stays in the background until the session bus goes away.
printf 'larkspan-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
status=0
"$@" || status=$?
rm -rf "$runtime"
exit $status
