#!/usr/bin/env bash
# The end of the session on the WebView2 backend, under Wine: Quelvar.exe
# through Microsoft's WebView2Loader.dll on the test tree's stand-in runtime
# (tests/windows/webview2_runtime), whose completions and page messages come
# as messages posted to its own window on the UI thread, as the real
# runtime's do. A dictation is stopped and, while its page still transcribes
# (the text due 1.5 s after the stop), the session ends (wineboot
# --end-session): by the time every window has answered, the text is stored
# without a paste, the database is closed (no -wal file), and nothing reached
# notepad or the clipboard.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common/dictation_lib.sh"
EXE="$OUT/Quelvar.exe"
RUNTIME="$QUELVAR_WIN_BUILD/tests/webview2_runtime"
TEXT="Said as the session ends"
TEXT_DELAY_MS=1500
app=""
started=$(date +%s)
trap lib_cleanup EXIT

require_built "$EXE" "$HOST_PROBE" "$RUNTIME/EBWebView/x64/EmbeddedBrowserWebView.dll"

dictation_stage "$TEXT" "$TEXT_DELAY_MS"
PROBE_FILE="$ART/probe.txt"
STANDIN_LOG="$ART/standin.log"
rm -f "$STANDIN_LOG"
WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="$(winpath "$RUNTIME")" QUELVAR_WEBVIEW2_STANDIN_LOG="$(winpath "$STANDIN_LOG")" \
  quelvar_launch "$EXE" "$ART/quelvar.log" --tray
clipboard_free_of() { ! desk_probe clipboard | grep -q -- "$1"; }
logged() { grep -qs -- "$1" "$MODULE_LOG"; }
rows() { sqlite3 "$DB" "SELECT text || '|' || auto_pasted FROM dictations ORDER BY id;" 2>/dev/null | tr '\n' ';'; }
# The page's own time of its last EVENT (epoch ms), or 0.
page_time() {
  stub_state | python3 -c "
import json, sys
t = [at for what, at in json.load(sys.stdin)['log'] if what == sys.argv[1]]
print(t[-1] if t else 0)" "$1"
}

check "the WebView2 backend is chosen" wait_for 120 logged 'Browser: WebView2 backend, runtime'
check "the hotkeys start" wait_for 120 probe_is app.hotkeys started
check "the page functions are installed through the WebView2 view" wait_for 180 stub_saw installed
check "no move to the DevTools backend" bash -c "! grep -q 'moving to the DevTools backend' '$MODULE_LOG'"
sleep 2
notepad_focus || fail "notepad has the focus"

tap F8 0.1
check "F8 shows the floating bar" wait_for 30 hud_visible
check "the page's dictation button was pressed" wait_for 30 stub_saw dictate
sleep 1
tap F8 0.1
check "the page's voice input was stopped" wait_for 30 stub_saw transcribe
# What notepad holds, read until it closes at the end of the session.
( while kill -0 "$notepad" 2>/dev/null; do notepad_text >>"$ART/notepad-at-answer.txt"; sleep 0.2; done ) &
t0=$(now_ms)
(cd /tmp && timeout 60 wine wineboot --end-session) >"$ART/wineboot.log" 2>&1
t1=$(now_ms)
# What the answer saw, read at once.
rows_at_answer=$(rows)
wal_at_answer=$([ -e "$DB-wal" ] && echo left || echo none)
text_at=$(page_time text)
echo "      wineboot --end-session returned after $(( t1 - t0 )) ms; the page's text came $(( text_at - t0 )) ms after it began"
cp "$MODULE_LOG" "$ART/module.log" 2>/dev/null
check "the module heard the end of the session" logged 'Windows is ending the session'
check "the page's text came after the end of the session began (got $(( text_at - t0 )) ms)" test "$text_at" -gt "$t0"
check "the answer waited for the page's text" test "$t1" -ge "$text_at"
check "the text was stored, not pasted, before the answer (got [$rows_at_answer])" test "$rows_at_answer" = "$TEXT|0;"
check "the text was not given up" bash -c "! grep -q 'did not come before the session ended' '$MODULE_LOG'"
check "the history was closed before the answer (no -wal file)" test "$wal_at_answer" = none
# (Notepad answers the end of the session and closes: what it held is read
# by the watch below only while it runs.)
check "notepad was read during the end of the session" test -s "$ART/notepad-at-answer.txt"
check "nothing was pasted into notepad" bash -c "! grep -q 'Said as the session' '$ART/notepad-at-answer.txt'"
check "the text is not on the clipboard" clipboard_free_of 'Said as the session'
check "the speech engine closes" wait_for 20 logged 'Speech engine closed'
check "the browser is gone" wait_for 20 browser_gone

kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; app=""
echo "webview2_endsession: $failures failure(s) in $(( $(date +%s) - started )) s; logs in $ART"
[ "$failures" -eq 0 ]
