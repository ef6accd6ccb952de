#!/usr/bin/env bash
# Quelvar.exe under Wine: the start-up trace, the main window, start hidden
# and the tray (its icon added again after a shell restart), the floating
# status pill (pixels, animation, auto-hide, focus), closing into the tray
# and quitting.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="$QUELVAR_WIN_BUILD/out"
EXE="$OUT/Quelvar.exe"
PROBE="$QUELVAR_WIN_BUILD/tests/host_probe.exe"
ART="$QUELVAR_ARTIFACTS"
LOG="$OUT/app_crash.log"
WM_LBUTTONUP=0x0202 WM_RBUTTONUP=0x0205
VK_DOWN=0x28 VK_RETURN=0x0D VK_ESCAPE=0x1B
failures=0
pid=""
source "$QUELVAR_SOURCE/tests/windows/suite_lib.sh"
probe() { wine "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }

# Screen geometry: the pill sits centred 48 px above the work area's bottom
# (the whole screen under Wine without a window manager).
read -r SCREEN_W SCREEN_H < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
PILL_X=$(( (SCREEN_W - 168) / 2 ))
PILL_Y=$(( SCREEN_H - 48 ))

# The module's stored preference is the default (keep running in the tray),
# whatever a suite before this one left in the shared prefix.
MODULE_DATA="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Quelvar"
if [ -f "$MODULE_DATA/settings.json" ]; then
  python3 - "$MODULE_DATA/settings.json" <<'PY'
import json, sys
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        settings = json.load(f)
except ValueError:
    settings = {}
settings["keepInTray"] = True
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(settings, f)
PY
fi

start() {   # start [args...]: fresh trace, Quelvar.exe in the background
  rm -f "$LOG"
  # The host notes the first presented frame with OutputDebugString.
  (cd /tmp && WINEDEBUG=-all,+debugstr exec wine "$EXE" "$@" 2>"$ART/stderr.txt") &
  pid=$!
  for _ in $(seq 1 300); do
    grep -q '^6\. ' "$LOG" 2>/dev/null && return 0
    alive || break
    sleep 0.1
  done
  fail "Quelvar.exe $* did not reach its message loop"; cat "$LOG" 2>/dev/null; return 1
}

stop_wait() {   # stop_wait SECONDS: waits for the process; sets rc (124: still running)
  rc=124
  for _ in $(seq 1 $(( $1 * 10 ))); do
    if ! alive; then wait "$pid"; rc=$?; return 0; fi
    sleep 0.1
  done
}

kill_app() { if [ -n "$pid" ] && alive; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi; pid=""; }


# The module tells the host its stored close-to-tray preference once it has
# started, which can be after the first frame on a busy machine; a case that
# sets the preference itself waits for that first.
module_told_tray() { wait_for 60 grep -q 'keep in tray' "$ART/stderr.txt"; }

main_visible() { probe show "$MAIN_CLASS" | grep -q '^visible=1'; }
main_hidden() { probe show "$MAIN_CLASS" | grep -q '^visible=0'; }
hud_at_place() { probe show "$HUD_CLASS" | grep -qx "visible=1 $PILL_X $PILL_Y 168 32"; }
hud_hidden() { probe show "$HUD_CLASS" | grep -q '^visible=0'; }
tray_icon() { test "$(probe tray)" = "$1"; }   # tray_icon present|absent: what the shell holds
# The trace's numbered steps in order, the quit step with its code
# ("1. 1a. ... 6. 7.=0 "): the order and the numbers, not the wording.
trace_steps() {
  tr -d '\r' <"$LOG" 2>/dev/null | awk 'match($0, /^[0-9]+[a-z]?\. /) {
    s = substr($0, 1, RLENGTH - 1); if (s == "7.") { n = split($0, w, " "); s = s "=" w[n] }; printf "%s ", s }'
}
START_STEPS="1. 1a. 1b. 1c. 1d. 1e. 1f. 4. 5. 6. "
steps_are() { test "$(trace_steps)" = "$1"; }
quit_with_code_0() { [[ "$(trace_steps)" == *"6. 7.=0 " ]]; }   # the last start ended by the quit step, code 0
calc() { awk "BEGIN { print ($1) }"; }   # calc EXPR: arithmetic and comparisons (1/0) on decimals
# sleep_until T0 SECONDS: until SECONDS after the time stamp T0, however long
# the steps since T0 took on a busy machine.
sleep_until() { local left; left=$(calc "$1 + $2 - $(date +%s.%N)"); [ "$(calc "$left > 0")" = 1 ] && sleep "$left"; return 0; }
x_title_visible() { xdotool search --onlyvisible --name '^Quelvar$' >/dev/null 2>&1; }

