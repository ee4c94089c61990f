#!/usr/bin/env bash
# Takes the pictures of the help page (src/window/help/step1..4.png): the main
# window on a sample program folder, offscreen, each step's buttons framed.
# Usage: scripts/help-shots.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
ninja -C "$build" karvelo-helpshots program_db
QT_QPA_PLATFORM=offscreen "$build/src/karvelo-helpshots" "$build/fresh/qzData.dat" "$root/src/window/help"
ls -l "$root/src/window/help"/step*.png
