#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang and runs each one briefly,
# seeded from fuzz/corpus/<name>/. Fails when a target crashes, hangs or a
# sanitizer reports. Every fuzz_* executable the fuzz project builds is run, so
# a new target only needs its fuzz_<name>.cpp and one line in
# fuzz/CMakeLists.txt (see there).
#
#   scripts/fuzz.sh              all targets, 20 s each
#   scripts/fuzz.sh text         only fuzz_text
#   KARVELO_FUZZ_SECONDS=300 scripts/fuzz.sh
#
# Crash inputs are kept in build-fuzz/artifacts/; replay one with
#   build-fuzz/fuzz_<name> build-fuzz/artifacts/<name>-crash-...
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KARVELO_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${KARVELO_FUZZ_SECONDS:-20}"

# Developers share the machine: wait for the shared build lock when there is one.
locked() { if [ -e /tmp/karvelo-build.lock ]; then flock /tmp/karvelo-build.lock "$@"; else "$@"; fi; }

CC=clang CXX=clang++ locked cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
locked ninja -C "$build"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for exe in "$build"/fuzz_*; do
    [ -x "$exe" ] && [ -f "$exe" ] && targets+=("${exe##*/fuzz_}")
  done
fi

mkdir -p "$build/artifacts"
failed=()
for name in "${targets[@]}"; do
  exe="$build/fuzz_$name"
  if [ ! -x "$exe" ]; then
    echo "fuzz: no target fuzz_$name" >&2
    failed+=("$name")
    continue
  fi
  # New inputs go to a scratch corpus; the checked-in seeds are only read.
  work="$build/corpus/$name"
  mkdir -p "$work"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  # Per-target limits: a target that promises linear time gets a tight
  # per-input time limit and larger inputs.
  case "$name" in
    htmltotext) limits=(-timeout=1 -max_len=262144) ;;
    *) limits=(-timeout=10 -max_len=8192) ;;
  esac
  echo "fuzz: $name for ${seconds}s"
  if ! "$exe" -max_total_time="$seconds" "${limits[@]}" -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" "$work" "${seeds[@]}" \
       >"$build/$name.log" 2>&1; then
    tail -n 60 "$build/$name.log" >&2
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units' "$build/$name.log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: all targets passed"
