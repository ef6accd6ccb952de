#!/usr/bin/env bash
# One whole dictation under Wine: Quelvar.exe with the DevTools backend on
# Debian's chromium (headless, fake microphone) and an HTTPS stand-in of the
# duckAi page, reached under the engine's own address through
# --host-resolver-rules, so the product's addresses stay as they are. Notepad
# has the focus; F8 starts and F8 stops; the transcript lands in notepad at
# the cursor; the floating bar shows each stage; the record is in quelvar.db.
# Then the main window from the tray: the dashboard's voice card with the
# DevTools backend (the engine in its own browser window, "Engine Login /
# Setup" bringing that window to the front), and that card with the engine
# ready laid out at 900, 1100 and 1280 px of width (5-dashboard-<width>.png):
# nothing leaves its card, nothing overlaps.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common/dictation_lib.sh"
EXE="$OUT/Quelvar.exe"
TRANSCRIPT="Hello from the engine page"
app="" shots=""

cleanup() {
  [ -n "$shots" ] && kill "$shots" 2>/dev/null
  lib_cleanup
}
trap cleanup EXIT

require_built "$EXE" "$HOST_PROBE" "$DESK_PROBE_DIR/desktop_probe.exe"

dictation_stage "$TRANSCRIPT" 1500
PROBE_FILE="$ART/probe.txt"

# --- Quelvar in the tray, so notepad keeps the focus ---
quelvar_launch "$EXE" "$ART/quelvar.log" --tray
check "the hotkeys start" wait_for 120 probe_is app.hotkeys started
check "the engine page loads under the engine's address" wait_for 180 stub_saw loaded
check "the page functions are installed" wait_for 60 stub_saw installed
cp "$MODULE_LOG" "$ART/module-start.log" 2>/dev/null
check "the DevTools backend runs" grep -q 'DevTools' "$MODULE_LOG"

notepad_focus || fail "notepad has the focus"
xdotool type --delay 40 'Before: '
wait_for 10 bash -c "[ \"\$(cd '$DESK_PROBE_DIR' && wine ./desktop_probe.exe edit-text Notepad 2>/dev/null | tr -d '\r')\" = 'text=[Before: ]' ]"
shot 0-notepad-focused

# --- F8: listening ---
xdotool keydown F8; sleep 0.15; xdotool keyup F8
check "F8 shows the floating bar" wait_for 30 hud_visible
check "the page's dictation button was pressed" wait_for 30 stub_saw dictate
check "the fake microphone opened" wait_for 30 stub_saw "microphone open"
# "Starting..." until the page holds the live microphone, then "Listening...".
listening_shown() { shot 1-listening; pill_is "$ART/1-listening.png" 1; }
check "the bar shows \"Listening...\"" wait_for 10 listening_shown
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

# --- the dashboard's voice card with the DevTools backend ---
# Controls by name: the module writes their rectangles (client pixels) to the probe file.
fronted() { test "$(grep -c "Browser: the engine's window was brought to the front" "$MODULE_LOG")" -ge "$1"; }
setup_done() { fronted 2 && has dashboard.bringToFront; }
host_probe post $WM_TRAY_CALLBACK 1 0x0203 >/dev/null
# (The module draws while its window is hidden too: the probe file alone
# does not say the window is on the screen.)
if wait_for 30 main_visible && wait_for 10 main_on_screen && wait_for 30 has dashboard.reveal; then
  move_window "$WIN" 0 0
  ok "the main window shows the dashboard"
  check "the recent list holds the dictation" wait_for 10 has "dashboard.recentCount 1"
  shot 5-dashboard
  read -r W0 H0 < <(xdotool getwindowgeometry "$WIN" | awk '/Geometry:/ {split($2, g, "x"); print g[1], g[2]}')
  for width in 900 1100 1280; do
    xdotool windowsize "$WIN" "$width" 760
    wait_for 10 bash -c "xdotool getwindowgeometry $WIN | grep -q 'Geometry: ${width}x760'" || echo "      not resized to ${width}x760"
    xdotool mousemove $((WX + width - 10)) $((WY + 5)); settle
    shot "5-dashboard-$width"; mogrify -crop "${width}x760+$WX+$WY" +repage "$ART/5-dashboard-$width.png" 2>/dev/null
    if out=$(python3 "$QUELVAR_SOURCE/tests/windows/common/check_layout.py" "$PROBE_FILE"); then
      ok "$width px: the dashboard's cards hold their contents without overlap ($out)"
    else
      fail "$width px: the dashboard's cards hold their contents without overlap"; echo "$out" | sed 's/^/      /'
    fi
  done
  xdotool windowsize "$WIN" "$W0" "$H0"; settle
  click dashboard.reveal
  check "revealed, the card says the engine runs in its own window, with \"Engine Login / Setup\"" \
    wait_for 10 has dashboard.bringToFront
  check "the engine is ready (the bar with \"Hide Engine & Lock\")" has dashboard.hideEngine
  check "no browser view placed in the card, no notice" gone dashboard.retry
  settle; shot 6-card-devtools
  click dashboard.bringToFront
  check "\"Engine Login / Setup\" in the card brings the engine's window to the front" wait_for 30 fronted 1
  click dashboard.hideEngine
  check "\"Hide Engine & Lock\" goes back to the voice canvas" wait_for 10 gone dashboard.bringToFront
  click dashboard.engineSetup
  check "the footer's \"Engine Login / Setup\" reveals the card and brings the window to the front" \
    wait_for 30 setup_done
  settle; shot 7-card-after-setup
else
  fail "the main window shows the dashboard"
fi

# --- quit: the browser is closed through the protocol ---
cp "$MODULE_LOG" "$ART/module.log" 2>/dev/null
host_probe post $WM_KEEP_IN_TRAY 0 >/dev/null
host_probe close >/dev/null
check "Quelvar.exe quits" wait_for 60 bash -c "! kill -0 $app 2>/dev/null"
app=""
check "the browser closes with it" wait_for 60 browser_gone

echo "dictation: $failures failure(s); screenshots in $ART"
[ "$failures" -eq 0 ]
