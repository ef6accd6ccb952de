#!/usr/bin/env bash
# A day's use of Quelvar.exe with the keyboard alone, over a seeded history:
# Ctrl+2 and Ctrl+F to search the history, Escape to clear the search, Tab
# to a card's Copy (the clipboard holds its text) and Delete (the count goes
# down), Ctrl+3 and the arrow keys through the statistics ranges, Ctrl+4 to
# the settings: the engine chosen from its menu with the arrow keys (Escape
# closes the menu), a program's file name typed for its paste method (a path
# refused with its reason, then a name and its method chosen), the export
# through Windows' save dialog, the dark theme.
# No mouse click and no pointer over a control; the pointer rests in a corner.
# The focus ring is found through the probe file ("focus": the control's
# rectangle) and its colour checked on screenshots in both themes; the window
# draws nothing once the keys stop, and a mouse click hides the ring.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="$QUELVAR_WIN_BUILD/out"
EXE="$OUT/Quelvar.exe"
ART="$QUELVAR_ARTIFACTS"
RUN="$QUELVAR_WIN_BUILD/keyboard-suite"
PROBE_DIR="$QUELVAR_WIN_BUILD/tests/desktop"
source "$QUELVAR_SOURCE/tests/windows/suite_lib.sh"

quelvar_folders
PROBE_FILE="$RUN/probe.txt"
ERR="$ART/stderr.txt"
declare -A ACCENT=([light]=F26B1D [dark]=F77A33)

# --- The probe file: control rectangles in view pixels ---
status_is() { test "$(grep '^history.status ' "$PROBE_FILE" 2>/dev/null | tr -d '\r' | awk '{$1=""; NF-=4; print substr($0, 2)}')" = "$1"; }
badge_is() { test "$(value_of sidebar.historyCount)" = "$1"; }
loads_past() { [ "$(value_of statistics.loads)" -gt "$1" ] 2>/dev/null; }
setting_is() { test "$(setting "$1")" = "$2"; }
rows() { sqlite3 "$DB" "SELECT count(*) FROM dictations"; }

