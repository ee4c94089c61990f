#!/usr/bin/env bash
# Builds and runs the benchmarks (never part of the tests). Pass a name
# (e.g. bench_export) to run one; extra arguments go to Google Benchmark.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
names=("$@")
if [ ${#names[@]} -eq 0 ] || [[ "${names[0]}" == --* ]]; then
  mapfile -t found < <(cd "$root/build/bench" && ls bench_* | grep -v '\.' )
  names=("${found[@]}" "${names[@]}")
fi
args=()
run=()
for n in "${names[@]}"; do
  if [[ "$n" == --* ]]; then args+=("$n"); else run+=("$n"); fi
done
for b in "${run[@]}"; do
  echo "== $b"
  "$root/build/bench/$b" "${args[@]}"
done
