#!/usr/bin/env bash
# The million-item benchmarks: generates the program folder once (gen_million,
# kept in KARVELO_BENCH_DATA, default /work/bench-data/million), brings it to
# the current schema (timed), then runs each benchmark of bench_million in its
# own process so that its peak memory is its own, and bench_milliondownload
# (the window's memory while a download runs in it). Pass benchmark names to
# run only those (e.g. BM_StartUp BM_TreeCounts).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="$root/build/bench"
export QT_QPA_PLATFORM=offscreen
"$bin/gen_million"
"$bin/bench_million" --migrate
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  mapfile -t names < <("$bin/bench_million" --benchmark_list_tests | sed 's/\/.*//' | sort -u)
  "$bin/bench_milliondownload" 2>&1 | grep -v '^\*\*\*'
fi
for n in "${names[@]}"; do
  "$bin/bench_million" --benchmark_filter="^$n(/|$)" --benchmark_format=console 2>&1 | grep -v '^\*\*\*'
done
