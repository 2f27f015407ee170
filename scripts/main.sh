#!/usr/bin/env bash
# Sets a fresh machine up, builds the shipped (win32) and test (win64) programs and
# the package builder, then shows the bundle at work (scripts/demo.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
# host: the package builder and dcode for Linux build servers.
for preset in win32 win64 host; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
echo "Shipped programs: build/win32/launcher/Ostrel.exe build/win32/checker/Vetrago.exe"
echo "Package builder: build/host/tools/ostrel-pack/ostrel-pack (Linux), build/win32/tools/ostrel-pack/ostrel-pack.exe"
echo "Deployment values: build/host/tools/dcode/dcode (Linux), build/win32/tools/dcode/dcode.exe"
echo
scripts/demo.sh
