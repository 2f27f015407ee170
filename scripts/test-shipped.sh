#!/usr/bin/env bash
# Runs the tests of the shipped 32-bit programs (ctest label "shipped") on a machine
# whose kernel runs 32-bit code, in one fresh prefix of their own: scripts/test.sh
# calls it inside the emulated machine (scripts/ia32-vm.sh) where the host's kernel
# refuses 32-bit code. The trees must be built (scripts/test.sh builds them).
# Usage: scripts/test-shipped.sh [CTEST-ARGUMENTS...]
#   ZIVO_SHIPPED=ci   only the selection in tests/shipped-ci.txt (see there)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/wine-env.sh
base=${ZIVO_BUILD_BASE:-build}

# The tests ask this file whether 32-bit programs run here: this machine is asked
# now, not the one that configured the tree.
reason=$(scripts/ia32-check.sh)
printf '%s' "$reason" >"$base/win64/ia32_unavailable.txt"
if [ -n "$reason" ]; then
  echo "test-shipped: $reason" >&2
  exit 1
fi

selection=()
if [ "${ZIVO_SHIPPED:-all}" = ci ]; then
  # One regular expression of the names listed (comments and blank lines aside).
  selection=(-R "$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' tests/shipped-ci.txt | paste -sd'|')")
fi

trap zivo_wine_stop EXIT
start=$SECONDS
# The desktop process stays for the whole run, as a logged-on user's shell keeps
# it: tests look for it, and a desktop started anew may wait 10 s for Wine's RPC
# service (under emulation longer than a message box is waited for).
ZIVO_RPCSS_KEEPER="$top/$base/win64/tests/rpcss_keeper.exe" \
  ZIVO_DESKTOP_KEEPER="$top/$base/win64/tests/desktop_keeper.exe" zivo_wine_start || exit 1
echo "test-shipped: prefix ready in $((SECONDS - start)) s"
# The release package comes from the host's run of release_reproducible (its
# fixture set-up is not run again here: building it twice under emulation would
# take an hour).
ctest --test-dir "$base/win64" --output-on-failure --repeat until-pass:2 -j"$(nproc)" \
  -L shipped -FS release "${selection[@]}" "$@"
