#!/usr/bin/env bash
# One whole dictation under Wine: Quelvar.exe with the DevTools backend on
# Debian's chromium (headless, fake microphone) and an HTTPS stand-in of the
# duckAi page, reached under the engine's own address through
# --host-resolver-rules, so the product's addresses stay as they are. Notepad
# has the focus; F8 starts and F8 stops; the transcript lands in notepad at
# the cursor; the floating bar shows each stage; the record is in quelvar.db.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="$QUELVAR_WIN_BUILD/out"
EXE="$OUT/Quelvar.exe"
HOST_PROBE="$QUELVAR_WIN_BUILD/tests/host_probe.exe"
DESK_PROBE_DIR="$QUELVAR_WIN_BUILD/tests/desktop"
ART="$QUELVAR_ARTIFACTS"
TRANSCRIPT="Hello from the engine page"
PILL_CHECK="$HERE/../host/pill_check.py"
HUD_CLASS=Quelvar_FloatingHud MAIN_CLASS=VELARO_RUNNER_WIN32_WINDOW
WM_KEEP_IN_TRAY=1226
failures=0
app="" notepad="" stub="" profile_unix="" shots=""

ok() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what="$1"; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }
wait_for() {   # wait_for SECONDS cmd...: until cmd succeeds
  local n=$(( $1 * 10 )); shift
  for _ in $(seq 1 "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
shot() { import -window root "$ART/$1.png" 2>/dev/null || true; }
host_probe() { wine "$HOST_PROBE" "$@" 2>/dev/null | tr -d '\r'; }
notepad_text() { (cd "$DESK_PROBE_DIR" && wine ./desktop_probe.exe edit-text Notepad 2>/dev/null | tr -d '\r'); }
hud_visible() { host_probe show "$HUD_CLASS" | grep -q '^visible=1'; }
hud_hidden() { host_probe show "$HUD_CLASS" | grep -q '^visible=0'; }
stub_state() { curl -sk --max-time 5 "https://127.0.0.1:$PORT/state"; }
stub_saw() { stub_state | grep -q "\"$1\""; }
# ("[-]" keeps the pattern from matching the shell that runs pgrep.)
browser_pids() { [ -n "$profile_unix" ] && pgrep -f -- "[-]-user-data-dir=$profile_unix" || true; }

cleanup() {
  [ -n "$shots" ] && kill "$shots" 2>/dev/null
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$notepad" ] && kill "$notepad" 2>/dev/null
  local p
  for p in $(browser_pids); do kill "$p" 2>/dev/null; done
  [ -n "$stub" ] && kill "$stub" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

for f in "$EXE" "$HOST_PROBE" "$DESK_PROBE_DIR/desktop_probe.exe"; do
  [ -f "$f" ] || { echo "FAIL: $f not built"; exit 1; }
done

# --- the engine page's stand-in, over HTTPS with a throw-away certificate ---
mkdir -p "$ART/tls"
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=duck.ai -days 2 \
  -keyout "$ART/tls/key.pem" -out "$ART/tls/cert.pem" >/dev/null 2>&1
python3 "$HERE/duck_stub.py" "$ART/tls/cert.pem" "$ART/tls/key.pem" "$TRANSCRIPT" 1500 >"$ART/stub.port" 2>"$ART/stub.log" &
stub=$!
wait_for 60 test -s "$ART/stub.port" || { echo "FAIL: the stub page server did not start"; exit 1; }
PORT=$(head -n1 "$ART/stub.port")

# --- the module's files: a fresh start ---
USERDIR=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData 2>/dev/null | grep -v /Public/ | head -n1)
LOCAL="$USERDIR/Local/Quelvar"
DB="$USERDIR/Roaming/Quelvar/quelvar.db"
rm -rf "$LOCAL" "$USERDIR/Roaming/Quelvar"
mkdir -p "$LOCAL"
profile_unix="$LOCAL/webview_profile"
MODULE_LOG="$LOCAL/app_crash.log"

export QUELVAR_BROWSER="$(winepath -w "$HERE/chromium_wine.sh" 2>/dev/null)"
export QUELVAR_BROWSER_ARGS="--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync --use-fake-device-for-media-stream --ignore-certificate-errors \"--host-resolver-rules=MAP duck.ai 127.0.0.1:$PORT\""
export QUELVAR_CHROMIUM_LOG="$ART/chromium.log"

# --- notepad in front ---
(cd /tmp && exec wine notepad) >"$ART/notepad.log" 2>&1 &
notepad=$!
WID=""
for _ in $(seq 1 300); do
  WID=$(xdotool search --onlyvisible --name 'Notepad' 2>/dev/null | head -n1)
  [ -n "$WID" ] && break
  sleep 0.2
done
[ -n "$WID" ] || { echo "FAIL: notepad did not open"; exit 1; }

# --- Quelvar in the tray, so notepad keeps the focus ---
(cd /tmp && exec wine "$EXE" --tray) >"$ART/quelvar.log" 2>&1 &
app=$!
check "the hotkeys start" wait_for 120 grep -qs 'Torva _initApp: Step 2 - hotkey initialized' "$MODULE_LOG"
check "the engine page loads under the engine's address" wait_for 180 stub_saw loaded
check "the page functions are installed" wait_for 60 stub_saw installed
cp "$MODULE_LOG" "$ART/module-start.log" 2>/dev/null
check "the DevTools backend runs" grep -q 'DevTools' "$MODULE_LOG"

xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
sleep 0.5
xdotool type --delay 40 'Before: '
sleep 0.5
shot 0-notepad-focused
# The pill sits centred 48 px above the bottom of the screen.
read -r SCREEN_W SCREEN_H < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
PILL_X=$(( (SCREEN_W - 168) / 2 )) PILL_Y=$(( SCREEN_H - 48 ))
pill_is() { python3 "$PILL_CHECK" "$1" $PILL_X $PILL_Y "$2" >/dev/null 2>&1; }

# --- F8: listening ---
xdotool keydown F8; sleep 0.15; xdotool keyup F8
check "F8 shows the floating bar" wait_for 30 hud_visible
shot 1-listening
check "the bar shows \"Listening...\"" pill_is "$ART/1-listening.png" 1
check "the page's dictation button was pressed" wait_for 30 stub_saw dictate
check "the fake microphone opened" wait_for 30 stub_saw "microphone open"
sleep 1.5

# --- F8 again: transcribing, then the text ---
# The screen is taken every 0.2 s from here on, so the short "Pasted to
# Cursor!" stage is caught however slow the probes are.
mkdir -p "$ART/sequence"
( i=0; while [ $i -lt 400 ]; do import -window root "$ART/sequence/$(printf %03d $i).png" 2>/dev/null; i=$((i + 1)); sleep 0.2; done ) &
shots=$!
xdotool keydown F8; sleep 0.15; xdotool keyup F8
check "the page's transcribe button was pressed" wait_for 30 stub_saw transcribe
shot 2-transcribing
check "the bar shows \"Transcribing...\"" pill_is "$ART/2-transcribing.png" 2
check "the transcript is in notepad at the cursor" \
  wait_for 60 bash -c "[ \"\$(cd '$DESK_PROBE_DIR' && wine ./desktop_probe.exe edit-text Notepad 2>/dev/null | tr -d '\r')\" = 'text=[Before: $TRANSCRIPT]' ]"
echo "notepad: $(notepad_text)"
check "the bar hides after the paste" wait_for 30 hud_hidden
shot 4-hidden
check "no bar drawn once hidden" pill_is "$ART/4-hidden.png" absent
kill "$shots" 2>/dev/null; wait "$shots" 2>/dev/null; shots=""
pasted=""
for f in "$ART"/sequence/*.png; do
  if pill_is "$f" 3; then pasted="$f"; break; fi
done
if [ -n "$pasted" ]; then
  cp "$pasted" "$ART/3-pasted.png"; ok "the bar showed \"Pasted to Cursor!\" ($(basename "$pasted"))"
else
  fail "the bar showed \"Pasted to Cursor!\""
fi
# Keep the stage pictures; the sequence only as far as the paste.
find "$ART/sequence" -name '*.png' -newer "${pasted:-$ART/4-hidden.png}" -delete 2>/dev/null
check "notepad kept the focus" test "$(host_probe foreground)" = Notepad

# --- the record ---
row=""
for _ in $(seq 1 100); do
  row=$(sqlite3 "$DB" "SELECT text || '|' || auto_pasted || '|' || (duration_ms > 1000) FROM dictations;" 2>/dev/null)
  [ -n "$row" ] && break
  sleep 0.2
done
check "the dictation is stored (got [$row])" test "$row" = "$TRANSCRIPT|1|1"

# --- quit: the browser is closed through the protocol ---
cp "$MODULE_LOG" "$ART/module.log" 2>/dev/null
host_probe post $WM_KEEP_IN_TRAY 0 >/dev/null
host_probe close >/dev/null
check "Quelvar.exe quits" wait_for 60 bash -c "! kill -0 $app 2>/dev/null"
app=""
browser_gone() { [ -z "$(browser_pids)" ]; }
check "the browser closes with it" wait_for 60 browser_gone

echo "dictation: $failures failure(s); screenshots in $ART"
[ "$failures" -eq 0 ]
