#!/usr/bin/env bash
# The user's own shortcuts under Wine, with the engine stand-in and notepad
# in front: a dictation with Right Ctrl held as the trigger; Right Ctrl+C
# while nothing is dictated copies as usual and shows no bar; "Paste Last
# Dictation" by its shortcut (Ctrl+Alt+V) and from the tray menu lands in
# notepad; the recorder in Settings takes Ctrl+Alt+Space (screenshots in
# both themes, a refusal with its reason), which then toggles a dictation.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common/dictation_lib.sh"
EXE="$OUT/Quelvar.exe"
T1="Right control dictation" T2="Combination toggle dictation"
WM_RBUTTONUP=0x0205 WM_LBUTTONDBLCLK=0x0203 VK_DOWN=0x28 VK_RETURN=0x0D
app=""
trap lib_cleanup EXIT

require_built "$EXE" "$HOST_PROBE" "$DESK_PROBE_DIR/desktop_probe.exe"
stub_start "$T1" 800 || exit 1
fresh_module_files
printf '%s' '{"primaryTrigger":"Custom shortcut","customTrigger":"Right Ctrl","pasteLastShortcut":"Ctrl+Alt+V","launchOnStartup":false}' >"$SETTINGS"
notepad_start || exit 1
PROBE="$ART/probe.txt" PROBE_FILE="$ART/probe.txt"
rm -f "$PROBE"
(cd /tmp && QUELVAR_UI_PROBE="$(winpath "$PROBE")" exec wine "$EXE" --tray) >"$ART/quelvar.log" 2>&1 &
app=$!
check "the hotkeys start" wait_for 120 probe_is app.hotkeys started
check "the engine page's functions are installed" wait_for 180 stub_saw installed
watch_start "$ART/watch.log" || fail "the screen watch starts"
notepad_focus || fail "notepad has the focus"
xdotool type --delay 40 'Before: '
notepad_is() { [ "$(notepad_text)" = "text=[$1]" ]; }

echo "== Right Ctrl held: a dictation"
from=$(watch_lines)
xdotool keydown Control_R
if wait_for 20 watched_since "$from" "bar listening"; then
  ok "holding Right Ctrl shows \"Listening...\""
  wait_for 30 bash -c "curl -sk --max-time 5 https://127.0.0.1:$PORT/state | grep -q '\"dictate\"'" ||
    fail "the page's dictation button was pressed"
  sleep 1.5
  xdotool keyup Control_R
  check "its release transcribes" wait_for 30 watched_since "$from" "bar transcribing"
  check "the text lands in notepad" wait_for 60 notepad_is "Before: $T1"
  check "the bar hides after the paste" wait_for 30 bar_hidden_after "$from" pasted
else
  xdotool keyup Control_R
  fail "holding Right Ctrl shows \"Listening...\""
  grep 'is held with key' "$ART/quelvar.log" | head -n3 | sed 's/^/      /'
fi
echo "      notepad: $(notepad_text)"

echo "== Right Ctrl+C: a copy, no dictation"
wait_out_pasted
xdotool key ctrl+a; sleep 0.3
from=$(watch_lines)
xdotool keydown Control_R; sleep 0.1; xdotool key c; sleep 0.1; xdotool keyup Control_R
check "notepad's text is on the clipboard" wait_for 10 bash -c "[ \"\$(cd '$DESK_PROBE_DIR' && wine ./desktop_probe.exe clipboard 2>/dev/null | tr -d '\r')\" = 'clipboard=[Before: $T1]' ]"
# A hold past the threshold with C pressed in it: cancelled, nothing pasted.
xdotool key End; sleep 0.2
xdotool keydown Control_R; sleep 0.6; xdotool key c; sleep 0.1; xdotool keyup Control_R
sleep 2
nothing_transcribed() { ! watched_since "$from" "bar transcribing"; }
check "no dictation was transcribed (the bar never said \"Transcribing...\")" nothing_transcribed
check "notepad still holds only the first dictation" notepad_is "Before: $T1"
shot 1-after-ctrl-c

echo "== Paste Last Dictation: by its shortcut, then from the tray"
from=$(watch_lines)
xdotool key ctrl+alt+v
check "Ctrl+Alt+V pastes the last dictation again" wait_for 30 notepad_is "Before: $T1$T1"
check "with the bar's \"Pasted to Cursor!\"" wait_for 10 watched_since "$from" "bar pasted"
wait_out_pasted
host_probe post $WM_TRAY_CALLBACK 1 $WM_RBUTTONUP >/dev/null
if wait_for 5 bash -c "[ \"\$(wine '$HOST_PROBE' menu 2>/dev/null | tr -d '\r')\" = open ]"; then
  shot 2-tray-menu
  host_probe key $VK_DOWN >/dev/null; host_probe key $VK_DOWN >/dev/null; host_probe key $VK_RETURN >/dev/null
  check "the tray's \"Paste Last Dictation\" pastes into notepad, in front before the menu" \
    wait_for 30 notepad_is "Before: $T1$T1$T1"
