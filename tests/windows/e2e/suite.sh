#!/usr/bin/env bash
# Quelvar as a user has it, under Wine: the program installed in a folder with
# a space in its path, started twice against HTTPS stand-ins of both engines'
# pages (the product's addresses unchanged, --host-resolver-rules).
#   1. The first start, hidden ("--startup", as the Run value starts it): an
#      old history.json beside the program and the predecessor's Run value
#      are there before it. Notepad has the focus, text on both sides of the
#      cursor; a Caps Lock hold, a double-tap (hands-free, ended by a third
#      tap) and F8 twice each dictate into it; a page that never gives text;
#      a microphone the system refuses (the window comes forward with its
#      notice).
#   2. Started by hand (main window shown): the dashboard's recent list and
#      the History badge show the dictations; the engine switched to mistral
#      in the dashboard's selector; dictations into notepad again.
#   3. "Keep running in the tray" off and started hidden again: a dictation
#      into notepad standing in for an application run as administrator
#      stays on the clipboard ("Copied – press Ctrl+V"), stored; the close
#      button ends the program.
# Each stage is checked on the screen (the floating bar's pixels, by a probe
# that notes the time of every change), in notepad's text, in quelvar.db, in
# the settings file and in the registry.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common/dictation_lib.sh"
PIX="$QUELVAR_SOURCE/tests/windows/engine/check_pixels.py"
INSTALL_UNIX="$WINEPREFIX/drive_c/Program Files/Quelvar"
INSTALL_WIN='C:\Program Files\Quelvar'
EXE_WIN="$INSTALL_WIN\\Quelvar.exe"
PROBE_FILE="$ART/probe.txt"
app=""

trap lib_cleanup EXIT

require_built "$OUT/Quelvar.exe" "$HOST_PROBE" "$DESK_PROBE_DIR/desktop_probe.exe"

sql() { sqlite3 "$DB" "$1" 2>/dev/null; }
sql_is() { test "$(sql "$1")" = "$2"; }
rows() { sql "SELECT count(*) FROM dictations" || echo 0; }
run_value() { wine reg query "$RUN_KEY" /v "$1" 2>/dev/null | tr -d '\r' | grep -E "^ +$1 +REG_SZ" | sed -E "s/^ +$1 +REG_SZ +//"; }
# Controls by name: the module writes their rectangles, in view pixels.
badge_is() { test "$(value_of sidebar.historyCount)" = "$1"; }
recent_is() { has "dashboard.recentCount $1"; }
keep_in_tray() {   # keep_in_tray true|false: the module's stored preference, other settings kept
  python3 -c 'import json, sys
p = sys.argv[1]
settings = json.load(open(p, encoding="utf-8"))
settings["keepInTray"] = sys.argv[2] == "true"
json.dump(settings, open(p, "w", encoding="utf-8"))' "$SETTINGS" "$1"
}
start_quelvar() {   # start_quelvar N [ARGS]: the Nth start, from the install folder, as Explorer or the Run value does
  local n="$1"; shift
  quelvar_launch "$EXE_WIN" "$ART/quelvar.log" "$@"
  check "the hotkeys start" wait_for 120 probe_is app.hotkeys started
}
quit_quelvar() {
  host_probe post $WM_KEEP_IN_TRAY 0 >/dev/null
  host_probe close >/dev/null
  check "Quelvar.exe quits" wait_for 60 bash -c "! kill -0 $app 2>/dev/null"
  wait "$app" 2>/dev/null
  app=""
  check "the browser closes with it" wait_for 60 browser_gone
}
# After a dictation: the bar's states as the screen showed them, and its
# hiding about 1.4 s after "Pasted to Cursor!".
bar_went() {
  check "$1: the bar showed listening, transcribing, pasted, then hid, once (seen: $states)" \
    test "${named#starting,}" = "listening,transcribing,pasted,hidden"
  check "$1: the dictation ran until the key that ends it (\"Transcribing...\" ${transcribing_ms} ms after it)" \
    test "$transcribing_ms" -ge -100
  # 1.4 s by the program's timer. Soft: the upper bound is how late a loaded
  # machine runs the loop's timers, not the program's behaviour.
  # Held, not hidden at once: the screen watch can see "Pasted" a little late
  # on a loaded machine, so the lower bound leaves room for that (the hold's
  # own length is the host's, tested on its logic).
  check "$1: the bar hid about 1.4 s after \"Pasted to Cursor!\" (${hide_ms} ms)" test "$hide_ms" -ge 1000 -a "$hide_ms" -le 6000
}
# The transcript at the cursor (just before "] right."), the text around it
# as it was before the dictation.
typed() { before="$text"; }
notepad_is() { check "$1: notepad reads [$2] (got [$text])" test "$text" = "$2"; }
pasted_at_cursor() {   # pasted_at_cursor NAME TRANSCRIPT
  local want="${before%] right.}$2] right."
  check "$1: \"$2\" pasted at the cursor, the text around it intact (got [$text])" test "$text" = "$want"
}
# The keyboard light as Windows programs read it (GetKeyState in the screen
# watch, which runs throughout). The X server's own lock state is not it:
# Wine does not pass synthetic keys (the program's correction) on to X, and
# takes X's state back at the next real key event.
caps_is() { [ "$(grep ' caps ' "$WATCH_LOG" | tail -n1 | cut -d' ' -f3)" = "$1" ]; }
caps_off() { check "$1: the Caps Lock light is off" wait_for 5 caps_is off; }
stored() {   # stored NAME TEXT [WORDS]: the row with its duration and word count (default: wc -w's)
  local words
  words=${3:-$(echo "$2" | wc -w)}
  check "$1: stored with its duration and $words words" wait_for 20 sql_is \
    "SELECT auto_pasted || '|' || (duration_ms > 1000) || '|' || word_count FROM dictations WHERE text = '$2'" "1|1|$words"
}