echo "== program resources"
probe resources "$(winepath -w "$EXE" 2>/dev/null)" >"$ART/resources.txt"
check "icon group 101 holds 256, 128, 64, 48, 32 and 16 px at 32 bits" \
  test "$(grep '^icon ' "$ART/resources.txt" | tr '\n' ' ')" = "icon 256 32 icon 128 32 icon 64 32 icon 48 32 icon 32 32 icon 16 32 "
for pair in "CompanyName=Quelvar" "ProductName=Quelvar" "InternalName=Quelvar" \
            "FileDescription=Quelvar - Voice Dictation for Windows" "OriginalFilename=Quelvar.exe" \
            "FileVersion=1.0.0+1" "ProductVersion=1.0.0+1"; do
  check "version block: $pair" grep -qxF "version $pair" "$ART/resources.txt"
done
for needle in 'level="asInvoker"' 'uiAccess="false"' '>PerMonitorV2<' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
  check "manifest holds $needle" grep -qF "$needle" "$ART/resources.txt"
done

echo "== start normally"
if start; then
  check "main window $MAIN_CLASS shown" wait_for 10 main_visible
  check "an X window titled Quelvar is mapped" wait_for 5 x_title_visible
  check "client area logged as WxH" grep -qE '^ClientArea: [0-9]+x[0-9]+' "$LOG"
  check "trace 1 .. 6 in order (got: $(trace_steps))" steps_are "$START_STEPS"
  check "the engine presents a first frame" wait_for 60 grep -q 'first frame presented' "$ART/stderr.txt"
  sleep 0.5; shot normal-first-frame
  check "main window still shown after the first frame" main_visible
  view_mean=$(convert "$ART/normal-first-frame.png" -crop 1200x700+60+60 +repage -format '%[fx:mean]' info:)
  check "the engine's view fills the window (mean brightness $view_mean)" \
    test "$(calc "$view_mean > 0.05")" = 1
  check "state 0 while the pill is hidden is harmless" probe post $WM_HUD_STATE 0
  sleep 0.3
  check "pill still hidden after state 0" hud_hidden
  check "still running after state 0" alive
  probe post 0x001D 0   # WM_FONTCHANGE: the engine reloads its fonts
  sleep 0.5
  check "still running and shown after WM_FONTCHANGE" bash -c "kill -0 $pid && wine '$PROBE' show $MAIN_CLASS 2>/dev/null | grep -q '^visible=1'"

  echo "== keep in tray 5, then close: hides"
  probe post $WM_KEEP_IN_TRAY 5; probe close
  check "close with keep-in-tray 5 hides the window" wait_for 5 main_hidden
  sleep 0.5
  check "program still running after the hiding close" alive
  echo "== tray left click reopens, keep in tray 0, close: quits"
  probe post $WM_TRAY_CALLBACK 1 0x0203
  check "tray double click shows the window again" wait_for 5 main_visible
  check "the module has told the host its preference" module_told_tray
  probe post $WM_KEEP_IN_TRAY 0; probe close
  stop_wait 10
  check "close with keep-in-tray 0 ends the program with exit code 0 (got $rc)" test "$rc" = 0
  check "trace ends with the quit step and code 0 (got: $(trace_steps))" quit_with_code_0
fi
kill_app

echo "== an argument holding --tray inside a longer word: shown by wWinMain"
if start --trayicon; then
  check "trace 1 .. 6 in order" steps_are "$START_STEPS"
  check "main window shown" wait_for 10 main_visible
  check "the first frame still comes" wait_for 60 grep -q 'first frame presented' "$ART/stderr.txt"
  check "main window still shown after it" main_visible
  check "the module has told the host its preference" module_told_tray
  probe post $WM_KEEP_IN_TRAY 0; probe close; stop_wait 10
  check "closes with exit code 0 (got $rc)" test "$rc" = 0
fi
kill_app

