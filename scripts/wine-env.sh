# Sourced by the scripts that run Windows programs: a throwaway Wine prefix, a
# persistent wineserver and an Xvfb display, all stopped by their ids on exit.
# Call zivo_wine_start; zivo_wine_stop runs from the EXIT trap. Keepers, Windows
# programs that run until the server ends, are started when their variables name
# them: ZIVO_RPCSS_KEEPER (tests/support/rpcss_keeper.cpp) and ZIVO_DESKTOP_KEEPER
# (tests/support/desktop_keeper.cpp).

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
  # Plain wineboot: the fresh prefix is initialised once, by the first program.
  # "wineboot -i" initialised it a second time, with a second service manager
  # beside the first, and starting the RPC service then failed.
  "$WINE64" wineboot >"$ZIVO_RUN_DIR/wineboot.log" 2>&1
  # Xvfb has no window manager: unmanaged windows spare Wine a 2 s wait for one
  # whenever a window closes.
  "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # A crash must end the program, as on a machine without a debugger: no "Program
  # Error" dialog waiting under the display, no debugger started.
  "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # 32-bit programs read the debugger from the 32-bit view.
  local aedebug
  for aedebug in 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
                 'HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug'; do
    "$WINE64" reg add "$aedebug" /v Debugger /d '' /f >/dev/null 2>&1
  done
  # Starts the desktop process (explorer.exe); Wine ends it again one second after
  # the last program that used it unless a desktop keeper holds it.
  "$WINE64" cmd /c exit >/dev/null 2>&1
  # Wine's RPC service, which msiexec needs, must not end between installs (see
  # tests/support/rpcss_keeper.cpp). Optional: only runs that install need it.
  if [ -n "${ZIVO_RPCSS_KEEPER:-}" ]; then
    zivo_keep "$ZIVO_RPCSS_KEEPER" || return 1
  fi
  # The desktop process kept for the whole run, as a logged-on user's shell keeps
  # it (tests/support/desktop_keeper.cpp). Optional: the benchmarks use it.
  if [ -n "${ZIVO_DESKTOP_KEEPER:-}" ]; then
    zivo_keep "$ZIVO_DESKTOP_KEEPER" || return 1
  fi
}

# zivo_keep PROGRAM: starts a keeper and waits until it is in place, which it says
# by creating the file named on its command line. One that ended (or hung) without
# saying so is started again: Wine's services may still be starting.
zivo_keep() {
  local program=$1 name ready pid attempt
  if [ ! -f "$program" ]; then
    echo "wine-env: $program is missing; build it first" >&2
    return 1
  fi
  name=$(basename "$program" .exe)
  ready="$ZIVO_RUN_DIR/$name.ready"
  for attempt in 1 2 3; do
    rm -f "$ready"
    "$WINE64" "$program" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 300); do
      [ -e "$ready" ] && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -e "$ready" ] && return 0
    kill "$pid" 2>/dev/null
    echo "wine-env: $name did not start (attempt $attempt)" >&2
  done
  return 1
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
    # A Windows process that was still starting when its server went (a service
    # host, say) never learns of it and would stay: whatever still names this
    # run's prefix in its environment is ended too.
    local environ pid
    for environ in /proc/[0-9]*/environ; do
      pid=${environ#/proc/}
      pid=${pid%/environ}
      [ "$pid" = "$$" ] && continue
      if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$ZIVO_RUN_DIR/prefix"; then
        kill -9 "$pid" 2>/dev/null
      fi
    done
    rm -rf "$ZIVO_RUN_DIR"
  fi
  ZIVO_WINESERVER_PID= ZIVO_XVFB_PID= ZIVO_RUN_DIR=
  return $status
}