else
  fail "the tray menu opens"
fi
echo "      notepad: $(notepad_text)"

echo "== the recorder: Ctrl+Alt+Space, in both themes"
host_probe post $WM_TRAY_CALLBACK 1 $WM_LBUTTONDBLCLK >/dev/null
if wait_for 30 drawn sidebar.settings && wait_for 10 window_origin; then
  # (No window manager: the main window is raised over notepad by hand.)
  WIN=$(xdotool search --onlyvisible --name '^Quelvar$' | head -n1)
  xdotool windowraise "$WIN"; xdotool windowfocus "$WIN" 2>/dev/null; sleep 0.5
  click sidebar.settings
  click settings.nav.2; settle
  click settings.customShortcut
  check "\"Custom shortcut...\" opens the recorder" wait_for 10 drawn settings.recorderDialog
  settle; shot 3-recorder-light-listening
  xdotool keydown Control_R; sleep 0.3; xdotool keyup Control_R
  check "it takes Right Ctrl on its own" wait_for 10 drawn "settings.recorderKeys Right Ctrl"
  click settings.recorderAgain
  wait_for 10 drawn "settings.recorderKeys Press the key or keys…" || echo "      not listening again"
  xdotool keydown Control_L; sleep 0.2; xdotool keydown Alt_L; sleep 0.2; xdotool keydown space; sleep 0.2
  xdotool keyup space; sleep 0.2; xdotool keyup Alt_L; sleep 0.1; xdotool keyup Control_L
  check "it takes Ctrl+Alt+Space" wait_for 10 drawn "settings.recorderKeys Ctrl+Alt+Space"
  settle; shot 4-recorder-light-chosen
  click settings.recorderUse
  check "the choice is stored" wait_for 10 bash -c "grep -q '\"customTrigger\":\"Ctrl+Alt+Space\"' '$SETTINGS'"
  check "the recorder closes" wait_for 10 gone settings.recorderDialog
  # (Each section scrolls into view over 350 ms: the next control is looked up after.)
  click settings.nav.1; settle; click settings.darkMode
  check "the dark theme is on" wait_for 10 bash -c "grep -q '\"isDark\":true' '$SETTINGS'"
  click settings.nav.2; settle
  click settings.customShortcut
  wait_for 10 drawn settings.recorderDialog
  settle; shot 5-recorder-dark-listening
  xdotool key Escape
  check "Esc is refused with its reason" wait_for 10 drawn "settings.recorderMessage"
  check "the keys box names it" drawn "settings.recorderKeys Esc"
  settle; shot 6-recorder-dark-refused
  click settings.recorderCancel
  check "Cancel closes it" wait_for 10 gone settings.recorderDialog
  check "the stored choice stays" bash -c "grep -q '\"customTrigger\":\"Ctrl+Alt+Space\"' '$SETTINGS'"
  host_probe close >/dev/null
else
  fail "the main window opens on the settings"
fi

echo "== Ctrl+Alt+Space toggles"
stub_config --data-urlencode "transcript=$T2" --data-urlencode "silent=0"
notepad_focus || notepad_focus || fail "notepad has the focus again"
xdotool key End
wait_out_pasted
from=$(watch_lines)
xdotool key ctrl+alt+space
if wait_for 20 watched_since "$from" "bar listening"; then
  ok "a press of Ctrl+Alt+Space starts a dictation"
  sleep 1.5
  xdotool key ctrl+alt+space
  check "the next press finishes it" wait_for 30 watched_since "$from" "bar transcribing"
  check "the text lands in notepad" wait_for 60 notepad_is "Before: $T1$T1$T1$T2"
else
  fail "a press of Ctrl+Alt+Space starts a dictation"
fi
echo "      notepad: $(notepad_text)"
cp "$MODULE_LOG" "$ART/module.log" 2>/dev/null

host_probe post $WM_KEEP_IN_TRAY 0 >/dev/null
host_probe close >/dev/null
check "Quelvar.exe quits" wait_for 60 bash -c "! kill -0 $app 2>/dev/null"
app=""
echo "shortcuts: $failures failure(s); screenshots in $ART"
[ "$failures" -eq 0 ]
