#!/usr/bin/env bash
# The emulated x86-64 machine as scripts/test.sh and the main command use it: the
# command's output and exit code come back, it runs 32-bit Wine code, the checkout
# is at its path with writes thrown away except in a shared folder, a time-out ends
# the machine with 124, and nothing is left running or in TMPDIR.
# Usage: ia32_vm_test.sh SOURCE_DIR BUILD_DIR   (exit 77 where the machine is not
# prepared; the host-side files of the test go below BUILD_DIR)
set -u
top=$1 build=$2
vm=$top/scripts/ia32-vm.sh
if ! why=$("$vm" check); then
  echo "skipped: $why"
  exit 77
fi
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# The machine's own temporary folder, given to it alone: what names it afterwards
# was left behind.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ia32-vm-test.XXXXXX")
shared=$(mktemp -d "$build/ia32-vm-test.XXXXXX")
trap 'rm -rf "$tmp" "$shared"' EXIT
stray="$build/ia32-vm-test-stray.$$"

out=$(TMPDIR=$tmp "$vm" run --share "$shared" -- bash -c '
  echo "said from inside"
  /usr/lib/wine/wine --version >/dev/null 2>&1 && echo "32-bit Wine runs"
  touch "$1" && echo "checkout writable inside"
  echo kept >"$2/file"
  exit 7' _ "$stray" "$shared" 2>&1)
rc=$?
[ $rc -eq 7 ] || fail "exit code $rc, not the command's 7"
for line in "said from inside" "32-bit Wine runs" "checkout writable inside"; do
  grep -qxF "$line" <<<"$out" || fail "no \"$line\" in the output: $out"
done
[ ! -e "$stray" ] || fail "a write into the checkout reached the host"
[ "$(cat "$shared/file" 2>/dev/null)" = kept ] || fail "the shared folder did not keep the command's file"

start=$SECONDS
TMPDIR=$tmp "$vm" run --timeout 20 -- sleep 600 >/dev/null 2>&1
rc=$?
[ $rc -eq 124 ] || fail "a time-out gave $rc, not 124"
[ $((SECONDS - start)) -lt 120 ] || fail "the time-out took $((SECONDS - start)) s"

TMPDIR=$tmp "$vm" run -- /nonexistent/program >/dev/null 2>&1
rc=$?
[ $rc -eq 127 ] || fail "a missing program gave $rc, not the shell's 127"

left=$(grep -l -s -F "$tmp" /proc/[0-9]*/environ | sed 's|/proc/\([0-9]*\)/.*|\1|' | tr '\n' ' ')
[ -z "$left" ] || { fail "processes left behind: $left"; ps -o pid,args -p $left; }
[ -z "$(ls -A "$tmp")" ] || fail "left in TMPDIR: $(ls -A "$tmp")"
[ $failures -eq 0 ] && echo "ia32-vm: exit codes, output, shares, time-out and clean-up as expected"
exit $((failures > 0))
