#!/usr/bin/env bash
# The README's main command as a user runs it: exit status 0 after a good demo,
# non-zero after one whose hand-over fails, and neither run leaves an Xvfb server,
# a wineserver, a Wine process or a prefix behind.
# Usage: main_command_test.sh SOURCE_DIR BUILD_BASE (relative to SOURCE_DIR)
set -u
top=$1
export ZIVO_BUILD_BASE=$2
failures=0

run_main() {  # run_main NAME EXPECT(zero|nonzero) [VAR=VALUE...]
  local name=$1 expect=$2
  shift 2
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/zivo-main-test.XXXXXX")
  env "$@" TMPDIR="$dir" "$top/scripts/main.sh" >"$dir.log" 2>&1
  local rc=$?
  echo "$name: exit status $rc"
  if { [ "$expect" = zero ] && [ $rc -ne 0 ]; } || { [ "$expect" = nonzero ] && [ $rc -eq 0 ]; }; then
    echo "$name: expected a $expect exit status; output:"; tail -n 30 "$dir.log"; failures=$((failures + 1))
  fi
  if [ -n "$(ls -A "$dir")" ]; then
    echo "$name: left behind in TMPDIR:"; ls -A "$dir"; failures=$((failures + 1))
  fi
  local left
  left=$(grep -l -s -F "$dir" /proc/[0-9]*/environ | sed 's|/proc/\([0-9]*\)/environ|\1|' | tr '\n' ' ')
  if [ -n "$left" ]; then
    echo "$name: processes left behind:"; ps -o pid,args -p $left; failures=$((failures + 1))
    kill $left 2>/dev/null
  fi
  rm -rf "$dir" "$dir.log"
}

run_main good-demo zero
# A deployment value that does not decipher: the demo must say it failed. The
# 64-bit build shows that as well as the shipped one, without a second emulated
# machine where this kernel runs no 32-bit code.
run_main failing-demo nonzero ZIVO_DEMO_DCODEHASH=@SO:bm90IGFuIGVudmVsb3Bl ZIVO_DEMO_PROGRAMS=win64
[ $failures -eq 0 ] && echo "main command: both runs ended as expected, nothing left behind"
exit $((failures > 0))
