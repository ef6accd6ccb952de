#!/usr/bin/env bash
# The user leaves and comes back, and the session ends, under Wine: Quelvar.exe
# with the DevTools backend on Debian's chromium and the engine page's
# stand-in, notepad in front.
#   1. A dictation when the session locks (the message Windows sends to the
#      session window): the bar hides at once, nothing reaches notepad or the
#      clipboard, and what the page still transcribes is in the history as not
#      pasted. Unlocked: the page is checked, and F8 dictates into notepad.
#   2. The end of the session (wineboot --end-session) right after a
#      dictation: the row is in quelvar.db, the database closed (no -wal
#      file left), and the browser gone.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common/dictation_lib.sh"
EXE="$OUT/Quelvar.exe"
SESSION_CLASS=Quelvar_SessionEvents
WM_WTSSESSION_CHANGE=0x02B1 WTS_SESSION_LOCK=7 WTS_SESSION_UNLOCK=8
app=""
started=$(date +%s)
trap lib_cleanup EXIT

require_built "$EXE" "$HOST_PROBE" "$DESK_PROBE_DIR/desktop_probe.exe"

stub_start "Said before the lock" 1200 || exit 1
fresh_module_files
notepad_start || exit 1
PROBE_FILE="$ART/probe.txt"
rm -f "$PROBE_FILE"
(cd /tmp && QUELVAR_UI_PROBE="$(winpath "$PROBE_FILE")" exec wine "$EXE" --tray) >"$ART/quelvar.log" 2>&1 &
app=$!
check "the hotkeys start" wait_for 120 probe_is app.hotkeys started
check "the page functions are installed" wait_for 180 stub_saw installed
check "the session window exists" bash -c "wine '$HOST_PROBE' show $SESSION_CLASS 2>/dev/null | grep -q '^visible=0'"
notepad_focus || fail "notepad has the focus"
rows() { sqlite3 "$DB" "SELECT text || '|' || auto_pasted FROM dictations ORDER BY id;" 2>/dev/null | tr '\n' ';'; }

# --- 1. locked during a dictation ---
tap F8 0.1
check "F8 shows the floating bar" wait_for 30 hud_visible
check "the page's dictation button was pressed" wait_for 30 stub_saw dictate
sleep 1
check "the lock is answered" bash -c "wine '$HOST_PROBE' send $SESSION_CLASS $WM_WTSSESSION_CHANGE $WTS_SESSION_LOCK 2>/dev/null | grep -q result="
check "the bar hides at the lock" wait_for 10 hud_hidden
check "the page's voice input was stopped" wait_for 30 stub_saw transcribe
check "what the page still gave is stored, not pasted" wait_for 30 bash -c "[ \"\$(sqlite3 '$DB' 'SELECT text || \"|\" || auto_pasted FROM dictations;' 2>/dev/null)\" = 'Said before the lock|0' ]"
sleep 1
check "nothing reached notepad" test "$(notepad_text)" = "text=[]"
check "the text is not on the clipboard" bash -c "! (cd '$DESK_PROBE_DIR' && wine ./desktop_probe.exe clipboard 2>/dev/null) | grep -q 'Said before'"
check "the bar stayed hidden" hud_hidden
cp "$MODULE_LOG" "$ART/module-locked.log" 2>/dev/null

# --- unlocked: the page checked, F8 dictates again ---
check "the unlock is answered" bash -c "wine '$HOST_PROBE' send $SESSION_CLASS $WM_WTSSESSION_CHANGE $WTS_SESSION_UNLOCK 2>/dev/null | grep -q result="
echo "      $(( $(date +%s) - started )) s"
check "the engine page answers after the unlock" wait_for 30 grep -qs 'The speech engine answers after the session came back' "$MODULE_LOG"
stub_config --data-urlencode "transcript=After the unlock" --data-urlencode "silent=0"
notepad_focus || fail "notepad has the focus again"
tap F8 0.1
check "F8 starts after the unlock" wait_for 30 hud_visible
sleep 1.2
tap F8 0.1
check "the dictation after the unlock lands in notepad" wait_for 60 bash -c "[ \"\$(cd '$DESK_PROBE_DIR' && wine ./desktop_probe.exe edit-text Notepad 2>/dev/null | tr -d '\r')\" = 'text=[After the unlock]' ]"

echo "      $(( $(date +%s) - started )) s"
# --- 2. the session ends right after a dictation ---
check "the database runs with its write-ahead log" test -f "$DB-wal"
check "the browser runs" test -n "$(browser_pids)"
stub_config --data-urlencode "transcript=The last words" --data-urlencode "silent=0"
wait_for 30 hud_hidden
sleep 1   # "pasted" is held 2 s, the bar hides after 1.4 s: F8 waits for the rest
tap F8 0.1
wait_for 30 hud_visible
sleep 1
tap F8 0.1
wait_for 60 bash -c "cd '$DESK_PROBE_DIR' && wine ./desktop_probe.exe edit-text Notepad 2>/dev/null | grep -q 'The last words'"
# (Notepad, holding changed text, would ask whether to save it and hold the
# end of the session: it goes first.)
kill "$notepad" 2>/dev/null; wait "$notepad" 2>/dev/null; notepad=""
t0=$(date +%s%3N)
(cd /tmp && timeout 60 wine wineboot --end-session) >"$ART/wineboot.log" 2>&1
echo "      wineboot --end-session returned after $(( $(date +%s%3N) - t0 )) ms"
cp "$MODULE_LOG" "$ART/module.log" 2>/dev/null
check "the module heard the end of the session" grep -q 'Windows is ending the session' "$MODULE_LOG"
check "the history was closed before the answer" grep -q 'History database closed' "$MODULE_LOG"
# (The answer waits 4.5 s at most; a browser slower to close on a loaded
# machine is closed just after it.)
check "the speech engine closes" wait_for 20 grep -q 'Speech engine closed' "$MODULE_LOG"
check "no -wal file is left" test ! -e "$DB-wal"
check "every dictation is in the history" test "$(rows)" = "Said before the lock|0;After the unlock|1;The last words|1;"
check "the browser is gone" wait_for 10 browser_gone

kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; app=""
echo "session: $failures failure(s) in $(( $(date +%s) - started )) s; logs in $ART"
[ "$failures" -eq 0 ]
