#!/usr/bin/env bash
# Unpack benchmark: Ostrel's extraction of a 256 MiB incompressible payload in five
# entries under wine64, against CopyFileW and a silent NSIS installer (compression
# off), plus Ostrel's peak memory for 16 MiB and 1 GiB payloads. Prints a table;
# docs/benchmark.md explains the method and records the figures.
# Arguments go to tools/bench/bench_unpack.py (e.g. --size 64 --memory-sizes --runs 1).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/wine-env.sh

scripts/setup.sh || exit 1
base=${ZIVO_BUILD_BASE:-build}
cmake --preset win64 -B "$base/win64" >/dev/null || exit 1
cmake --build "$base/win64" --target Ostrel bench_copyfile >/dev/null || exit 1
cmake -S tools -B "$base/host" -G Ninja >/dev/null || exit 1
cmake --build "$base/host" --target ostrel-pack >/dev/null || exit 1

# No hyphen in the path: the launcher would read a deployment code from a name
# like "-ABCDEFGHIJKL.exe".
work=$(mktemp -d "${TMPDIR:-/tmp}/zivobench.XXXXXX")
cleanup() {
  zivo_wine_stop
  rm -rf "$work"
}
trap cleanup EXIT
zivo_wine_start || exit 1

python3 tools/bench/bench_unpack.py --wine "$WINE64" --pack "$top/$base/host/ostrel-pack" \
  --launcher "$top/$base/win64/launcher/Ostrel.exe" --copier "$top/$base/win64/tools/bench_copyfile.exe" \
  --work "$work" "$@"
