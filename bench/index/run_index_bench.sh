#!/usr/bin/env bash
# Timings of the package index, then one read of each file by the program and by xmllint,
# side by side: wall time, CPU time and peak memory from /usr/bin/time -v.
#   bench/index/run_index_bench.sh <build folder>
set -euo pipefail
build=${1:?build folder}
bench=$build/bin/index_bench
"$bench" --benchmark_counters_tabular=true

measure() {
  { /usr/bin/time -v "$@" >/dev/null; } 2>&1 | awk '
    /Elapsed \(wall clock\)/ { n = split($NF, t, ":"); wall = (n == 3 ? t[1] * 3600 + t[2] * 60 + t[3] : t[1] * 60 + t[2]) }
    /User time/ { user = $NF } /System time/ { sys = $NF } /Maximum resident/ { rss = $NF }
    END { printf "%7.0f %7.0f %9d", wall * 1000, (user + sys) * 1000, rss }'
}

printf '\n%-8s | %-27s | %-27s\n' "" "larkspan reading" "xmllint --noout"
printf '%-8s | %7s %7s %9s   | %7s %7s %9s\n' packages "wall ms" "cpu ms" "peak KiB" "wall ms" "cpu ms" "peak KiB"
for n in 1000 10000 100000; do
  file=$("$bench" --make "$n")
  printf '%-8s | %s   | %s\n' "$n" "$(measure "$bench" --read "$file")" "$(measure xmllint --noout "$file")"
done
