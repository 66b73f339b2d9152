#!/usr/bin/env bash
# Timings of the package index, then the peak memory of reading each file once, beside
# xmllint reading the same file.
#   bench/index/run_index_bench.sh <build folder>
set -euo pipefail
build=${1:?build folder}
bench=$build/bin/index_bench
"$bench" --benchmark_counters_tabular=true
printf '\n%-8s %14s %14s\n' packages "larkspan KiB" "xmllint KiB"
for n in 1000 10000 100000; do
  file=$("$bench" --make "$n")
  ours=$( { /usr/bin/time -v "$bench" --read "$file" >/dev/null; } 2>&1 | awk '/Maximum resident/ {print $NF}')
  lint=$( { /usr/bin/time -v xmllint --noout "$file"; } 2>&1 | awk '/Maximum resident/ {print $NF}')
  printf '%-8s %14s %14s\n' "$n" "$ours" "$lint"
done
