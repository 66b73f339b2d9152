#!/usr/bin/env bash
# Release check: installs the Debian package into a freshly bootstrapped Debian 12 (a chroot,
# so nothing of the build machine helps it), starts the installed program on a virtual display
# as an ordinary user, then purges the package and checks nothing of it is left.
#
#   sudo bash packaging/check_clean_install.sh build/larkspan_1.2.0_amd64.deb
#
# Needs root, debootstrap and Xvfb, and reaches Debian's package archive. Takes a few minutes.
set -euo pipefail
deb=$(readlink -f "$1")
root=$(mktemp -d /tmp/larkspan-clean-XXXXXX)
chmod 755 "$root"   # it becomes "/" of the system, which every user must enter
display=:$((90 + RANDOM % 100))
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  for m in tmp/.X11-unix dev proc; do umount "$root/$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/" 2>/dev/null || true
cp "$deb" "$root/root/"
mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
chroot "$root" bash -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /root/$(basename "$deb")" >/dev/null

Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
chroot "$root" useradd -m station
chroot "$root" su station -c "DISPLAY=$display larkspan" >"$root/tmp/larkspan.log" 2>&1 &
shown=
for _ in $(seq 1 300); do
  if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"Vorn Tonnika Larkspan v'; then shown=1; break; fi
  sleep 0.1
done
chroot "$root" pkill -x larkspan || true
[ -n "$shown" ] || { cat "$root/tmp/larkspan.log"; echo "FAIL: the installed program showed no window"; exit 1; }

chroot "$root" bash -c 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq larkspan' >/dev/null 2>&1
if [ -e "$root/usr/lib/larkspan" ] || [ -e "$root/usr/bin/larkspan" ]; then
  echo "FAIL: files left after purge"; exit 1
fi
echo "clean Debian 12: installed, started, purged"
