#!/usr/bin/env bash
# The folder plug-in's download against cp on the same file, in one run: wall time and peak
# memory (maximum resident set size) of each, alternating, several rounds.
# Usage: folder_vs_cp.sh <build folder> [size in MiB, default 1024] [rounds, default 3]
#        [destination folder, default beside the source; another file system exercises the
#         plug-in's buffered copy instead of the kernel's]
set -euo pipefail
build=$(cd "$1" && pwd)
size_mib=${2:-1024}
rounds=${3:-3}
plugin=$build/bin/cloudfolder.so
program=$build/bench-bin/folder_download
work=$(mktemp -d "${TMPDIR:-/tmp}/folder-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
dest=${4:-$work/local}
mkdir -p "$work/cloud" "$dest"
dest=$(mktemp -d "$dest/folder-bench-dest.XXXXXX")
trap 'rm -rf "$work" "$dest"' EXIT

# Incompressible content, so no file system can shortcut the copy.
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/cloud/package.zip"
cat "$work/cloud/package.zip" > /dev/null  # both start with the source in the page cache

measure() {  # label, command...
  local label=$1
  shift
  rm -f "$dest/package.zip"
  sync
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" 2>/dev/null
  cmp -s "$work/cloud/package.zip" "$dest/package.zip" || { echo "$label: copy differs" >&2; exit 1; }
  read -r seconds kib < "$work/time"
  printf '%-7s %5d  %8.2f s  %8d KiB\n' "$label" "$round" "$seconds" "$kib"
  echo "$label $seconds $kib" >> "$work/results"
}

echo "file: $size_mib MiB; columns: tool, round, wall time, peak RSS"
for round in $(seq 1 "$rounds"); do
  measure cp cp "$work/cloud/package.zip" "$dest/package.zip"
  measure plug-in "$program" "$plugin" "$work/cloud" package.zip "$dest/package.zip"
done
# Medians: the machine is shared, so single rounds can be slowed by others.
median() { grep "^$1 " "$work/results" | awk '{print $2}' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
fastest() { grep "^$1 " "$work/results" | awk '{print $2}' | sort -n | head -1; }
peak() { grep "^$1 " "$work/results" | awk '$3 > m { m = $3 } END { print m }'; }
cp_time=$(median cp)
plugin_time=$(median plug-in)
printf 'cp      median %6.2f s  fastest %6.2f s  peak %8d KiB\n' "$cp_time" "$(fastest cp)" "$(peak cp)"
printf 'plug-in median %6.2f s  fastest %6.2f s  peak %8d KiB\n' "$plugin_time" "$(fastest plug-in)" "$(peak plug-in)"
awk -v p="$plugin_time" -v c="$cp_time" 'BEGIN { printf "plug-in / cp time (medians): %.3f\n", p / c }'