echo "== start hidden (--startup), floating pill, focus kept by notepad"
if start --startup; then
  check "trace 1 .. 6 in order (got: $(trace_steps))" steps_are "$START_STEPS"
  check "the engine presents a first frame" wait_for 60 grep -q 'first frame presented' "$ART/stderr.txt"
  sleep 0.5
  check "main window exists but stays hidden after the first frame" main_hidden
  check "no X window titled Quelvar is mapped" bash -c "! xdotool search --onlyvisible --name '^Quelvar\$' >/dev/null 2>&1"
  shot startup-hidden

  (cd /tmp && exec wine notepad) &
  notepad_pid=$!
  notepad=""
  for _ in $(seq 1 100); do
    notepad=$(xdotool search --onlyvisible --name 'Notepad' 2>/dev/null | head -n1) && [ -n "$notepad" ] && break
    sleep 0.2
  done
  if [ -n "$notepad" ]; then
    xdotool windowfocus --sync "$notepad" 2>/dev/null || xdotool windowfocus "$notepad"
    sleep 0.5
    fg_before=$(probe foreground)
    echo "      foreground before: $fg_before"
  else
    fail "Wine notepad did not start"
  fi

  probe post $WM_HUD_STATE 1
  check "state 1: pill shown 48 px above the bottom, centred" wait_for 5 hud_at_place
  sleep 0.3; shot hud-1-listening-a
  sleep 0.25; shot hud-1-listening-b
  check "state 1 pixels" python3 "$HERE/pill_check.py" "$ART/hud-1-listening-a.png" $PILL_X $PILL_Y 1
  check "state 1: level bars move between two shots" \
    test "$(python3 "$HERE/pill_check.py" "$ART/hud-1-listening-a.png" $PILL_X $PILL_Y bars "$ART/hud-1-listening-b.png")" = moved
  if [ -n "$notepad" ]; then
    check "notepad keeps the X focus while listening" test "$(xdotool getwindowfocus)" = "$notepad"
    check "notepad stays the foreground window ($(probe foreground))" test "$(probe foreground)" = "$fg_before"
  fi

  probe post $WM_HUD_STATE 2
  sleep 0.4; shot hud-2-transcribing
  check "state 2 pixels" python3 "$HERE/pill_check.py" "$ART/hud-2-transcribing.png" $PILL_X $PILL_Y 2

  probe post $WM_HUD_STATE 3
  t0=$(date +%s.%N)
  sleep 0.3; shot hud-3-pasted
  check "state 3: pill still shown at 0.3 s" hud_at_place
  wait_for 5 hud_hidden
  hidden_after=$(calc "$(date +%s.%N) - $t0")
  check "state 3 pixels" python3 "$HERE/pill_check.py" "$ART/hud-3-pasted.png" $PILL_X $PILL_Y 3
  check "state 3: pill hidden again after ~1.4 s (seen hidden after ${hidden_after}s)" \
    test "$(calc "$hidden_after >= 1.3 && $hidden_after <= 2.8")" = 1
  shot hud-3-after-hide
  check "state 3: no pill on screen after the auto-hide" \
    python3 "$HERE/pill_check.py" "$ART/hud-3-after-hide.png" $PILL_X $PILL_Y absent

  probe post $WM_HUD_STATE 3; sleep 1.0; probe post $WM_HUD_STATE 3; t1=$(date +%s.%N)
  sleep_until "$t1" 0.6
  check "repeated state 3 restarts the 1.4 s (still shown 0.6 s after the second)" hud_at_place
  check "hidden again after the second state 3" wait_for 3 hud_hidden

  # "Copied – press Ctrl+V": its own colours, and it stays longer than "Pasted".
  probe post $WM_HUD_STATE 4
  t0=$(date +%s.%N)
  sleep 0.4; shot hud-4-copied
  sleep_until "$t0" 2.0
  check "state 4: pill still shown at 2 s (looked at $(calc "$(date +%s.%N) - $t0")s)" hud_at_place
  check "state 4 pixels" python3 "$HERE/pill_check.py" "$ART/hud-4-copied.png" $PILL_X $PILL_Y 4
  wait_for 6 hud_hidden
  hidden_after=$(calc "$(date +%s.%N) - $t0")
  check "state 4: pill hidden again after ~4 s (seen hidden after ${hidden_after}s)" \
    test "$(calc "$hidden_after >= 3.8 && $hidden_after <= 5.5")" = 1

  probe post $WM_HUD_STATE 3; t0=$(date +%s.%N); sleep 0.5; probe post $WM_HUD_STATE 1
  sleep_until "$t0" 2.1
  check "state 1 during the pasted display cancels the auto-hide" hud_at_place
  sleep 0.2; shot hud-3-then-1
  check "state 1 after 3 pixels" python3 "$HERE/pill_check.py" "$ART/hud-3-then-1.png" $PILL_X $PILL_Y 1

  # "Starting...", "Not recorded – see Quelvar", "Nothing recognised".
  for s in 5 6 7; do
    probe post $WM_HUD_STATE $s
    sleep 0.4; shot hud-$s
    check "state $s pixels" python3 "$HERE/pill_check.py" "$ART/hud-$s.png" $PILL_X $PILL_Y $s
  done
  probe post $WM_HUD_STATE 9
  sleep 0.4; shot hud-9-other
  check "state 9: empty pill with the slate border" python3 "$HERE/pill_check.py" "$ART/hud-9-other.png" $PILL_X $PILL_Y 9
  if [ -n "$notepad" ]; then
    check "notepad still has the X focus after every state" test "$(xdotool getwindowfocus)" = "$notepad"
  fi
  probe post $WM_HUD_STATE 0
  check "state 0 hides the pill" wait_for 3 hud_hidden
  # A screen reader's view: each state is a live-region change of the bar.
  live_stop="$ART/live.stop"; rm -f "$live_stop"
  wine "$PROBE" live 20000 "$(winepath -w "$live_stop" 2>/dev/null)" 2>/dev/null | tr -d '\r' >"$ART/live.log" &
  live_pid=$!
  wait_for 10 grep -q ' listening$' "$ART/live.log"
  probe post $WM_HUD_STATE 1; probe post $WM_HUD_STATE 2; probe post $WM_HUD_STATE 3
  sleep 0.3; shot hud-1-2-3
  check "1, 2, 3 in a row end on the pasted pill" python3 "$HERE/pill_check.py" "$ART/hud-1-2-3.png" $PILL_X $PILL_Y 3
  check "and it hides by itself" wait_for 4 hud_hidden
  wait_for 3 bash -c "[ \$(grep -c ' live ' '$ART/live.log') -ge 3 ]"
  touch "$live_stop"; wait "$live_pid" 2>/dev/null
  # The names come from the bar's annotations, which Wine's oleacc does not
  # apply (it names the window by its title): printed, not checked.
  echo "      live-region changes heard: $(grep ' live ' "$ART/live.log" | cut -d' ' -f3- | paste -sd '|')"
  check "the bar raised one live-region change per state (1, 2, 3; none for hiding)" \
    test "$(grep -c ' live ' "$ART/live.log")" = 3
  [ -n "${notepad_pid:-}" ] && kill "$notepad_pid" 2>/dev/null

  echo "== shell restart: the tray icon comes back on TaskbarCreated"
  check "the shell holds the tray icon" wait_for 10 tray_icon present
  probe tray-forget   # the shell loses it, as when Explorer restarts
  check "the shell has lost the icon" wait_for 5 tray_icon absent
  probe taskbar-created
  check "TaskbarCreated adds the icon again" wait_for 10 tray_icon present
  check "the re-add is logged" grep -q '^Shell restarted: adding the tray icon again' "$LOG"
  check "Wine's system tray window shows it again" \
    wait_for 10 bash -c "xdotool search --onlyvisible --name 'Wine System Tray' >/dev/null 2>&1"

  echo "== tray tooltip: the engine's state while the bar shows no dictation"
  WM_ENGINE_STATE=1229
  tray_tip_is() { probe tray-tip | tr -d '\r' | grep -qxF "$1"; }
  SIGN_IN_TIP="Quelvar – Sign in needed – open Engine Login / Setup"
  probe post $WM_ENGINE_STATE 2
  check "engine state 2 names sign-in in the tooltip" wait_for 10 tray_tip_is "$SIGN_IN_TIP"
  echo "      tooltips the shell keeps: $(probe tray-tip | tr -d '\r' | paste -sd '|')"
  probe post $WM_HUD_STATE 1
  check "a dictation on the bar goes first" wait_for 5 tray_tip_is "Quelvar - Listening"
  probe post $WM_HUD_STATE 0
  check "the bar hidden: the engine's state again" wait_for 5 tray_tip_is "$SIGN_IN_TIP"
  probe post $WM_ENGINE_STATE 77
  sleep 0.3
  check "a number no state has changes nothing" tray_tip_is "$SIGN_IN_TIP"
  probe tray-forget; wait_for 5 tray_icon absent; probe taskbar-created
  check "the icon added again after a shell restart keeps the state" wait_for 10 tray_tip_is "$SIGN_IN_TIP"
  probe post $WM_ENGINE_STATE 1
  check "engine ready: the program's own tooltip" wait_for 5 tray_tip_is "Quelvar - Voice Dictation for Windows"

  echo "== tray menu: Escape keeps running, Exit Completely quits"
  probe post $WM_TRAY_CALLBACK 1 $WM_RBUTTONUP
  if wait_for 5 bash -c "wine '$PROBE' menu 2>/dev/null | grep -q open"; then
    ok "right click opens the tray menu"; shot tray-menu
    probe key $VK_ESCAPE
    check "Escape closes the menu" wait_for 5 bash -c "wine '$PROBE' menu 2>/dev/null | grep -q none"
    sleep 0.3
    check "program keeps running after Escape" alive
    check "window still hidden after Escape" main_hidden
  else
    fail "right click opens the tray menu"
  fi
  # A real click on our icon in Wine's system tray window.
  tray=$(xdotool search --onlyvisible --name 'Wine System Tray' 2>/dev/null | head -n1)
  if [ -n "$tray" ]; then
    eval "$(xdotool getwindowgeometry --shell "$tray")"
    shot tray-icon
    check "the tray shows the program's icon" python3 "$HERE/pill_check.py" "$ART/tray-icon.png" "$X" "$Y" icon
    xdotool mousemove $((X + 9)) $((Y + 10)); sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1
  else
    fail "Wine's system tray window shows an icon"
    probe post $WM_TRAY_CALLBACK 1 $WM_LBUTTONUP
  fi
  check "a left click on the tray icon opens the window started hidden" wait_for 5 main_visible
  probe close
  check "close hides it again (keep in tray by default)" wait_for 5 main_hidden
  probe post $WM_TRAY_CALLBACK 1 $WM_RBUTTONUP
  wait_for 5 bash -c "wine '$PROBE' menu 2>/dev/null | grep -q open"
  probe key $VK_DOWN; probe key $VK_RETURN
  check "menu \"Open Quelvar\" opens the window" wait_for 5 main_visible
  probe close
  check "close hides it once more" wait_for 5 main_hidden
  probe post $WM_TRAY_CALLBACK 1 $WM_RBUTTONUP
  wait_for 5 bash -c "wine '$PROBE' menu 2>/dev/null | grep -q open"
  # Open Quelvar, Paste Last Dictation, then Exit Completely.
  probe key $VK_DOWN; probe key $VK_DOWN; probe key $VK_DOWN; probe key $VK_RETURN
  stop_wait 10
  check "Exit Completely ends the program with exit code 0 (got $rc)" test "$rc" = 0
  check "trace ends with the quit step and code 0 (got: $(trace_steps))" quit_with_code_0
  sleep 0.5
  check "the tray icon is gone" bash -c "! xdotool search --onlyvisible --name 'Wine System Tray' >/dev/null 2>&1"
