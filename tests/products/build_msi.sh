#!/bin/sh
# build_msi.sh OUT.msi WXS KEYNAME wixl-defines...
# Runs in the folder that holds call_recorder.exe. wixl cannot express a key
# removed as a whole on uninstall; a Registry row named "-" does that.
# With SOURCE_DATE_EPOCH set (a release build), the same inputs give the same
# bytes: wixl runs at that moment (faketime), which its summary times record, the
# files it packs carry it as their time, and the package code, random by default,
# is derived from the package's content.
set -e
out=$1 wxs=$2 key=$3
shift 3
at() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    # -f with an absolute time stops the clock there: without it the clock starts
    # at that moment and runs, and a wixl that takes more than the rest of the
    # second (a loaded machine) records the next one.
    TZ=UTC faketime -f "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')" "$@"
  else
    "$@"
  fi
}
here=$(pwd)
files=.
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  # The cabinet records each file's modification time.
  files=$(mktemp -d "${TMPDIR:-/tmp}/zivo-msi.XXXXXX")
  trap 'rm -rf "$files"' EXIT
  cp call_recorder.exe "$files/"
  touch -d "@$SOURCE_DATE_EPOCH" "$files/call_recorder.exe"
fi
(cd "$files" && at wixl -a x86 "$@" -D "KeyName=$key" -o "$here/$out.tmp" "$wxs")
msibuild "$out.tmp" -q "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Component_\`) VALUES ('ProductKeyRemoval', 2, 'Software\\Vantelo Inc.\\$key', '-', 'ProductKey')"
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  field() { msiinfo suminfo "$out.tmp" | sed -n "s/^$1: //p"; }
  subject=$(field Subject) author=$(field Author) template=$(field Template)
  msibuild "$out.tmp" -s "$subject" "$author" "$template" "{00000000-0000-0000-0000-000000000000}"
  h=$(sha256sum "$out.tmp" | cut -c1-32 | tr a-f A-F)
  code=$(echo "$h" | sed 's/^\(.\{8\}\)\(.\{4\}\)\(.\{4\}\)\(.\{4\}\)\(.\{12\}\)$/{\1-\2-\3-\4-\5}/')
  msibuild "$out.tmp" -s "$subject" "$author" "$template" "$code"
fi
mv "$out.tmp" "$out"
