#!/usr/bin/env bash
# Unpack benchmark: whole-process times of a package run against CopyFileW, a
# silent NSIS installer and cp of the same files, paired runs, for 256 MiB and 1 GiB
# in five entries and 1000 entries of 4 KiB, with peak memory. Prints a table;
# docs/benchmark.md explains the method and records the figures.
# Arguments go to tools/bench/bench_unpack.py (e.g. --size 64 --large 128 --runs 2).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/wine-env.sh

base=${ZIVO_BUILD_BASE:-build}
. scripts/shipped-runs.sh
if [ -z "${ZIVO_VM:-}" ]; then
  scripts/setup.sh || exit 1
  cmake --preset win64 -B "$base/win64" >/dev/null || exit 1
  cmake --build "$base/win64" --target Ostrel bench_copyfile bench_stamp rpcss_keeper desktop_keeper >/dev/null || exit 1
  cmake --preset win32 -B "$base/win32" >/dev/null || exit 1
  cmake --build "$base/win32" --target Ostrel >/dev/null || exit 1
  cmake --preset host -B "$base/host" >/dev/null || exit 1
  cmake --build "$base/host" --target ostrel-pack >/dev/null || exit 1
fi
# Both launchers are measured in one machine: where this kernel runs no 32-bit code,
# both in the emulated one, after building here.
zivo_bench_machine "the /CopyFileW ratios" scripts/bench-unpack.sh "$@"
ia32_reason=$(scripts/ia32-check.sh)

# No hyphen in the path: the launcher would read a deployment code from a name
# like "-ABCDEFGHIJKL.exe".
work=$(mktemp -d "${TMPDIR:-/tmp}/zivobench.XXXXXX")
cleanup() {
  zivo_wine_stop
  rm -rf "$work"
}
trap cleanup EXIT
# Wine's RPC service and desktop process kept for the whole run, as Windows keeps
# them for a logged-on user: without them every run that needs a window or a console
# would start the desktop again (0.2-0.6 s), and may wait 10 s for the RPC service.
ZIVO_RPCSS_KEEPER="$top/$base/win64/tests/rpcss_keeper.exe" \
  ZIVO_DESKTOP_KEEPER="$top/$base/win64/tests/desktop_keeper.exe" zivo_wine_start || exit 1

tools="$top/$base/win64/tools"
bench() {  # bench LAUNCHER LOADER ARGS...
  local launcher=$1 loader=$2
  shift 2
  python3 tools/bench/bench_unpack.py --wine "$WINE64" --pack "$top/$base/host/tools/ostrel-pack/ostrel-pack" \
    --launcher "$launcher" --launcher-wine "$loader" --copier "$tools/bench/bench_copyfile.exe" \
    --stamp "$tools/bench/bench_stamp.exe" --work "$work" "$@"
}
status=0
echo "== the 64-bit test build"
bench "$top/$base/win64/launcher/Ostrel.exe" "$WINE64" "$@" || status=1
if [ -z "$ia32_reason" ]; then
  echo "== the shipped 32-bit build, under WOW64"
  bench "$top/$base/win32/launcher/Ostrel.exe" /usr/lib/wine/wine "$@" || status=1
else
  echo "== the shipped 32-bit build: not measured, $ia32_reason"
fi
exit $status