# --- the program in its folder; what a predecessor left ---
rm -rf "$INSTALL_UNIX" && mkdir -p "$INSTALL_UNIX"
cp -r "$OUT/Quelvar.exe" "$OUT/quelvar_engine.dll" "$OUT/WebView2Loader.dll" "$OUT/data" "$INSTALL_UNIX/"
cat >"$INSTALL_UNIX/history.json" <<'JSON'
[{"id":"legacy-1","text":"An old note from the first version","timestamp":"2026-03-02T09:15:00.000","autoPasted":true,"durationMs":4200},
 {"id":"legacy-2","text":"Second old note","timestamp":"2026-03-03T17:40:00.000","autoPasted":false,"durationMs":2100}]
JSON
wine reg add "$RUN_KEY" /v Mirelund /t REG_SZ /d '"C:\Mirelund\Mirelund.exe" --startup' /f >/dev/null 2>&1
wine reg delete "$RUN_KEY" /v Quelvar /f >/dev/null 2>&1
check "the predecessor's Run value is there before the first start" test -n "$(run_value Mirelund)"

dictation_stage "Hello" 1500
watch_start "$ART/watch.log" || { echo "FAIL: the screen watch did not start"; exit 1; }
notepad_focus
# The light as the watch reads it follows the key.
tap Caps_Lock
check "the watch sees the Caps Lock light come on" wait_for 5 caps_is on
tap Caps_Lock
check "and go off" wait_for 5 caps_is off
xdotool type --delay 40 'Left [] right.'
xdotool key --delay 60 Left Left Left Left Left Left Left Left
shot 0-notepad

echo "== 1. first start, hidden (--startup), duckAi"
start_quelvar 1 --startup
check "the engine page loads under the engine's address" wait_for 180 stub_saw loaded
check "the page functions are installed" wait_for 60 stub_saw installed
check "no main window shown" main_hidden
check "notepad keeps the focus" test "$(host_probe foreground)" = Notepad
tray=$(xdotool search --onlyvisible --name 'Wine System Tray' 2>/dev/null | head -n1)
if [ -n "$tray" ]; then
  eval "$(xdotool getwindowgeometry --shell "$tray")"
  shot 1-tray
  check "the tray shows the program's icon" python3 "$PILL_CHECK" "$ART/1-tray.png" "$X" "$Y" icon
else
  fail "the tray shows the program's icon"
fi

echo "-- first-start side effects"
check "settings.json: keepInTray true" wait_for 30 grep -q '"keepInTray": *true' "$SETTINGS"
check "settings.json: launchOnStartup true" wait_for 30 grep -q '"launchOnStartup": *true' "$SETTINGS"
check "Run value \"Quelvar\" = [\"$EXE_WIN\" --startup] (got [$(run_value Quelvar)])" \
  wait_for 30 bash -c "[ \"\$(wine reg query '$RUN_KEY' /v Quelvar 2>/dev/null | tr -d '\r' | grep -E '^ +Quelvar +REG_SZ' | sed -E 's/^ +Quelvar +REG_SZ +//')\" = '\"$EXE_WIN\" --startup' ]"
