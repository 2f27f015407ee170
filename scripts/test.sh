#!/usr/bin/env bash
# Sets the machine up, builds both presets and runs every test: the 64-bit build
# under wine64 in a throwaway prefix, with a persistent wineserver and Xvfb.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/wine-env.sh

scripts/setup.sh || exit 1
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null || exit 1
  cmake --build --preset "$preset" || exit 1
done

trap zivo_wine_stop EXIT
zivo_wine_start || exit 1
ctest --preset win64 -j"$(nproc)" "$@"
