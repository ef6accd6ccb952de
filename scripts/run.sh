#!/usr/bin/env bash
# Builds what is missing and starts Quelvar.exe under Wine: on the current X
# display when there is one, else on a virtual display. The program's own
# Wine prefix is kept in build/wine-run so settings and history survive
# between runs.
#
# On the virtual display it also shows a dictation, with what the Windows
# tests use: the engine page's stand-in (tests/windows/common/engine_stub.py,
# under the engine's own address) in Debian's chromium with a fake
# microphone. Quelvar starts, its engine becomes ready, notepad gets the
# focus, F8 starts a dictation and F8 ends it, and the text lands in notepad.
# Two screenshots: artifacts/run-dashboard.png (the dashboard, engine ready)
# and artifacts/run-notepad.png (notepad holding the text).
#   scripts/run.sh --plain [ARGS]   only start Quelvar (one screenshot after a
#                                   few seconds, artifacts/run-screenshot.png)
#   QUELVAR_RUN_SAMPLE_HISTORY=1    a run prefix without history gets a sample
#                                   one first (the README's pictures)
#   QUELVAR_RUN_SECONDS=N           stop by itself after N seconds
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
plain=0
if [ "${1:-}" = --plain ]; then plain=1; shift; fi
scripts/deps.sh
cmake --preset windows >/dev/null
targets=(Quelvar app)
[ "$plain" = 1 ] || targets+=(host_probe desktop_probe)
cmake --build --preset windows --target "${targets[@]}"
source tests/windows/wine_env.sh
virtual=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then virtual=1; fi
wine_start_display
trap wine_stop EXIT
wine_make_prefix "$ROOT/build/wine-run"
EXE="$ROOT/build/windows/out/Quelvar.exe"
mkdir -p "$ROOT/artifacts"

wait_or_stop() {   # until Ctrl+C or QUELVAR_RUN_SECONDS
  echo "run: press Ctrl+C to stop (or set QUELVAR_RUN_SECONDS to stop by itself)"
  if [ -n "${QUELVAR_RUN_SECONDS:-}" ]; then sleep "$QUELVAR_RUN_SECONDS"; else wait "$1"; fi
}

echo "run: starting $EXE on display $DISPLAY"
if [ "$virtual" = 0 ]; then
  wine "$EXE" "$@"
  exit 0
fi
if [ "$plain" = 1 ]; then
  wine "$EXE" "$@" &
  pid=$!
  sleep "${QUELVAR_SCREENSHOT_DELAY:-8}"
  shot="$ROOT/artifacts/run-screenshot.png"
  import -window root "$shot"
  echo "run: no X display was set, so Quelvar ran on a virtual one; its screenshot is $shot"
  wait_or_stop "$pid"
  exit 0
fi

# --- a dictation on the virtual display ---
set +e
export QUELVAR_WIN_BUILD="$ROOT/build/windows" QUELVAR_ARTIFACTS="$ROOT/artifacts/run"
rm -rf "$QUELVAR_ARTIFACTS" && mkdir -p "$QUELVAR_ARTIFACTS"
source tests/windows/common/dictation_lib.sh
TRANSCRIPT="Hello from Quelvar, typed where the cursor is."
PROBE_FILE="$ART/probe.txt"
app=""
trap 'lib_cleanup; wine_stop' EXIT
require_built "$EXE" "$HOST_PROBE" "$DESK_PROBE_DIR/desktop_probe.exe"
demo_failed() { echo "run: $1 (logs in $ART); Quelvar keeps running as it is"; wait_or_stop "$app"; exit 1; }

if [ "${QUELVAR_RUN_SAMPLE_HISTORY:-0}" = 1 ] && [ ! -f "$DB" ]; then
  mkdir -p "$(dirname "$DB")"
  python3 tests/windows/screens/seed_history.py "$DB" 400 100 13 >/dev/null && echo "run: a sample history in $DB"
fi
stub_start "$TRANSCRIPT" 1500 || demo_failed "the engine page's stand-in did not start"
notepad_start || demo_failed "notepad did not open"
rm -f "$PROBE_FILE"
(cd /tmp && QUELVAR_UI_PROBE="$(winpath "$PROBE_FILE")" exec wine "$EXE" "$@") >"$ART/quelvar.log" 2>&1 &
app=$!
wait_for 90 drawn sidebar.dashboard || demo_failed "Quelvar showed no window"
# The window opens larger than the virtual screen: fitted to it, at its corner.
win=$(xdotool search --onlyvisible --name '^Quelvar$' | head -1)
xdotool windowmove "$win" 0 0 windowsize "$win" 1280 800 2>/dev/null
wait_for 180 probe_is app.engine ready || demo_failed "the speech engine did not become ready"
wait_for 60 stub_saw installed || demo_failed "the engine page did not take its functions"
wait_for 60 probe_is app.hotkeys started || demo_failed "the hotkeys did not start"
xdotool mousemove 1270 5
settle
shot run-dashboard
cp "$ART/run-dashboard.png" "$ROOT/artifacts/run-dashboard.png"

# The user clicks into notepad, which comes to the front over Quelvar.
xdotool windowraise "$WID" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$WID")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
notepad_focus || demo_failed "notepad did not take the focus"
dictations=$(stub_count dictate)
tap F8 0.1
wait_for 30 bash -c "[ \"\$(curl -sk --max-time 5 https://127.0.0.1:$PORT/state | grep -o '\"dictate\"' | wc -l)\" -gt $dictations ]" ||
  demo_failed "F8 started no dictation"
sleep "$SPEAK_SECONDS"   # the user speaks
tap F8 0.1
notepad_holds() { [ "$(notepad_text)" = "text=[$TRANSCRIPT]" ]; }
wait_for 60 notepad_holds || demo_failed "the text did not reach notepad (it holds [$(notepad_text)])"
wait_for 10 hud_hidden
shot run-notepad
cp "$ART/run-notepad.png" "$ROOT/artifacts/run-notepad.png"
echo "run: dictated into notepad under Wine on a virtual display; screenshots:"
echo "run:   $ROOT/artifacts/run-dashboard.png (the dashboard, engine ready)"
echo "run:   $ROOT/artifacts/run-notepad.png (notepad holding the text)"
wait_or_stop "$app"
