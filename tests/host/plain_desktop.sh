#!/bin/sh
# A fresh Wine prefix links the user's Desktop to the Unix home folder. Tests that
# create or delete desktop files need a plain folder of the throwaway prefix
# instead; this replaces each such link (the link only, never what it points to).
if [ -z "${WINEPREFIX:-}" ] || [ ! -d "$WINEPREFIX/drive_c/users" ]; then
  echo "WINEPREFIX does not name a Wine prefix; run the tests through scripts/test.sh" >&2
  exit 1
fi
for link in "$WINEPREFIX"/drive_c/users/*/Desktop; do
  if [ -L "$link" ]; then
    rm -f -- "$link" && mkdir -- "$link" || exit 1
  fi
done
exit 0
