#!/usr/bin/env bash
# Photographs the checker's four dialogs in English and German as the user sees
# them, each cropped to its window: docs/screenshots/dialog-<id>-<language>.png.
# The dialogs run in a Wine virtual desktop, which draws title bars and frames
# itself (Xvfb has no window manager to do it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/wine-env.sh

scripts/setup.sh
base=${ZIVO_BUILD_BASE:-build}
if [ ! -f "$base/win64/CMakeCache.txt" ]; then
  cmake --preset win64 -B "$base/win64" >/dev/null
fi
cmake --build "$base/win64" --target dialog_host >/dev/null

trap zivo_wine_stop EXIT
zivo_wine_start
# Wine's own Tahoma and Marlett (fonts-wine) stand in for the Windows dialog and
# caption-button fonts; Wine reads fonts from the prefix's font folder.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

host="$top/$base/win64/tests/checker/dialog_host.exe"
out="$top/docs/screenshots"
mkdir -p "$out"
desktop=zivoshots
report="$ZIVO_RUN_DIR/report.txt"
report_win="Z:${report//\//\\}"

# The host writes "window=left,top,right,bottom" (desktop coordinates) once its
# dialog is visible, closes the dialog by itself a while later and then adds
# "result=...".
report_value() {
  local name=$1 value
  for _ in $(seq 200); do
    if [ -f "$report" ]; then
      value=$(iconv -f UTF-16LE -t UTF-8 "$report" | tr -d '\r' | sed -n "s/^$name=//p")
      [ -n "$value" ] && { echo "$value"; return 0; }
    fi
    sleep 0.05
  done
  return 1
}

for language in en:C.UTF-8 de:de_DE.UTF-8; do
  for dialog in 102 118 121 109; do
    rm -f "$report"
    # The desktop's launcher lingers; the server's end at exit stops it.
    LC_ALL=${language#*:} "$WINE64" explorer "/desktop=$desktop,800x600" "$host" "$dialog" "$report_win" 3000 \
      >/dev/null 2>&1 &
    if ! rect=$(report_value window); then
      echo "screenshots: dialog $dialog did not appear" >&2
      exit 1
    fi
    IFS=, read -r left top_px right bottom <<<"$rect"
    sleep 0.7  # let it paint
    wid=$(xwininfo -name "$desktop - Wine desktop" | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    file="$out/dialog-$dialog-${language%%:*}.png"
    xwd -id "$wid" -silent | xwdtopnm 2>/dev/null \
      | pnmcut -left "$left" -top "$top_px" -width $((right - left)) -height $((bottom - top_px)) \
      | pnmtopng >"$file"
    report_value result >/dev/null || { echo "screenshots: dialog $dialog did not close" >&2; exit 1; }
    echo "screenshots: $file"
  done
done
