#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$root/build"
ctest --output-on-failure -j2 "$@"
# Once the tests passed: brief fuzzing of the text helpers and parsers (not for filtered runs).
if [ $# -eq 0 ]; then bash "$root/scripts/fuzz.sh"; fi
