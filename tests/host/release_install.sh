#!/usr/bin/env bash
# The release as a management tool meets it: the signed, stripped package that
# scripts/release.sh made runs silently from a download folder in the tests' Wine
# prefix, its 32-bit programs under WOW64, exit codes read whole through a batch
# file. Over an older edition of the streamer (3.3, installed by msiexec):
#   Package.exe /S                  package mode, the major upgrade to 3.4.6
#   Package.exe Vetrago.exe /S      command mode, over the same release
#   <name>-VZ7K2M9Q4T1Ceu.exe /S    a deployment code in the file name, stored
# Runs inside scripts/test.sh's Wine set-up (WINEPREFIX, display, servers).
# Usage: release_install.sh REASON_FILE PRODUCTS_DIR PACKAGE
#   REASON_FILE   why 32-bit programs cannot run here (empty: they can); the test
#                 then reports itself skipped (exit 77)
#   PRODUCTS_DIR  the stand-in products (streamer-3.3.msi)
#   PACKAGE       the release's package
set -uo pipefail
reason=$(cat "$1" 2>/dev/null)
if [ -n "$reason" ]; then
  echo "skipped: the shipped 32-bit programs cannot run here: $reason"
  exit 77
fi
products=$2 package=$3
WINE64=/usr/lib/wine/wine64
[ -f "$package" ] || { echo "no release package at $package"; exit 1; }
[ -n "${WINEPREFIX:-}" ] || { echo "run inside scripts/test.sh (no Wine prefix set up)"; exit 1; }

old_code='{3D1F5A7C-9B2E-4C86-A4D0-7E6B8F2C1A95}'
new_code='{7C3E9B1A-D6F4-4A82-B5C8-0E2D7A9F3C61}'
server='HKLM\Software\Wow6432Node\Vantelo Inc.\Vantelo Remote Server'
folder=zivo-release-$$
downloads="$WINEPREFIX/drive_c/users/Public/Downloads/$folder"
win_downloads="C:\\users\\Public\\Downloads\\$folder"
failures=0

value() {  # value NAME: a value of the streamer's key (32-bit view), or "(none)"
  "$WINE64" reg query "$server" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v n="$1" '$1==n {$1="";$2=""; sub(/^ +/,""); print; f=1} END {if(!f) print "(none)"}'
}
remove_streamers() {
  for code in "$old_code" "$new_code"; do
    "$WINE64" msiexec /x "$code" /qn >/dev/null 2>&1
  done
}
run() {  # run NAME ARGS...: the package under NAME in the download folder; sets $code
  local name=$1
  shift
  cp "$package" "$downloads/$name"
  printf '@start "" /wait "%s\\%s" %s\r\n@echo exit code %%ERRORLEVEL%%\r\n' "$win_downloads" "$name" "$*" \
    >"$downloads/run.bat"
  local said
  said=$("$WINE64" cmd /c "$win_downloads\\run.bat" 2>/dev/null | tr -d '\r' | grep '^exit code ')
  code=${said#exit code }
  echo "$name $*: exit code ${code:-none}"
}
expect() {  # expect WHAT ACTUAL WANTED
  if [ "$2" != "$3" ]; then
    echo "FAILED: $1 is \"$2\", expected \"$3\""
    failures=$((failures + 1))
  fi
}

mkdir -p "$downloads"
trap 'remove_streamers; rm -rf "$downloads"' EXIT
remove_streamers
temp=$("$WINE64" cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')
"$WINE64" msiexec /i "Z:${products//\//\\}\\streamer-3.3.msi" /qn >/dev/null 2>&1
expect "the older edition's version" "$(value Version)" "3.3.0.0"
"$WINE64" reg add "$server" /v ServerName /d release-test-host /f >/dev/null 2>&1

run VanteloZivozaro-3.4.6.exe /S
expect "the package's exit code (/S over 3.3)" "$code" 0
expect "the version after the upgrade" "$(value Version)" "3.4.6.2"
expect "the setting kept across the upgrade" "$(value ServerName)" "release-test-host"

run VanteloZivozaro-3.4.6.exe Vetrago.exe /S
expect "the package's exit code (command mode)" "$code" 0
expect "the version after command mode" "$(value Version)" "3.4.6.2"

run VanteloZivozaro-3.4.6-VZ7K2M9Q4T1Ceu.exe /S
expect "the package's exit code (deployment code)" "$code" 0
expect "the stored deployment code" "$(value DCode)" "VZ7K2M9Q4T1CEU"
expect "the stored region" "$(value CloudRegion)" "EU"

log="$WINEPREFIX/drive_c/${temp#C:\\}"
log="${log//\\//}/unpack.log"
if [ -f "$log" ]; then
  echo "== launcher log (tail)"
  iconv -f UTF-16LE -t UTF-8 "$log" | tr -d '\r' | tail -n 12 | sed 's/^/  /'
fi
[ $failures -eq 0 ] && echo "the release installed, upgraded and stored its deployment code as a silent run should"
exit $((failures > 0))