# --- Keys (key, move_to, tab_to: the shared helpers) ---
WIN=""
shot_later() { sleep "${2:-0.3}"; shot "$1"; }   # shot_later NAME [PAUSE]
# The ring's colour on a screenshot: pixels of the accent on the line 3 to 4
# px outside the control's top and bottom edges (anti-aliased: the nearest).
ring_in() {   # ring_in SHOT THEME
  read -r x y w h <<<"$(rect_of focus)"
  python3 - "$ART/$1.png" "${ACCENT[$2]}" $((WX + x)) $((WY + y)) "$w" "$h" <<'EOF'
import subprocess, sys
image, accent, x, y, w, h = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
want = tuple(int(accent[i:i + 2], 16) for i in (0, 2, 4))
def row(yy):
    x0, n = x + 12, max(1, w - 24)
    out = subprocess.run(["convert", image, "-crop", f"{n}x1+{x0}+{yy}", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    return [tuple(out[i:i + 3]) for i in range(0, len(out), 3)]
def close(p):
    return all(abs(a - b) <= 40 for a, b in zip(p, want))
best = 0
for edge in (y - 5, y - 4, y - 3, y + h + 2, y + h + 3, y + h + 4):
    px = row(edge)
    best = max(best, sum(close(p) for p in px) / len(px))
print(f"      ring: {best:.0%} of the edge in the accent #{accent}")
sys.exit(0 if best >= 0.8 else 1)
EOF
}

stop() {
  if alive; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  pid=""
  wineserver -w 2>/dev/null || true
}
trap stop EXIT

for f in "$EXE" "$OUT/data/app.so" "$PROBE_DIR/desktop_probe.exe"; do [ -f "$f" ] || { fail "missing $f"; exit 1; }; done
mkdir -p "$RAD" "$LAD" "$RUN"
rm -f "$DB"* "$PROBE_FILE" "$ERR"
python3 "$QUELVAR_SOURCE/tests/windows/screens/seed_history.py" "$DB" 60 30 13
total=$(rows)
TEAM=$(sqlite3 "$DB" "SELECT count(*) FROM dictations_fts WHERE dictations_fts MATCH '\"team\"*'")
printf '{"isDark":false,"keepInTray":false,"launchOnStartup":false}' >"$LAD/settings.json"
ok "seeded $total dictations"

echo "== start"
(cd "$RUN" && QUELVAR_UI_PROBE="$(winpath "$RUN")\\probe.txt" WINEDEBUG=-all exec wine "$EXE" 2>"$ERR") &
pid=$!
wait_for 90 drawn sidebar.history || { fail "Quelvar.exe showed its sidebar"; exit 1; }
WIN=$(xdotool search --onlyvisible --name '^Quelvar$' | head -1)
xdotool windowmove "$WIN" 0 0 windowsize "$WIN" 1280 800 2>/dev/null
xdotool windowfocus --sync "$WIN" 2>/dev/null
sleep 1
eval "$(xdotool getwindowgeometry --shell "$WIN")"; WX=$X WY=$Y
# The pointer rests on the top bar's empty right end, over no control, for the whole day.
park() { xdotool mousemove $((WX + 1270)) $((WY + 5)); }
park
settle
check "no focus ring before a key" gone focus
check "the badge counts $total" wait_for 20 badge_is "$total"

echo "== Ctrl+2: History; Ctrl+F: the search"
key ctrl+2
check "Ctrl+2 opens History" wait_for 10 status_is "$total saved dictations"
key ctrl+1
check "Ctrl+1 opens the dashboard" wait_for 10 gone history.search
key ctrl+f
check "Ctrl+F opens History" wait_for 10 drawn history.search
check "Ctrl+F puts the focus in the search field" wait_for 5 focus_on history.search
xdotool type --delay 80 team
check "typed \"team\": $TEAM matches" wait_for 10 status_is "Found $TEAM matching dictations"
key Escape
check "Escape clears the search" wait_for 10 status_is "$total saved dictations"
key Escape
settle

echo "== copy and delete a card"
newest_id=$(sqlite3 "$DB" "SELECT id FROM dictations ORDER BY timestamp DESC LIMIT 1")
newest_text=$(sqlite3 "$DB" "SELECT text FROM dictations ORDER BY timestamp DESC LIMIT 1")
check "Tab reaches the first card's Copy" tab_to history.card0.copy
settle; shot_later keyboard-focus-light
check "the focus ring is drawn in the light theme's accent" ring_in keyboard-focus-light light
key Return
clipboard_is() { test "$( (cd "$PROBE_DIR" && timeout 60 wine ./desktop_probe.exe clipboard 2>/dev/null) | tr -d '\r')" = "clipboard=[$1]"; }
check "Enter on Copy puts the dictation on the clipboard" wait_for 20 clipboard_is "$newest_text"
check "Tab moves on to its Delete" tab_to history.card0.delete 1
key space
check "Space on Delete: $((total - 1)) saved dictations" wait_for 10 status_is "$((total - 1)) saved dictations"
check "the badge reads $((total - 1))" wait_for 10 badge_is "$((total - 1))"
check "the row left the database" test "$(sqlite3 "$DB" "SELECT count(*) FROM dictations WHERE id = '$newest_id'")" = 0

echo "== Ctrl+3: the statistics ranges with the arrow keys"
key ctrl+3
check "the range buttons show" wait_for 20 drawn statistics.range7
wait_for 60 drawn statistics.readyMs; settle
check "Tab reaches the 7 days range" tab_to statistics.range7
check "Right arrow moves to 30 days" move_to statistics.range30 Right 1
loads=$(value_of statistics.loads)
key Return
check "Enter on 30 days reloads the figures" wait_for 30 loads_past "${loads:-0}"

echo "== Ctrl+4: settings"
key ctrl+4
check "the settings page shows" wait_for 20 drawn settings.engine
settle
check "Tab reaches the engine selector" tab_to settings.engine
key space
check "Space opens the engine menu" wait_for 5 drawn "settings.option.Voice Mode 2"
key Escape
check "Escape closes it" wait_for 5 gone "settings.option.Voice Mode 2"
check "the focus is back on the engine selector" wait_for 3 focus_on settings.engine
tab_to settings.engine >/dev/null
key space
wait_for 5 drawn "settings.option.Voice Mode 2"
check "Down arrow moves to Voice Mode 2" move_to "settings.option.Voice Mode 2" Down 3
key Return
check "Enter chooses it: speechEngine stored as mistral" wait_for 10 setting_is speechEngine mistral
check "the menu closed" wait_for 5 gone "settings.option.Voice Mode 2"

echo "== a program's paste method, its name typed"
paste_methods_are() { test "$(python3 -c "import json,sys; print(json.dumps(json.load(open(sys.argv[1])).get('pasteMethods', {}), sort_keys=True))" "$LAD/settings.json" 2>/dev/null)" = "$1"; }
check "Tab reaches the program name field" tab_to settings.pasteProgramName 30
xdotool type --delay 60 'C:\Tools\Notes.exe'
# Every typed letter is in the field before the next key (Wine may still be
# handing them over when xdotool returns).
wait_for 10 probe_is settings.pasteProgramTyped 'C:\Tools\Notes.exe'
key Return
check "Enter on a path: the reason shows under the field" wait_for 5 drawn settings.pasteProgramError
check "the focus stays on the field" focus_on settings.pasteProgramName
# Out and back in by Tab: the field keeps its text; Ctrl+A and typing replace it.
check "Shift+Tab leaves the field" move_to settings.pasteProgram shift+Tab 1
check "Tab comes back to it" tab_to settings.pasteProgramName 1
key ctrl+a
xdotool type --delay 60 'Notes.EXE'
check "typing again takes the reason away" wait_for 5 gone settings.pasteProgramError
check "the field holds what was typed" wait_for 10 probe_is settings.pasteProgramTyped Notes.EXE
check "Tab moves on to Add" tab_to settings.pasteProgramAdd 1
key space
check "Space on Add takes the name, lower-cased" wait_for 5 probe_is settings.pasteProgramChosen notes.exe
check "Tab reaches the paste method" tab_to settings.pasteMethod 3
key space
check "Space opens its menu on Default" wait_for 5 focus_on settings.option.Default   # before any Down
check "Down arrow moves to Ctrl+Shift+V" move_to "settings.option.Ctrl+Shift+V" Down 4
key Return
check "Enter chooses it: pasteMethods stored for notes.exe" wait_for 10 paste_methods_are '{"notes.exe": "ctrlShiftV"}'

echo "== export through the save dialog, by keyboard"
EXPORT="$WINEPREFIX/drive_c/users/Public/quelvar-keyboard.json"
rm -f "$EXPORT"
check "Tab reaches Export" tab_to settings.exportJson 60
key Return
if wait_for 30 bash -c "xdotool search --name 'Save exported JSON file' >/dev/null 2>&1"; then
  ok "Enter opens the save dialog"
  check "the export file is written" dialog_enter_path 'Save exported JSON file' \
    'C:\users\Public\quelvar-keyboard.json' test -s "$EXPORT"
  n=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))))" "$EXPORT" 2>/dev/null)
  check "it holds every dictation ($n of $((total - 1)))" test "$n" = "$((total - 1))"
