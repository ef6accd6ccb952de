# Sourced by the suites that dictate into notepad under Wine: Quelvar.exe with
# the DevTools backend on Debian's chromium and HTTPS stand-ins of the engine
# pages (engine_stub.py), reached under the engines' own addresses.
# Needs QUELVAR_WIN_BUILD, QUELVAR_ARTIFACTS and WINEPREFIX (tests/windows/run.sh).
COMMON="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="$QUELVAR_WIN_BUILD/out"
HOST_PROBE="$QUELVAR_WIN_BUILD/tests/host_probe.exe"
DESK_PROBE_DIR="$QUELVAR_WIN_BUILD/tests/desktop"
ART="$QUELVAR_ARTIFACTS"
PILL_CHECK="$COMMON/../host/pill_check.py"
RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
stub="" notepad="" WID="" PORT=""
source "$COMMON/../suite_lib.sh"
now_ms() { date +%s%3N; }
host_probe() { wine "$HOST_PROBE" "$@" 2>/dev/null | tr -d '\r'; }
desk_probe() { (cd "$DESK_PROBE_DIR" && wine ./desktop_probe.exe "$@" 2>/dev/null | tr -d '\r'); }
notepad_text() { desk_probe edit-text Notepad; }
hud_visible() { host_probe show "$HUD_CLASS" | grep -q '^visible=1'; }
hud_hidden() { host_probe show "$HUD_CLASS" | grep -q '^visible=0'; }
main_visible() { host_probe show "$MAIN_CLASS" | grep -q '^visible=1'; }
main_hidden() { host_probe show "$MAIN_CLASS" | grep -q '^visible=0'; }
# The main window's X window once it is on the screen (WIN), at most 10 s.
main_on_screen() { WIN=$(xdotool search --onlyvisible --name '^Quelvar$' 2>/dev/null | head -n1); [ -n "$WIN" ]; }

# --- the module's files ---
USERDIR=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData 2>/dev/null | grep -v /Public/ | head -n1)
LOCAL="$USERDIR/Local/Quelvar"
DB="$USERDIR/Roaming/Quelvar/quelvar.db"
SETTINGS="$LOCAL/settings.json"
MODULE_LOG="$LOCAL/app_crash.log"
fresh_module_files() { rm -rf "$LOCAL" "$USERDIR/Roaming/Quelvar"; mkdir -p "$LOCAL"; }
# ("[-]" keeps the pattern from matching the shell that runs pgrep.)
# (The wrapper hands chromium the profile as winepath writes it: through
# dosdevices/c: rather than drive_c.)
browser_pids() { pgrep -f -- "[-]-user-data-dir=$WINEPREFIX/(drive_c|dosdevices/c:)/users/[^/]+/AppData/Local/Quelvar/webview_profile(_devtools)?( |\$)" || true; }
browser_gone() { [ -z "$(browser_pids)" ]; }

# --- the engine pages' stand-in, over HTTPS with a throw-away certificate ---
stub_start() {   # stub_start TRANSCRIPT DELAY_MS: sets PORT
  mkdir -p "$ART/tls"
  openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=duck.ai -days 2 \
    -keyout "$ART/tls/key.pem" -out "$ART/tls/cert.pem" >/dev/null 2>&1
  python3 "$COMMON/engine_stub.py" "$ART/tls/cert.pem" "$ART/tls/key.pem" "$1" "$2" >"$ART/stub.port" 2>"$ART/stub.log" &
  stub=$!
  wait_for 60 test -s "$ART/stub.port" || { echo "FAIL: the stub page server did not start"; return 1; }
  PORT=$(head -n1 "$ART/stub.port")
  # Quelvar.exe starts the browser through this wrapper; the product's
  # addresses stay as they are.
  QUELVAR_BROWSER="$(winepath -w "$COMMON/chromium_wine.sh" 2>/dev/null)"
  QUELVAR_BROWSER_ARGS="--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync --use-fake-device-for-media-stream --ignore-certificate-errors \"--host-resolver-rules=MAP duck.ai 127.0.0.1:$PORT, MAP chat.mistral.ai 127.0.0.1:$PORT\""
  # A Linux chromium cannot take the DevTools pipe: the tests' port transport.
  QUELVAR_TEST_DEVTOOLS_PORT=1
  export QUELVAR_BROWSER QUELVAR_BROWSER_ARGS QUELVAR_TEST_DEVTOOLS_PORT QUELVAR_CHROMIUM_LOG="$ART/chromium.log"
}
stub_state() { curl -sk --max-time 5 "https://127.0.0.1:$PORT/state"; }
stub_saw() { stub_state | grep -q "\"$1\""; }
stub_count() { stub_state | python3 -c "import json,sys; print(json.load(sys.stdin)['events'].count(sys.argv[1]))" "$1"; }
stub_config() { curl -sk --max-time 5 -G "https://127.0.0.1:$PORT/config" "$@" >/dev/null; }
# The page's own time from the last press of its stop button to its text.
stub_delay_ms() {
  stub_state | python3 -c "
import json, sys
log = json.load(sys.stdin)['log']
t = [at for what, at in log if what == 'transcribe']
x = [at for what, at in log if what == 'text']
print(x[-1] - t[-1] if t and x and x[-1] >= t[-1] else -1)"
}

