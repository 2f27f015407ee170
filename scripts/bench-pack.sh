#!/usr/bin/env bash
# Package-build benchmark: the native ostrel-pack building a package of 10,000 and
# 50,000 small files against cat of the same bytes, paired runs. Prints a table;
# docs/benchmark.md records the figures.
# Arguments go to tools/bench/bench_pack.py (e.g. --runs 3 --counts 1000 10000).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/setup.sh || exit 1
base=${ZIVO_BUILD_BASE:-build}
cmake --preset win32 -B "$base/win32" >/dev/null || exit 1
cmake --build "$base/win32" --target Ostrel >/dev/null || exit 1
cmake --preset host -B "$base/host" >/dev/null || exit 1
cmake --build "$base/host" --target ostrel-pack >/dev/null || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/zivopack.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 tools/bench/bench_pack.py --pack "$top/$base/host/tools/ostrel-pack/ostrel-pack" \
  --launcher "$top/$base/win32/launcher/Ostrel.exe" --work "$work" "$@"
