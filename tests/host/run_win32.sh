#!/usr/bin/env bash
# Runs a test program of the shipped 32-bit build as a 32-bit program under WOW64
# (Wine's 32-bit loader, in the run's 64-bit prefix), or, where this machine runs
# no 32-bit programs, reports the test skipped with the reason found when the
# build was configured. Arguments: reason file, skip exit code, program, its arguments.
reason_file=$1 skip_code=$2
shift 2
reason=$(cat "$reason_file" 2>/dev/null)
if [ -n "$reason" ]; then
  echo "skipped: the shipped 32-bit programs cannot run here: $reason"
  exit "$skip_code"
fi
exec /usr/lib/wine/wine "$@"
