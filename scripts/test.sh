#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
# Brief fuzzing of the text helpers and parsers first (not for filtered runs),
# so that CTest's summary is the last thing printed.
if [ $# -eq 0 ]; then bash "$root/scripts/fuzz.sh"; fi
cd "$root/build"
ctest --output-on-failure -j2 "$@"
