#!/bin/sh
# Times the program's extraction against `unzip -o -q` on the same archives, in one run.
# Usage: bench/extract/run_extract_bench.sh <build folder> [repetitions]
# Needs a display for the "gui" runs: run it under xvfb-run -a.
set -eu
build=$(cd "$1" && pwd)
reps=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
data="$build/bench-data/extract"
bench="$build/bin/extract_bench"
[ -x "$bench" ] || { echo "build the extract_bench target first" >&2; exit 1; }
python3 "$here/make_archives.py" "$data"

# One timed run: prints seconds and peak resident memory in KiB.
timed() {
    log=$(mktemp)
    /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null 2>"$log.err" || { cat "$log.err" >&2; rm -f "$log" "$log.err"; return 1; }
    cat "$log"
    rm -f "$log" "$log.err"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf '%-10s %-10s %-7s %10s %12s\n' archive scenario tool seconds peak_rss_KiB
for archive in media small; do
    for scenario in fresh overwrite; do
        for tool in unzip engine gui; do
            times=""; mems=""
            i=0
            while [ "$i" -lt "$reps" ]; do
                target="$data/target-$tool"
                rm -rf "$target"; mkdir -p "$target"
                case $tool in
                    unzip) cmd="unzip -o -q -j $data/$archive.zip -d $target" ;;
                    *) cmd="$bench $tool $data/$archive.zip $target" ;;
                esac
                # Overwrite: the files are there already, from an untimed extraction.
                [ "$scenario" = overwrite ] && $cmd >/dev/null 2>&1
                sync
                set -- $(timed $cmd)
                times="$times $1"; mems="$mems $2"
                i=$((i + 1))
            done
            t=$(echo $times | tr ' ' '\n' | median)
            m=$(echo $mems | tr ' ' '\n' | median)
            printf '%-10s %-10s %-7s %10s %12s\n' "$archive" "$scenario" "$tool" "$t" "$m"
        done
    done
done
rm -rf "$data"/target-*
