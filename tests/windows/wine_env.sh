# Sourced by the scripts that run Windows binaries under Wine.
#   wine_start_display   - use $DISPLAY, or start a virtual one (Xvfb)
#   wine_make_prefix DIR - a fresh 64-bit Wine prefix in DIR (about 10 s)
#   wine_stop            - stop what was started here
export WINEDEBUG="${WINEDEBUG:--all}"
# winemenubuilder off: shortcuts made by installers stay inside the prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
QUELVAR_XVFB_PID=""

wine_start_display() {   # $1 = "virtual" to force a virtual display
  if [ -n "${DISPLAY:-}" ] && [ "${1:-}" != virtual ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  # Xvfb picks a free display itself and writes its number to the fd, so two
  # runs on one machine never race for the same display.
  local fifo n
  fifo=$(mktemp -u /tmp/quelvar-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  QUELVAR_XVFB_PID=$!
  n=$(timeout 10 head -n1 "$fifo" || true)
  rm -f "$fifo"
  if [ -z "$n" ]; then echo "wine_env: Xvfb did not start" >&2; return 1; fi
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "wine_env: Xvfb did not start" >&2
  return 1
}

wine_make_prefix() {
  export WINEPREFIX="$1"
  export WINEARCH=win64
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    # Halve Direct3D overhead in tests; point web links at a stub.
    wine reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
    # A crashing program ends with winedbg's backtrace on its stderr (in the
    # suite's log) instead of waiting on Wine's crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
    wineserver -w
  fi
}

wine_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "$QUELVAR_XVFB_PID" ]; then kill "$QUELVAR_XVFB_PID" 2>/dev/null || true; fi
}
