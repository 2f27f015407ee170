#!/bin/sh
# build_msi.sh OUT.msi WXS KEYNAME wixl-defines...
# Runs in the folder that holds call_recorder.exe. wixl cannot express a key
# removed as a whole on uninstall; a Registry row named "-" does that.
set -e
out=$1 wxs=$2 key=$3
shift 3
wixl -a x86 "$@" -D "KeyName=$key" -o "$out.tmp" "$wxs"
msibuild "$out.tmp" -q "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Component_\`) VALUES ('ProductKeyRemoval', 2, 'Software\\Vantelo Inc.\\$key', '-', 'ProductKey')"
mv "$out.tmp" "$out"
