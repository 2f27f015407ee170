#!/usr/bin/env bash
# What the checker adds to an install: a silent new install of the release's MSI
#   bare     msiexec /i setup.msi /qn            in the unpacked folder
#   checker  Vetrago.exe /S                       in the same folder (with its /l*v log)
#   package  VanteloZivozaro-3.4.6.exe Vetrago.exe /S   the whole package, command mode
# run paired (each round runs all three, in turn, on a clean machine state), in a
# throwaway prefix: with the 64-bit test build, and with the shipped 32-bit build
# under WOW64 where this machine runs 32-bit code. Prints min and median wall-clock
# seconds of each.
# Usage: scripts/bench-install.sh [ROUNDS]   (default 7; needs the built trees)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/wine-env.sh
. scripts/shipped-runs.sh
rounds=${1:-7}
tree=build/win64   # the keepers
# Both builds are measured in one machine: where this kernel runs no 32-bit code,
# both in the emulated one. Its packages then stay inside: the checker ended with
# exit code 5 in a folder shared with the host.
zivo_bench_machine "the ratios" scripts/bench-install.sh "$@"
builds=("build/win64|$WINE64|the 64-bit test build")
if ia32_reason=$(scripts/ia32-check.sh); then
  builds+=("build/win32|/usr/lib/wine/wine|the shipped 32-bit build, under WOW64")
fi
trap zivo_wine_stop EXIT
# The RPC service and the desktop process kept for the whole run, as Windows keeps
# them for a logged-on user (see scripts/bench-unpack.sh).
ZIVO_RPCSS_KEEPER="$top/$tree/tests/rpcss_keeper.exe" \
  ZIVO_DESKTOP_KEEPER="$top/$tree/tests/desktop_keeper.exe" zivo_wine_start

code='{7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}'
remove() { "$WINE64" msiexec /x "$code" /qn >/dev/null 2>&1 || true; }
installed() { "$WINE64" reg query "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$code" >/dev/null 2>&1; }
timed() {  # timed NAME COMMAND...: appends seconds to $out/NAME.times
  local name=$1; shift
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  installed || { echo "bench: $name did not install" >&2; exit 1; }
  echo "$end - $start" | bc >> "$out/$name.times"
  remove
}

measure() {  # measure TREE LOADER: the three, paired, with the programs of TREE
  local programs=$1 loader=$2
  out="$top/build/bench-install/${programs##*/}"
  scripts/demo-packages.sh "$programs" "$out"
  local folder="$out/stage-3.4.6" package="$out/VanteloZivozaro-3.4.6.exe"
  rm -f "$out"/*.times
  remove
  # One untimed round first: the first start of each program fills Wine's caches.
  (cd "$folder" && "$loader" Vetrago.exe /S >/dev/null 2>&1); remove
  for _ in $(seq "$rounds"); do
    (cd "$folder" && timed bare "$WINE64" msiexec /norestart /i setup.msi /qn)
    (cd "$folder" && timed checker "$loader" Vetrago.exe /S)
    timed package "$loader" "$package" Vetrago.exe /S
  done
  python3 - "$out" "$rounds" <<'PY'
import statistics, sys
out, rounds = sys.argv[1], sys.argv[2]
t = {n: sorted(float(x) for x in open(f"{out}/{n}.times")) for n in ("bare", "checker", "package")}
print(f"silent new install, {rounds} paired rounds, seconds (min / median / max)")
for n, v in t.items():
    print(f"  {n:8s} {v[0]:6.3f} / {statistics.median(v):6.3f} / {v[-1]:6.3f}")
b = statistics.median(t["bare"])
for n in ("checker", "package"):
    print(f"  {n} adds {statistics.median(t[n]) - b:+.3f} s to bare msiexec (medians; target +1 s)")
with open(f"{out}/medians", "w") as f:
    f.write(" ".join(f"{statistics.median(t[n]):.4f}" for n in ("bare", "checker", "package")) + "\n")
PY
}

for build in "${builds[@]}"; do
  IFS='|' read -r programs loader label <<<"$build"
  echo "== $label"
  measure "$programs" "$loader"
done
if [ -z "$ia32_reason" ]; then
  read -r _ c64 p64 <build/bench-install/win64/medians
  read -r _ c32 p32 <build/bench-install/win32/medians
  echo "== shipped 32-bit against 64-bit build, same machine (median times): checker $(echo "scale=2; $c32 / $c64" | bc)x, package $(echo "scale=2; $p32 / $p64" | bc)x"
else
  echo "== the shipped 32-bit build: not measured, $ia32_reason"
fi
