#!/usr/bin/env bash
# Sets a fresh machine up and builds the shipped (win32) and test (win64) programs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
echo "Shipped programs: build/win32/launcher/Ostrel.exe build/win32/checker/Vetrago.exe"