# --- a suite's stage and its Quelvar.exe ---
# dictation_stage TRANSCRIPT DELAY_MS: the engine pages' stand-in (stub_start),
# fresh module files and notepad; the suite ends when the stand-in or notepad
# does not start.
dictation_stage() {
  stub_start "$1" "$2" || exit 1
  fresh_module_files
  notepad_start || exit 1
}
# quelvar_launch EXE LOG [ARG...]: EXE (a Unix or a Windows path) started from
# /tmp with the UI probe file $PROBE_FILE, emptied first; its output is added
# to LOG. Sets app. Variables set for the call reach the program
# (VAR=value quelvar_launch ...).
quelvar_launch() {
  local exe="$1" log="$2"
  shift 2
  : >"$PROBE_FILE"
  (cd /tmp && QUELVAR_UI_PROBE="$(winpath "$PROBE_FILE")" exec wine "$exe" "$@") >>"$log" 2>&1 &
  app=$!
}

# --- notepad with the focus ---
notepad_start() {
  (cd /tmp && exec wine notepad) >"$ART/notepad.log" 2>&1 &
  notepad=$!
  WID=""
  for _ in $(seq 1 300); do
    WID=$(xdotool search --onlyvisible --name 'Notepad' 2>/dev/null | head -n1)
    [ -n "$WID" ] && break
    sleep 0.2
  done
  [ -n "$WID" ] || { echo "FAIL: notepad did not open"; return 1; }
}
notepad_focus() {   # (no window manager: raised and given the focus by hand)
  xdotool windowraise "$WID" 2>/dev/null
  xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
  wait_for 10 bash -c "[ \"\$(wine '$HOST_PROBE' foreground 2>/dev/null | tr -d '\r')\" = Notepad ]"
}

# The pill sits centred 48 px above the bottom of the screen.
read -r SCREEN_W SCREEN_H < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
PILL_X=$(( (SCREEN_W - 168) / 2 )) PILL_Y=$(( SCREEN_H - 48 ))
pill_is() { python3 "$PILL_CHECK" "$1" $PILL_X $PILL_Y "$2" >/dev/null 2>&1; }

# Ends whatever a suite started through this library, and the suite's own
# Quelvar.exe ($app): a suite's EXIT trap.
# require_built FILE...: the suite stops at once when a program is missing.
require_built() {
  local f
  for f in "$@"; do [ -f "$f" ] || { echo "FAIL: $f not built"; exit 1; }; done
}
lib_cleanup() {
  watch_stop
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "$notepad" ] && kill "$notepad" 2>/dev/null
  local p
  for p in $(browser_pids); do kill "$p" 2>/dev/null; done
  [ -n "$stub" ] && kill "$stub" 2>/dev/null
  notepad="" stub=""
  wait 2>/dev/null
}

# --- what the screen and notepad show, with times: host_probe.exe watch ---
WATCH_LOG="" watcher=""
watch_start() {   # watch_start LOG
  WATCH_LOG="$1"
  rm -f "$ART/watch.stop"
  (cd /tmp && exec wine "$HOST_PROBE" watch 1800000 "$(winepath -w "$ART/watch.stop" 2>/dev/null)") >"$WATCH_LOG" 2>/dev/null &
  watcher=$!
  wait_for 60 grep -q watching "$WATCH_LOG"
}
watch_stop() {
  [ -n "$watcher" ] || return 0
  touch "$ART/watch.stop"
  wait_for 20 bash -c "! kill -0 $watcher 2>/dev/null" || kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  watcher=""
}
watch_lines() { wc -l <"$WATCH_LOG"; }
watched_since() { tail -n +"$(( $1 + 1 ))" "$WATCH_LOG" | grep -q " $2\$"; }
bar_hidden_after() {   # bar_hidden_after FROM STATE: the bar hid after showing STATE
  tail -n +"$(( $1 + 1 ))" "$WATCH_LOG" | awk -v s="$2" '$2 == "bar" && $3 == s {seen = 1} seen && $2 == "bar" && $3 == "hidden" {found = 1} END {exit !found}'
}

# The program holds "pasted" for 2 s after the bar's last "Pasted to
# Cursor!", and F8 does nothing until then: a user starts the next one later.
# Every F8 that should start a dictation waits this out first (on a fast
# machine the checks after a paste end well inside the 2 s).
wait_out_pasted() {
  local pasted_at
  pasted_at=$(grep ' bar pasted$' "$WATCH_LOG" | tail -n1 | cut -d' ' -f1)
  while [ -n "$pasted_at" ] && [ "$(now_ms)" -lt $((pasted_at + 2300)) ]; do sleep 0.1; done
}