fi
kill_app

echo "== keepInTray false in the module, started hidden: the first close quits"
# The host's own file beside the program says true; the module's stored
# preference, which the module posts to the host's window found by its class
# (hidden, with no active window), wins.
printf '{\n  "theme": "dark",\n  "keepInTray": true\n}\n' >"$OUT/settings.json"
mkdir -p "$MODULE_DATA"
cp "$MODULE_DATA/settings.json" "$ART/module-settings.before" 2>/dev/null
printf '{"keepInTray":false}' >"$MODULE_DATA/settings.json"
if start --startup; then
  probe close
  stop_wait 10
  check "first close quits with exit code 0 (got $rc)" test "$rc" = 0
  check "trace ends with the quit step and code 0 (got: $(trace_steps))" quit_with_code_0
fi
kill_app
rm -f "$OUT/settings.json" "$MODULE_DATA/settings.json"
[ -f "$ART/module-settings.before" ] && cp "$ART/module-settings.before" "$MODULE_DATA/settings.json"

echo "== 144 DPI: the first window fits the screen, the pill takes the scale"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w
if start; then
  # 1380x850 x 1.5 is larger than the screen: the window takes the whole work area.
  check "main window fills the ${SCREEN_W}x$SCREEN_H work area ($(probe show "$MAIN_CLASS"))" \
    wait_for 10 bash -c "wine '$PROBE' show $MAIN_CLASS 2>/dev/null | grep -q '^visible=1 0 0 $SCREEN_W $SCREEN_H'"
  probe post $WM_HUD_STATE 2
  check "pill is 252 x 48 physical pixels, 72 px above the bottom" wait_for 5 bash -c \
    "wine '$PROBE' show $HUD_CLASS 2>/dev/null | grep -q '^visible=1 $(( (SCREEN_W - 252) / 2 )) $(( SCREEN_H - 72 )) 252 48'"
  sleep 0.3; shot dpi-144
  probe post $WM_KEEP_IN_TRAY 0; probe close; stop_wait 10
  check "closes with exit code 0 (got $rc)" test "$rc" = 0
fi
kill_app
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
cp "$LOG" "$ART/app_crash.log" 2>/dev/null

echo "host suite: $failures failure(s)"
[ "$failures" -eq 0 ]