else
  fail "Enter opens the save dialog"
fi
dialog_dismiss 'Save exported JSON file'
xdotool windowfocus --sync "$WIN" 2>/dev/null; sleep 0.5

echo "== the dark theme"
check "Shift+Tab goes back up to the dark theme's tile" move_to settings.darkMode shift+Tab 60
key space
check "Space on it stores isDark true" wait_for 10 setting_is isDark True
settle; shot_later keyboard-focus-dark 0.5
check "the focus ring is drawn in the dark theme's accent" ring_in keyboard-focus-dark dark
check "Shift+Tab moves back to the light theme's tile" move_to settings.lightMode shift+Tab 1

echo "== idle after the keys: nothing drawn"
settle
f0=$(frames); sleep 3; f1=$(frames)
check "no frame drawn in 3 s after the last key ($f0 -> $f1)" test "$f0" = "$f1"

echo "== a mouse user sees no ring"
read -r x y w h <<<"$(rect_of sidebar.about)"
xdotool mousemove $((WX + x + w / 2)) $((WY + y + h / 2)); sleep 0.3
xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; sleep 0.4
park
check "a click opens About" wait_for 10 drawn about.link0
settle
check "no focus ring after the click" gone focus

stop
echo "keyboard: $failures failure(s)"
[ "$failures" -eq 0 ]
