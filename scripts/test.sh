#!/usr/bin/env bash
# Sets the machine up, builds both presets and runs every test: the 64-bit build
# under wine64 in a throwaway prefix, with a persistent wineserver and Xvfb.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/wine-env.sh

scripts/setup.sh || exit 1
# ZIVO_BUILD_BASE lets several work trees of one checkout build side by side.
base=${ZIVO_BUILD_BASE:-build}
cmake --preset win32 -B "$base/win32" >/dev/null || exit 1
cmake --build "$base/win32" || exit 1
# The package builder also runs natively on build servers; its tests run in the same ctest run.
cmake --preset host -B "$base/host" >/dev/null || exit 1
cmake --build "$base/host" || exit 1
cmake --preset win64 -B "$base/win64" -DZIVO_WIN32_TREE="$top/$base/win32" \
  -DZIVO_HOST_TREE="$top/$base/host" >/dev/null || exit 1
cmake --build "$base/win64" || exit 1

trap zivo_wine_stop EXIT
ZIVO_RPCSS_KEEPER="$top/$base/win64/tests/rpcss_keeper.exe" zivo_wine_start || exit 1
# A failed test runs once more before it counts: under load Wine now and then fails
# to start a process (the test then sees a step that never ran); a real fault fails
# both times, and both outputs are shown.
ctest --test-dir "$base/win64" --output-on-failure --repeat until-pass:2 -j"$(nproc)" "$@"