# --- one dictation as a user does it ---
SPEAK_SECONDS="${SPEAK_SECONDS:-1.5}"
DICTATE_SHOTS="${DICTATE_SHOTS:-1}"   # 0: no screenshots (benchmarks)
stage_shot() {   # stage_shot NAME STATE TEXT: the screen now, the bar checked in it
  [ "$DICTATE_SHOTS" = 1 ] || return 0
  shot "$1"
  # (The screenshot follows the watch's note of the state; under load the
  # state may have moved on by the time it is taken.)
  check "${1%-*-*}: the bar shows \"$3\"" pill_is "$ART/$1.png" "$2"
}
x_caps_lock() { python3 "$COMMON/x_caps_lock.py" "$@"; }
tap() { xdotool keydown "$1"; sleep "${2:-0.08}"; xdotool keyup "$1"; }
# dictate TRIGGER NAME TRANSCRIPT [silent|copied]: TRIGGER is hold, doubletap or f8;
# copied: the text is expected to stay on the clipboard ("Copied – press Ctrl+V").
# Starts as a user does, waits for "Listening..." and the page's dictation
# button, speaks for SPEAK_SECONDS, ends it, and follows the bar until it
# hides. Screenshots NAME-1-listening, -2-transcribing, -3-pasted. Sets
# states, listen_ms, text_ms, pasted_ms, hide_ms, text (timeline.py), and
# delay_ms, the page's own time to its text.
dictate() {
  local trigger="$1" name="$2" transcript="$3" silent="${4:-}" from dictates first end final=pasted
  [ "$silent" = copied ] && { final=copied; silent=""; }
  states="" named="" transcribing_ms=-999999 listen_ms=-1 text_ms=-1 pasted_ms=-1 hide_ms=-1 text="" delay_ms=-1
  wait_out_pasted
  from=$(watch_lines)
  stub_config --data-urlencode "transcript=$transcript" --data-urlencode "silent=$([ -n "$silent" ] && echo 1 || echo 0)"
  dictates=$(stub_count dictate)
  first=$(now_ms)
  case "$trigger" in
    hold) xdotool keydown Caps_Lock ;;
    doubletap) tap Caps_Lock; sleep 0.12; tap Caps_Lock ;;
    f8) tap F8 0.1 ;;
  esac
  if ! wait_for 30 watched_since "$from" "bar listening"; then
    [ "$trigger" = hold ] && xdotool keyup Caps_Lock
    fail "$name: the bar shows \"Listening...\""
    return 1
  fi
  stage_shot "$name-1-listening" 1 "Listening..."
  wait_for 30 bash -c "[ \"\$(curl -sk --max-time 5 https://127.0.0.1:$PORT/state | grep -o '\"dictate\"' | wc -l)\" -gt $dictates ]" ||
    fail "$name: the page's dictation button was pressed"
  sleep "$SPEAK_SECONDS"   # the user speaks
  end=$(now_ms)
  case "$trigger" in
    hold) xdotool keyup Caps_Lock ;;
    # Ended by a tap far shorter than the hotkey poll (press and release sent
    # at once): seen all the same.
    doubletap) xdotool key Caps_Lock ;;
    f8) tap F8 0.1 ;;
  esac
  if wait_for 30 watched_since "$from" "bar transcribing"; then
    stage_shot "$name-2-transcribing" 2 "Transcribing..."
  else
    fail "$name: the bar shows \"Transcribing...\""
  fi
  if [ -z "$silent" ]; then
    if [ "$final" = copied ]; then
      if wait_for 60 watched_since "$from" "bar copied"; then
        stage_shot "$name-3-copied" 4 "Copied – press Ctrl+V"
      else
        fail "$name: the bar shows \"Copied – press Ctrl+V\""
      fi
    elif wait_for 60 watched_since "$from" "bar pasted"; then
      stage_shot "$name-3-pasted" 3 "Pasted to Cursor!"
    else
      fail "$name: the bar shows \"Pasted to Cursor!\""
    fi
    wait_for 30 bar_hidden_after "$from" "$final"
  else
    wait_for 60 bar_hidden_after "$from" transcribing
  fi
  eval "$(python3 "$COMMON/timeline.py" "$WATCH_LOG" "$from" "$first" "$end")"
  # The keyboard's light follows the program's correction on Windows; the X
  # server's lock state is put where Windows has it (see x_caps_lock.py).
  [ "$trigger" != f8 ] && x_caps_lock "$(grep ' caps ' "$WATCH_LOG" | tail -n1 | cut -d' ' -f3)" >/dev/null
  [ -z "$silent" ] && delay_ms=$(stub_delay_ms)
  echo "      $name: bar $states; listening after ${listen_ms} ms; text ${text_ms} ms after the last key (page ${delay_ms} ms); hidden ${hide_ms} ms after the last state"
}
