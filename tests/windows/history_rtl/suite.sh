#!/usr/bin/env bash
# Right-to-left text on the History page, and a hidden window that draws
# nothing. Over a history whose newest dictations are long Hebrew, Arabic
# and Devanagari texts, the History page at 1280 and 900 px: the Hebrew
# card's lines stay inside its text column, laid out from its right
# (history-rtl-<width>.png), and no card's parts leave it. Then the window is
# closed to the tray and a dictation goes into notepad: the view draws no
# frame while hidden (the floating bar, a window of the host, still shows
# its stages); opened from the tray, it draws the History page with the new
# dictation counted. The same once more with the window minimised.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common/dictation_lib.sh"
EXE="$OUT/Quelvar.exe"
TRANSCRIPT="שלום, זו הכתבה חדשה בזמן שהחלון סגור"
app=""
trap lib_cleanup EXIT
require_built "$EXE" "$HOST_PROBE" "$DESK_PROBE_DIR/desktop_probe.exe"

# CPU time the program's process has taken, in clock ticks (for the record, not checked).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app/stat" 2>/dev/null || echo 0; }
frames_past() { [ "$(frames)" -gt "$1" ] 2>/dev/null; }
status_counts() { drawn "history.status $1 saved dictations"; }
# Notepad takes the keys: the pointer over it (without a window manager the
# keys follow the pointer), raised and focused.
focus_notepad() {
  local X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getwindowgeometry --shell "$WID" 2>/dev/null)"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) 2>/dev/null
  notepad_focus || notepad_focus
}
# paste_mode: how the dictation ends: pasted into notepad, or copied when
# notepad could not be given the focus (what is checked here is the frames).
paste_mode() {
  focus_notepad >/dev/null && return 0
  echo "      notepad did not take the focus (foreground: $(host_probe foreground)): the text is copied" >&2
  echo copied
}
rows_are() { [ "$(python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from dictations').fetchone()[0])" "$DB" 2>/dev/null)" = "$1" ]; }
# check_card NAME [rtl]: the first card's text inside its column, in a new screenshot NAME
check_card() {
  local x y w h
  settle; window_origin
  read -r x y w h <<<"$(rect_of history.card0)"
  xdotool mousemove 1279 0; sleep 0.3
  shot "$1"
  python3 "$HERE/card_text_check.py" "$ART/$1.png" $((WX + x)) $((WY + y)) "$w" "$h" ${2:-} | sed "s/^/      $1: /"
  check "$1: the card's text stays inside it" test "${PIPESTATUS[0]}" = 0
  check "$1: no part of a card leaves it" python3 "$COMMON/check_layout.py" "$PROBE_FILE"
}

stub_start "$TRANSCRIPT" 800 || exit 1
fresh_module_files
mkdir -p "$(dirname "$DB")"
python3 "$QUELVAR_SOURCE/tests/windows/screens/seed_history.py" "$DB" 5 3 11
python3 - "$DB" <<'PY'
import sqlite3, sys, time
texts = [
    ("rtl-ar", "مرحبا بكم جميعا، نتحدث اليوم عن الاجتماع في المكتب الجديد غدا صباحا مع الفريق كله " * 5),
    ("rtl-hi", "नमस्ते दुनिया, आज हम कल सुबह की बैठक के बारे में बात कर रहे हैं और सबको बुलाएंगे " * 4),
    ("rtl-he", "שלום לכולם, היום אנחנו מדברים על הפגישה של מחר בבוקר במשרד החדש עם כל הצוות ועם David מ-Quelvar " * 6),
]
now = int(time.time() * 1000)
db = sqlite3.connect(sys.argv[1])
for i, (id_, text) in enumerate(texts):
    words = len(text.split())
    db.execute("INSERT INTO dictations VALUES (?, ?, ?, 1, 20000, ?, ?)", (id_, text.strip(), now - (3 - i) * 1000, words, words * 3))
db.commit()
PY
printf '%s' '{"keepInTray":true,"launchOnStartup":false}' >"$SETTINGS"
notepad_start || exit 1
PROBE_FILE="$ART/probe.txt"
rm -f "$PROBE_FILE"
(cd /tmp && QUELVAR_UI_PROBE="$(winpath "$PROBE_FILE")" exec wine "$EXE") >"$ART/quelvar.log" 2>&1 &
app=$!
check "the main window draws its sidebar" wait_for 120 drawn sidebar.history
wait_for 10 main_on_screen || fail "the main window is on the screen"

echo "== long right-to-left lines on the History page"
move_window "$WIN" 0 0
host_probe size 1280 800 >/dev/null
click sidebar.history
check "the History page lists the 8 dictations" wait_for 30 status_counts 8
check_card history-rtl-1280 rtl
host_probe size 900 800 >/dev/null
check_card history-rtl-900 rtl

echo "== closed to the tray during a dictation: nothing drawn"
check "the engine page's functions are installed" wait_for 180 stub_saw installed
watch_start "$ART/watch.log" || fail "the screen watch starts"
host_probe close >/dev/null
check "closing the window keeps the program in the tray" wait_for 20 main_hidden
settle
f0=$(frames)
c0=$(cpu_ticks); sleep 5; c1=$(cpu_ticks)
echo "      hidden at rest: $((c1 - c0)) CPU ticks in 5 s (load $(cut -d' ' -f1-3 /proc/loadavg))"
mode=$(paste_mode)
dictate f8 hidden "$TRANSCRIPT" $mode
check "the dictation is stored" wait_for 20 rows_are 9
f1=$(frames)
check "no frame drawn while hidden ($f0 -> $f1)" test "$f0" = "$f1"
check "the start-up probes still answer while hidden" probe_is app.engine ready
host_probe post "$WM_TRAY_CALLBACK" 1 0x0203 >/dev/null   # a double click on the tray icon
check "the tray icon opens the window again" wait_for 20 main_visible
check "shown again, it draws" wait_for 20 frames_past "$f1"
check "the History page counts the new dictation" wait_for 30 status_counts 9
check_card history-shown-again

echo "== minimised during a dictation: nothing drawn"
host_probe post 0x0112 0xF020 >/dev/null   # WM_SYSCOMMAND SC_MINIMIZE
settle
f2=$(frames)
mode=$(paste_mode)
dictate f8 minimised "$TRANSCRIPT" $mode
check "the second dictation is stored" wait_for 20 rows_are 10
f3=$(frames)
check "no frame drawn while minimised ($f2 -> $f3)" test "$f2" = "$f3"
host_probe post 0x0112 0xF120 >/dev/null   # SC_RESTORE
check "restored, it draws" wait_for 20 frames_past "$f3"
check "the History page counts both new dictations" wait_for 30 status_counts 10
settle; shot history-restored

host_probe post "$WM_KEEP_IN_TRAY" 0 >/dev/null; host_probe close >/dev/null
wait_for 30 bash -c "! kill -0 $app 2>/dev/null" || kill "$app" 2>/dev/null
wait "$app" 2>/dev/null; app=""
echo "history_rtl: $failures failure(s); screenshots in $ART"
[ "$failures" -eq 0 ]
