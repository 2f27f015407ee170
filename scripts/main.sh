#!/usr/bin/env bash
# Sets a fresh machine up, builds the shipped (win32) and test (win64) programs and
# the package builder, then shows the bundle at work (scripts/demo.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/setup.sh
# host: the package builder and dcode for Linux build servers. ZIVO_BUILD_BASE as
# in scripts/test.sh.
base=${ZIVO_BUILD_BASE:-build}
cmake --preset win32 -B "$base/win32" >/dev/null
cmake --build "$base/win32"
cmake --preset host -B "$base/host" >/dev/null
cmake --build "$base/host"
cmake --preset win64 -B "$base/win64" -DZIVO_WIN32_TREE="$top/$base/win32" \
  -DZIVO_HOST_TREE="$top/$base/host" >/dev/null
cmake --build "$base/win64"
echo "Shipped programs: $base/win32/launcher/Ostrel.exe $base/win32/checker/Vetrago.exe"
echo "Package builder: $base/host/tools/ostrel-pack/ostrel-pack (Linux), $base/win32/tools/ostrel-pack/ostrel-pack.exe"
echo "Deployment values: $base/host/tools/dcode/dcode (Linux), $base/win32/tools/dcode/dcode.exe"
echo
# The demo runs the shipped 32-bit programs: under WOW64 here where this kernel runs
# 32-bit code, otherwise in an emulated x86-64 machine (its packages are written to
# the host's demo folder all the same).
. scripts/shipped-runs.sh
zivo_shipped_mode
# ZIVO_DEMO_PROGRAMS=win64 runs the demo here with the 64-bit test build instead.
if [ "$ZIVO_SHIPPED_MODE" = emulated ] && [ "${ZIVO_DEMO_PROGRAMS:-}" != win64 ]; then
  echo "The demo runs in an emulated x86-64 machine: $ZIVO_SHIPPED_WHY"
  mkdir -p "$base/demo"
  scripts/ia32-vm.sh run --share "$base/demo" -- scripts/demo.sh
else
  scripts/demo.sh
fi