check "the predecessor's Run value is gone" test -z "$(run_value Mirelund)"
check "history.json migrated: its two rows in quelvar.db" wait_for 30 sql_is \
  "SELECT group_concat(id || ':' || duration_ms || ':' || word_count, ' ') FROM (SELECT * FROM dictations WHERE id LIKE 'legacy-%' ORDER BY id)" \
  "legacy-1:4200:7 legacy-2:2100:3"
check "history.json renamed to history.json.migrated_bak" \
  bash -c "[ ! -e '$INSTALL_UNIX/history.json' ] && [ -s '$INSTALL_UNIX/history.json.migrated_bak' ]"

echo "-- dictations into notepad"
text="Left [] right."
BEFORE=$(rows)
typed; dictate hold hold "One held."
bar_went hold
pasted_at_cursor hold "One held."
caps_off hold
stored hold "One held."
typed; dictate doubletap doubletap "Two, hands-free."
bar_went doubletap
pasted_at_cursor doubletap "Two, hands-free."
caps_off doubletap
stored doubletap "Two, hands-free." 3  # a hyphen separates words
typed; dictate f8 f8 "Three by F8 — ça va?"
bar_went f8
pasted_at_cursor f8 "Three by F8 — ça va?"
stored f8 "Three by F8 — ça va?" 5  # the dash is no word
check "three rows stored, one per dictation" test "$(rows)" = $((BEFORE + 3))

echo "-- a page that never gives text"
EXPECT="$text"
BEFORE=$(rows)
dictate f8 silent "never shown" silent
check "silent: the bar went from \"Transcribing...\" to \"Nothing recognised\", then hidden (seen: $states)" \
  test "${named#starting,}" = "listening,transcribing,nothingRecognised,hidden"
# "Nothing recognised" is held 3 s (a loaded machine only makes it longer).
check "silent: \"Nothing recognised\" held at least 2.5 s (${hide_ms} ms)" test "${hide_ms:-0}" -ge 2500
notepad_is silent "$EXPECT"
check "silent: no row stored" test "$(rows)" = "$BEFORE"
shot 1-after

echo "-- a microphone that Windows refuses"
EXPECT="$text"
BEFORE=$(rows)
stub_config --data-urlencode refuse=1
notepad_focus
tap F8
check "refused: the page was refused the microphone" wait_for 30 stub_saw "microphone refused: NotAllowedError"
check "refused: the hidden main window comes forward" wait_for 30 main_visible
check "refused: the dashboard shows the notice and its way to the setting" \
  wait_for 60 bash -c "grep -q '^dashboard.microphoneNotice ' '$PROBE_FILE' && grep -q '^dashboard.microphoneSettings ' '$PROBE_FILE'"
check "refused: the bar hides" wait_for 10 hud_hidden
check "refused: the module says why with an error line" \
  wait_for 10 grep -qE ' ERROR \[DictationController\] The microphone was refused \(NotAllowedError\); the dictation ended$' "$MODULE_LOG"
settle
shot 1-microphone-refused
text=$(notepad_text | sed -n 's/^text=\[\(.*\)\]$/\1/p')
notepad_is refused "$EXPECT"
check "refused: no row stored" test "$(rows)" = "$BEFORE"
stub_config --data-urlencode refuse=0
quit_quelvar
cp "$MODULE_LOG" "$ART/module-1.log" 2>/dev/null

echo "== 2. started by hand, main window shown"
start_quelvar 2
check "the main window is shown" wait_for 60 main_visible
check "the main window drew its sidebar" wait_for 90 has sidebar.history
ROWS=$(rows)
check "the History badge counts $ROWS dictations" wait_for 30 badge_is "$ROWS"
check "the recent list holds them" wait_for 30 recent_is "$ROWS"
check "the duckAi page loads again" wait_for 180 bash -c "[ \$(curl -sk --max-time 5 https://127.0.0.1:$PORT/state | grep -o '\"installed\"' | wc -l) -ge 2 ]"
WIN=$(xdotool search --onlyvisible --name '^Quelvar$' | head -n1)
xdotool windowraise "$WIN" 2>/dev/null; move_window "$WIN" 0 0
shot 2-dashboard
loads=$(stub_count installed)
listed=""
for _ in 1 2 3; do   # (the first click may only give the window the focus)
  click dashboard.engineSelector
  if wait_for 3 has dashboard.engine.mistral; then listed=1; break; fi
