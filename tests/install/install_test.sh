#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that it is laid out and starts as Linux
# desktop software does; then builds the Debian package and checks its files and dependencies.
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check_file() { [ -e "$1" ] || fail "missing $1"; }

cmake --install "$build" --prefix "$prefix" --component runtime >"$work/install.log"

program_dir=$prefix/lib/larkspan
for f in bin/larkspan lib/larkspan/larkspan lib/larkspan/cloudfolder.so lib/larkspan/cloudskyferry.so \
         lib/larkspan/help/index.html share/applications/com.quillbrook.Larkspan.desktop \
         share/metainfo/com.quillbrook.Larkspan.metainfo.xml \
         share/icons/hicolor/32x32/apps/com.quillbrook.Larkspan.png \
         share/icons/hicolor/128x128/apps/com.quillbrook.Larkspan.png; do
  check_file "$prefix/$f"
done
ls "$program_dir"/cloudskyferry.conf* >/dev/null 2>&1 || fail "no settings template for the Dropbox plug-in in $program_dir"
file "$prefix/share/icons/hicolor/128x128/apps/com.quillbrook.Larkspan.png" | grep -q '128 x 128' \
  || fail "the 128x128 icon is not a 128x128 PNG"

desktop-file-validate "$prefix/share/applications/com.quillbrook.Larkspan.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.quillbrook.Larkspan.metainfo.xml" >"$work/appstream.log" 2>&1 \
  || appstreamcli validate --no-net "$prefix/share/metainfo/com.quillbrook.Larkspan.metainfo.xml" || fail "AppStream metadata"

# Every plug-in installed loads as a library and exports the contract's entry points.
for plugin in "$program_dir"/cloud*.so; do
  python3 - "$plugin" <<'PY' || fail "plug-in $plugin does not load"
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
for name in ("CloudTxfrName", "CloudTxfrOpen", "CloudTxfrClose", "CloudTxfrUpload", "CloudTxfrDownload", "CloudTxfrDelete"):
    getattr(lib, name)
lib.CloudTxfrName.restype = ctypes.c_wchar_p
print(sys.argv[1], "->", lib.CloudTxfrName())
PY
done

# The installed program starts through the launcher on the PATH, in a home of its own, and shows
# its main window.
start_installed_program() {
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    PATH=$prefix/bin:$PATH larkspan >"$work/program.log" 2>&1 &
  local pid=$! shown=
  for _ in $(seq 1 150); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Vorn Tonnika Larkspan v1\.2"'; then shown=1; break; fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$shown" ]
}
if [ -n "${DISPLAY:-}" ]; then
  home=$work/home
  mkdir -p "$home"
  # A second try only when the first start could not reach the X server at all, which a busy
  # shared display can cause; any other failure counts at once.
  if ! start_installed_program; then
    cat "$work/program.log"
    if grep -q "Unable to initialize GTK" "$work/program.log" && start_installed_program; then
      echo "second start showed the window"
    else
      fail "the installed program showed no main window"
    fi
  fi
else
  fail "no display to start the installed program on"
fi

# The Debian package: the same files below /usr, and the runtime libraries actually linked.
(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/deb/larkspan_*.deb 2>/dev/null | head -n 1)
if [ -n "$deb" ]; then
  dpkg-deb -c "$deb" >"$work/deb-files.txt"
  for f in ./usr/bin/larkspan ./usr/lib/larkspan/larkspan ./usr/lib/larkspan/cloudskyferry.so \
           ./usr/lib/larkspan/cloudfolder.so ./usr/lib/larkspan/help/index.html \
           ./usr/share/applications/com.quillbrook.Larkspan.desktop ./usr/share/metainfo/com.quillbrook.Larkspan.metainfo.xml; do
    grep -q " $f\$" "$work/deb-files.txt" || fail "package lacks $f"
  done
  if grep -E '/(tests-bin|test-plugins)/|_test$' "$work/deb-files.txt"; then fail "package carries test files"; fi
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for lib in 'libwx-?gtk3u?-?.*3\.2|libwxgtk3\.2' libsecret-1-0 libcurl4 libcjson1 'libboost-locale1\.74' libc6; do
    echo "$depends" | grep -Eq "$lib" || fail "package does not depend on $lib"
  done
else
  fail "no Debian package was built"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install layout, desktop entry, metadata, start and Debian package: all good"
