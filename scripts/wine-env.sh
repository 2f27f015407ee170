# Sourced by the scripts that run Windows programs: a throwaway Wine prefix, a
# persistent wineserver and an Xvfb display, all stopped by their ids on exit.
# Call zivo_wine_start; zivo_wine_stop runs from the EXIT trap.

WINE64=/usr/lib/wine/wine64
WINESERVER64=/usr/lib/wine/wineserver64

zivo_wine_start() {
  ZIVO_RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zivo-run.XXXXXX")
  export WINEPREFIX="$ZIVO_RUN_DIR/prefix" WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko download prompts while the prefix is made.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  # Wine keeps its server's socket folder in TMPDIR: inside the run folder it goes
  # with it.
  export TMPDIR="$ZIVO_RUN_DIR/tmp"
  mkdir -p "$TMPDIR"

  # Xvfb picks a free display and reports it on the given descriptor.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$ZIVO_RUN_DIR/display" \
    >"$ZIVO_RUN_DIR/xvfb.log" 2>&1 &
  ZIVO_XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$ZIVO_RUN_DIR/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$ZIVO_RUN_DIR/display" ]; then
    echo "Xvfb did not start (see $ZIVO_RUN_DIR/xvfb.log)" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$ZIVO_RUN_DIR/display")"

  # A persistent server: each Windows process then starts in well under a second.
  "$WINESERVER64" -f -p >"$ZIVO_RUN_DIR/wineserver.log" 2>&1 &
  ZIVO_WINESERVER_PID=$!
  "$WINE64" wineboot -i >"$ZIVO_RUN_DIR/wineboot.log" 2>&1
  # Xvfb has no window manager: unmanaged windows spare Wine a 2 s wait for one
  # whenever a window closes.
  "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # The desktop process (explorer.exe) stands for the logged-on user's shell.
  "$WINE64" cmd /c exit >/dev/null 2>&1
  # Wine's RPC service, which msiexec needs, must not end between installs (see
  # tests/support/rpcss_keeper.cpp). Optional: only runs that install need it.
  if [ -n "${ZIVO_RPCSS_KEEPER:-}" ] && [ -f "$ZIVO_RPCSS_KEEPER" ]; then
    "$WINE64" "$ZIVO_RPCSS_KEEPER" </dev/null >/dev/null 2>&1 &
  fi
}

zivo_wine_stop() {
  # Runs from an EXIT trap, often under set -e: nothing here may end the clean-up
  # early (a server that already ended makes kill fail), and the script keeps the
  # exit status it was leaving with.
  local status=$?
  set +e
  if [ -n "${ZIVO_WINESERVER_PID:-}" ]; then
    # Ends the prefix's Windows processes (services, desktop) with their server.
    "$WINESERVER64" -k >/dev/null 2>&1
    kill "$ZIVO_WINESERVER_PID" 2>/dev/null
  fi
  if [ -n "${ZIVO_XVFB_PID:-}" ]; then
    kill "$ZIVO_XVFB_PID" 2>/dev/null
  fi
  wait 2>/dev/null
  if [ -n "${ZIVO_RUN_DIR:-}" ]; then
    rm -rf "$ZIVO_RUN_DIR"
  fi
  ZIVO_WINESERVER_PID= ZIVO_XVFB_PID= ZIVO_RUN_DIR=
  return $status
}
