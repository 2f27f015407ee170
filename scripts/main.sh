#!/usr/bin/env bash
# Sets a fresh machine up, builds the shipped (win32) and test (win64) programs and
# the package builder, then shows the bundle at work (scripts/demo.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
# The package builder for Linux build servers.
cmake -S tools -B build/host -G Ninja >/dev/null
cmake --build build/host
echo "Shipped programs: build/win32/launcher/Ostrel.exe build/win32/checker/Vetrago.exe"
echo "Package builder: build/host/ostrel-pack (Linux), build/win32/tools/ostrel-pack.exe"
echo "Deployment values: build/host/dcode/dcode (Linux), build/win32/tools/dcode/dcode.exe"
echo
scripts/demo.sh