done
check "the selector lists mistral" test -n "$listed"
shot 2-selector
if [ -n "$listed" ]; then click dashboard.engine.mistral; fi
# (Open: the selector's list has closed again before its entry was clicked.)
check "speechEngine mistral stored" wait_for 20 grep -q '"speechEngine": *"mistral"' "$SETTINGS"
check "the mistral page loads under its address" wait_for 180 stub_saw "page mistral"
shot 2-mistral
# The user closes the window (it stays in the tray) and dictates into notepad.
host_probe close >/dev/null
check "closing the window keeps the program in the tray" wait_for 20 main_hidden
notepad_focus
typed; dictate f8 mistral-f8 "Four from mistral."
bar_went mistral-f8
pasted_at_cursor mistral-f8 "Four from mistral."
stored mistral-f8 "Four from mistral."
typed; dictate hold mistral-hold "Five held."
bar_went mistral-hold
pasted_at_cursor mistral-hold "Five held."
caps_off mistral-hold
stored mistral-hold "Five held."
host_probe post "$WM_TRAY_CALLBACK" 1 0x0203 >/dev/null   # a double click on the tray icon
check "the tray icon opens the window again" wait_for 20 main_visible
xdotool windowraise "$WIN" 2>/dev/null; sleep 1
check "the History badge counts $((ROWS + 2))" wait_for 30 badge_is $((ROWS + 2))
check "the recent list holds $((ROWS + 2))" wait_for 30 recent_is $((ROWS + 2))
shot 2-dashboard-after
quit_quelvar
cp "$MODULE_LOG" "$ART/module-2.log" 2>/dev/null

echo "== 3. \"Keep running in the tray\" off, started hidden (--startup) as at sign-in"
keep_in_tray false
installs=$(stub_count installed)
# Notepad stands in for an application run as administrator (Wine has no
# integrity levels; the platform layer takes the class named here as one).
QUELVAR_STAND_IN_ELEVATED_CLASS=Notepad start_quelvar 3 --startup
check "no main window shown" main_hidden
installed_more_than() { [ "$(stub_count installed 2>/dev/null || echo 0)" -gt "$1" ]; }
check "the engine page is ready" wait_for 180 installed_more_than "$installs"
# The browser of the tests is a Linux chromium behind a shell script: once
# its DevTools connection is up the program closes it at exit; before that it
# can end only the script's Wine process (a Windows browser is ended whole).
check "the program is connected to its browser" wait_for 60 bash -c "[ \"\$(grep -c 'DevTools backend ready' '$MODULE_LOG')\" -ge 3 ]"
echo "-- a dictation into a window run as administrator"
notepad_focus
BEFORE=$(rows)
typed; dictate f8 elevated "Six, for an admin window." copied
check "elevated: the bar showed listening, transcribing, copied, then hid (seen: $states)" \
  test "${named#starting,}" = "listening,transcribing,copied,hidden"
# "Copied – press Ctrl+V" asks the user to act: held about 4 s, longer than "Pasted".
check "elevated: the bar hid about 4 s after \"Copied – press Ctrl+V\" (${hide_ms} ms)" \
  test "$hide_ms" -ge 3600 -a "$hide_ms" -le 9000
notepad_is elevated "$before"
check "elevated: the transcript waits on the clipboard" test "$(desk_probe clipboard)" = "clipboard=[Six, for an admin window.]"
check "elevated: the row is stored all the same" wait_for 20 sql_is \
  "SELECT count(*) FROM dictations WHERE text = 'Six, for an admin window.'" 1
check "elevated: one more row" test "$(rows)" = $((BEFORE + 1))
# No window is active when the program starts hidden: the module still tells
# the host the stored preference, so the close button ends the program.
host_probe close >/dev/null
check "with the preference off, closing the window quits the program" wait_for 60 bash -c "! kill -0 $app 2>/dev/null"
wait "$app" 2>/dev/null
app=""
check "the browser closes with it" wait_for 60 browser_gone
cp "$MODULE_LOG" "$ART/module-3.log" 2>/dev/null
# The suites after this one share the prefix: the preference back on.
keep_in_tray true

watch_stop
rm -rf "$INSTALL_UNIX"
echo "e2e: $failures failure(s); screenshots in $ART"
[ "$failures" -eq 0 ]
