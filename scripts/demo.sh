#!/usr/bin/env bash
# The bundle at work on a fresh Windows (a throwaway Wine prefix): an earlier
# release of the streamer is installed by its package, named with a deployment
# code; a user setting is made; this release's package prints the plan of its
# upgrade (changing nothing), then upgrades it. The installs run
# silently, as management tools run them: "Package.exe Vetrago.exe /S" (command
# mode) for the first, "Package.exe /S" (package mode) for this release.
# Needs the built trees (scripts/main.sh builds them, then calls this).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/wine-env.sh
base=${ZIVO_BUILD_BASE:-build}
tree=$base/win64   # the tools and the test programs (keepers) run from here
out=$base/demo
# The packages are built around the shipped 32-bit programs wherever this machine
# runs 32-bit code (under WOW64); elsewhere around the 64-bit build of the same sources.
if [ "${ZIVO_DEMO_PROGRAMS:-}" = win64 ]; then
  programs=$base/win64
  ran="the 64-bit test build of the same sources ($programs), as asked (ZIVO_DEMO_PROGRAMS=win64)"
elif ia32_reason=$(scripts/ia32-check.sh); then
  programs=$base/win32
  if [ -n "${ZIVO_VM:-}" ]; then
    # Started by scripts/ia32-vm.sh: the host's kernel runs no 32-bit code.
    ran="the shipped 32-bit build ($programs), under WOW64 in an emulated x86-64 machine (QEMU, ${ZIVO_VM_ACCEL:-tcg})"
  else
    ran="the shipped 32-bit build ($programs), under WOW64 on this machine's own kernel"
  fi
else
  programs=$base/win64
  ran="the 64-bit test build of the same sources ($programs): $ia32_reason"
fi
echo "== Programs: $ran"

# This release's package carries a deployment value, sealed for the build's seed.
demo_value=${ZIVO_DEMO_VALUE:-demo-proxy-secret}
seed=$(sed -n 's/^DCODE_SEED_HEX:STRING=//p' "$tree/CMakeCache.txt")
export ZIVO_DEMO_DCODEHASH=${ZIVO_DEMO_DCODEHASH:-$(printf '%s' "$demo_value" | "$base/host/tools/dcode/dcode" seal --seed "$seed")}
scripts/demo-packages.sh "$programs" "$out"
first=$(ls "$out"/VanteloZivozaro-3.3-*.exe)
second="$out/VanteloZivozaro-3.4.6.exe"

trap zivo_wine_stop EXIT
ZIVO_RPCSS_KEEPER="$top/$tree/tests/rpcss_keeper.exe" zivo_wine_start

