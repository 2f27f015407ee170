#!/usr/bin/env bash
# Sets the machine up, builds the three presets and runs every test: the 64-bit
# build under wine64 in a throwaway prefix, with a persistent wineserver and Xvfb,
# and the shipped 32-bit programs (ctest label "shipped") under WOW64: in the same
# run where this kernel runs 32-bit code, otherwise in an emulated x86-64 machine
# (scripts/ia32-vm.sh) with a prefix of its own. Arguments go to ctest (both runs).
#   ZIVO_SHIPPED=ci   in the emulated machine, only the selection of
#                     tests/shipped-ci.txt (what CI runs on 2 cores)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. scripts/wine-env.sh
. scripts/shipped-runs.sh

scripts/setup.sh || exit 1
zivo_shipped_mode
echo "test: shipped 32-bit programs: $ZIVO_SHIPPED_MODE${ZIVO_SHIPPED_WHY:+ ($ZIVO_SHIPPED_WHY)}"
# ZIVO_BUILD_BASE lets several work trees of one checkout build side by side.
base=${ZIVO_BUILD_BASE:-build}
cmake --preset win32 -B "$base/win32" >/dev/null || exit 1
cmake --build "$base/win32" || exit 1
# The package builder also runs natively on build servers; its tests run in the same ctest run.
cmake --preset host -B "$base/host" >/dev/null || exit 1
cmake --build "$base/host" || exit 1
cmake --preset win64 -B "$base/win64" -DZIVO_WIN32_TREE="$top/$base/win32" \
  -DZIVO_HOST_TREE="$top/$base/host" -DZIVO_SHIPPED_TIME_FACTOR="$ZIVO_TIME_FACTOR" >/dev/null || exit 1
cmake --build "$base/win64" || exit 1

here_args=()
[ "$ZIVO_SHIPPED_MODE" = emulated ] && here_args=(-LE shipped)
shipped_asked=$(mktemp)
(
  trap zivo_wine_stop EXIT
  # The desktop process stays for the whole run, as a logged-on user's shell keeps
  # it: tests look for it, and one started anew may wait 10 s for Wine's RPC service.
  ZIVO_RPCSS_KEEPER="$top/$base/win64/tests/rpcss_keeper.exe" \
    ZIVO_DESKTOP_KEEPER="$top/$base/win64/tests/desktop_keeper.exe" zivo_wine_start || exit 1
  # Listing runs the test programs' discovery, which needs the prefix: asked here
  # whether the arguments leave any test of the shipped programs.
  ctest --test-dir "$base/win64" -N -L shipped "$@" | grep -cE '^ +Test +#' >"$shipped_asked"
  # A failed test runs once more before it counts: under load Wine now and then fails
  # to start a process (the test then sees a step that never ran); a real fault fails
  # both times, and both outputs are shown.
  ctest --test-dir "$base/win64" --output-on-failure --repeat until-pass:2 -j"$(nproc)" "${here_args[@]}" "$@"
)
here_rc=$?
[ "$ZIVO_SHIPPED_MODE" = emulated ] || exit $here_rc

# The shipped programs' tests in the emulated machine, unless the arguments leave
# none of them.
asked=$(cat "$shipped_asked")
rm -f "$shipped_asked"
if [ "${asked:-0}" -eq 0 ]; then
  echo "test: no test of the shipped programs among those asked for"
  exit $here_rc
fi
echo "test: the shipped 32-bit programs' tests, in the emulated x86-64 machine"
start=$SECONDS
ZIVO_TIME_FACTOR=$ZIVO_TIME_FACTOR scripts/ia32-vm.sh run -- scripts/test-shipped.sh "$@"
vm_rc=$?
echo "test: emulated machine ended after $((SECONDS - start)) s with $vm_rc; the tests here ended with $here_rc"
[ $here_rc -eq 0 ] && [ $vm_rc -eq 0 ]
