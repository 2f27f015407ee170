#!/usr/bin/env bash
# Builds the demo packages from a built tree: the launcher with the delivered
# payload (setup.msi, run.bat, setup.ini, Vetrago.exe, uninst.iss, in that order).
# Usage: scripts/demo-packages.sh BUILD_TREE OUT_DIR   (BUILD_TREE: build/win64,
# whose programs run here; the shipped build/win32 programs pack the same way.)
# Writes OUT_DIR/VanteloZivozaro-3.3-<code>.exe (an earlier release line, named with
# a deployment code) and OUT_DIR/VanteloZivozaro-3.4.6.exe (this release).
set -euo pipefail
usage="usage: scripts/demo-packages.sh BUILD_TREE OUT_DIR   (e.g. build/win64 build/demo)"
case ${1:-} in -h|--help) echo "$usage"; exit 0 ;; esac
if [ $# -ne 2 ]; then
  echo "$usage" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
tree=$1 out=$2
base=${ZIVO_BUILD_BASE:-build}
case $base in /*) ;; *) base="$top/$base" ;; esac
pack="$base/host/tools/ostrel-pack/ostrel-pack"
products="$tree/tests/products"
fixtures="$top/tests/checker/fixtures"
deployment_code=${ZIVO_DEMO_DCODE:-VZ7K2M9Q4T1Ceu}

# What the packages are made of, before anything is written.
for f in "$pack" "$tree/launcher/Ostrel.exe" "$tree/checker/Vetrago.exe" "$products/streamer-3.3.msi" \
         "$products/streamer-3.4.6.msi"; do
  if [ ! -f "$f" ]; then
    echo "demo-packages: $f: missing (build the host tree and $tree first)" >&2
    exit 1
  fi
done

stage() {  # stage DIR MSI INI_TEXT
  local dir=$1
  rm -rf "$dir" && mkdir -p "$dir"
  cp "$2" "$dir/setup.msi"
  # The delivered script, no line end: the checker with the launcher's silent
  # switch, if one was given; cmd.exe ends with the checker's exit code.
  printf 'Vetrago.exe %%*' > "$dir/run.bat"
  printf '%s' "$3" > "$dir/setup.ini"
  cp "$tree/checker/Vetrago.exe" "$dir/Vetrago.exe"
  cp "$fixtures/uninst.iss" "$dir/uninst.iss"
}

build() {  # build DIR OUT
  "$pack" build --launcher "$tree/launcher/Ostrel.exe" --out "$2" \
    "$1/setup.msi" "$1/run.bat" "$1/setup.ini" "$1/Vetrago.exe" "$1/uninst.iss" >/dev/null
}

mkdir -p "$out"
shipped_ini=$(cat "$fixtures/setup.ini")
# The earlier line carries its own product code.
old_ini=${shipped_ini//"PRODUCTID={7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}"/"PRODUCTID={3D1F5A7C-9B2E-4C86-A4D0-7E6B8F2C1A95}"}
stage "$out/stage-3.3" "$products/streamer-3.3.msi" "$old_ini"
build "$out/stage-3.3" "$out/VanteloZivozaro-3.3-$deployment_code.exe"
# ZIVO_DEMO_DCODEHASH, when set, is the [REGISTRY] DCodeHash text of this release.
new_ini=$shipped_ini
if [ -n "${ZIVO_DEMO_DCODEHASH:-}" ]; then
  new_ini=${new_ini//"[REGISTRY]"/"[REGISTRY]"$'\n'"DCodeHash=$ZIVO_DEMO_DCODEHASH"}
fi
stage "$out/stage-3.4.6" "$products/streamer-3.4.6.msi" "$new_ini"
build "$out/stage-3.4.6" "$out/VanteloZivozaro-3.4.6.exe"