server='HKLM\Software\Vantelo Inc.\Vantelo Remote Server'
value() {  # value KEY NAME: the data of one value in the 32-bit view, or "(none)"
  "$WINE64" reg query "$1" /v "$2" /reg:32 2>/dev/null | awk -v n="$2" '$1==n {$1="";$2=""; sub(/^ +/,""); sub(/\r$/,""); print; f=1} END {if(!f) print "(none)"}'
}
# Wine's reg tool may write the 64-bit view with /reg:32; the 32-bit view is here.
server32='HKLM\Software\Wow6432Node\Vantelo Inc.\Vantelo Remote Server'
temp=$(ls -d "$WINEPREFIX"/drive_c/users/*/Temp | head -n1)
run_package() {  # run_package FILE ARGS...: silent, from a download folder; prints the exit code
  local downloads="$WINEPREFIX/drive_c/users/Public/Downloads"
  local name
  name=$(basename "$1")
  shift
  mkdir -p "$downloads"
  cp "$out/$name" "$downloads/"
  # Wine's own exit status keeps 8 bits: a batch file reads the whole code.
  printf '@start "" /wait "C:\\users\\Public\\Downloads\\%s" %s\r\n@echo exit code %%ERRORLEVEL%%\r\n' \
    "$name" "$*" > "$downloads/run-package.bat"
  local start=$(date +%s.%N)
  local said
  said=$("$WINE64" cmd /c 'C:\users\Public\Downloads\run-package.bat' 2>/dev/null | tr -d '\r')
  printf '  %s %s ran in %.1f s, %s\n' "$name" "$*" "$(echo "$(date +%s.%N) - $start" | bc)" "$said"
  last_exit=${said#exit code }
}
flow_of_last_run() {
  iconv -f UTF-16LE -t UTF-8 "$temp/Vetra.log" | tr -d '\r' | sed 's/^.*[0-9][0-9]:[0-9][0-9]:[0-9][0-9]  //; s/  Err:[0-9-]*$//' |
    awk '/^update status:/ {s=$0} /^Do[A-Za-z]+$/ {f=$0} END {print f " (" s ")"}'
}

echo "== 1. Earlier release, package named with a deployment code"
run_package "$first" Vetrago.exe /S
echo "  flow: $(flow_of_last_run)"
echo "  installed version: $(value "$server32" Version)"
echo "  deployment code: DCode=$(value "$server32" DCode) CloudRegion=$(value "$server32" CloudRegion)" \
     "Confirm_d=$(value "$server32" Confirm_d) CTVSMode=$(value "$server32" CTVSMode) CTVSLogin=$(value "$server32" CTVSLogin)"
"$WINE64" reg add "$server32" /v ServerName /d "demo-host" /f >/dev/null 2>&1
echo "  a user names the server: ServerName=$(value "$server32" ServerName)"
: > "$temp/Vetra.log"

echo "== 2. This release's plan: what its run would do here, with nothing changed"
rm -f "$temp/Vetra.plan.json"
run_package "$second" Vetrago.exe /S /Plan
plan_exit=$last_exit
sed 's/^/    /' "$temp/Vetra.plan.json" 2>/dev/null || echo "    (no plan written)"
echo "  installed version still: $(value "$server32" Version)"
plan_text=$(cat "$temp/Vetra.plan.json" 2>/dev/null || true)
: > "$temp/Vetra.log"

echo "== 3. This release over it"
run_package "$second" /S
echo "  flow: $(flow_of_last_run)"
echo "  installed version: $(value "$server32" Version), product code $(value "$server32" PRODUCTID)"
echo "  setting kept across the old product's removal: ServerName=$(value "$server32" ServerName)"
echo "  deployment code kept: DCode=$(value "$server32" DCode)"
echo "  protected deployment value: CloudProxyPassword $( [ "$(value "$server32" CloudProxyPassword)" = "(none)" ] && echo absent || echo present), DCodeHash $(value "$server32" DCodeHash)"

read_back=$("$WINE64" "$tree/tools/dcode/dcode.exe" read-protected 2>/dev/null | tr -d '\r' || true)
echo "  dcode read-protected gives the sealed value back: $([ "$read_back" = "$demo_value" ] && echo yes || echo NO)"

# The demo fails (exit code 1) when the upgrade did not do what it shows.
problems=()
[ "$(value "$server32" Version)" = "3.4.6.2" ] || problems+=("the release is not installed")
[ "$(value "$server32" ServerName)" = "demo-host" ] || problems+=("the setting was not kept")
[ "$read_back" = "$demo_value" ] || problems+=("the deployment value was not handed over")
[ "$plan_exit" = "0" ] || problems+=("the plan's exit code was $plan_exit")
case "$plan_text" in
  '') problems+=("no plan was written") ;;
  *"$demo_value"*|*"$ZIVO_DEMO_DCODEHASH"*) problems+=("the plan shows the deployment value") ;;
esac
[ "$last_exit" = "0" ] || problems+=("the package ended with exit code $last_exit")

echo "== Check log (tail), $temp/Vetra.log"
iconv -f UTF-16LE -t UTF-8 "$temp/Vetra.log" | tr -d '\r' | tail -n 14 | sed 's/^/  /'
echo "== Launcher log (tail), $temp/unpack.log"
iconv -f UTF-16LE -t UTF-8 "$temp/unpack.log" | tr -d '\r' | tail -n 8 | sed 's/^/  /'
if [ ${#problems[@]} -gt 0 ]; then
  printf 'demo FAILED: %s\n' "${problems[@]}" >&2
  exit 1
fi
echo "demo: all steps did what they show, with $ran"
