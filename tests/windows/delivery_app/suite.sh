#!/usr/bin/env bash
# The whole program under Wine (DevTools backend, the engine page's
# stand-in): a user who switches to another window while speaking gets
# nothing typed there and "Copied – press Ctrl+V"; Esc while recording and
# while transcribing cancels (nothing pasted, nothing stored, "Cancelled"),
# the window in front gets no Esc while it is claimed, and gets it again
# once the dictation has ended.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common/dictation_lib.sh"
EXE="$OUT/Quelvar.exe"
PROBE_DIR="$QUELVAR_WIN_BUILD/tests/delivery"
TRANSCRIPT="Meant for notepad"
app="" target=""
cleanup() {
  [ -n "$target" ] && kill "$target" 2>/dev/null
  lib_cleanup
}
trap cleanup EXIT
require_built "$EXE" "$HOST_PROBE" "$DESK_PROBE_DIR/desktop_probe.exe" "$PROBE_DIR/delivery_probe.exe"
dprobe() { (cd "$PROBE_DIR" && wine ./delivery_probe.exe "$@" 2>/dev/null | tr -d '\r'); }
rows() { sqlite3 "$DB" 'select count(*) from dictations' 2>/dev/null || echo 0; }

dictation_stage "$TRANSCRIPT" 300
printf '{"launchOnStartup":false}' >"$SETTINGS"
watch_start "$ART/watch.log" || { echo "FAIL: the screen watch did not start"; exit 1; }
PROBE_FILE="$ART/probe.txt"
quelvar_launch "$EXE" "$ART/quelvar.log" --tray
check "the hotkeys start" wait_for 120 probe_is app.hotkeys started
check "the engine page loads" wait_for 180 stub_saw installed

# A window of another program that tells each Esc it receives.
(cd "$PROBE_DIR" && exec wine ./delivery_probe.exe esc-target 600) >"$ART/esc-target.log" 2>/dev/null &
target=$!
wait_for 60 grep -q 'esc target open' "$ART/esc-target.log" || fail "the Esc target window opens"
TWID=""
for _ in $(seq 1 100); do
  TWID=$(xdotool search --onlyvisible --name 'Esc target' 2>/dev/null | head -n1)
  [ -n "$TWID" ] && break
  sleep 0.2
done
target_focus() {
  xdotool windowraise "$TWID" 2>/dev/null
  xdotool windowfocus --sync "$TWID" 2>/dev/null || xdotool windowfocus "$TWID"
  wait_for 10 bash -c "[ \"\$(wine '$HOST_PROBE' foreground 2>/dev/null | tr -d '\r')\" = QuelvarEscTarget ]"
}
escapes() { grep -c '^esc' "$ART/esc-target.log"; }
started() {   # started FROM: F8 pressed, "Listening..." and the page's dictation button
  local from="$1" dictates
  dictates=$(stub_count dictate)
  tap F8 0.1
  wait_for 30 watched_since "$from" "bar listening" &&
    wait_for 30 bash -c "[ \"\$(curl -sk --max-time 5 https://127.0.0.1:$PORT/state | grep -o '\"dictate\"' | wc -l)\" -gt $dictates ]"
}

# --- 1. Started in notepad, ended in another program: nothing typed there ---
notepad_focus
from=$(watch_lines)
check "the dictation starts in notepad" started "$from"
target_focus || fail "the other program comes in front"
sleep 1   # the user speaks
tap F8 0.1
check "the bar says \"Copied – press Ctrl+V\"" wait_for 60 watched_since "$from" "bar copied"
shot 1-copied
check "notepad got nothing" test "$(notepad_text)" = "text=[]"
check "the dictation waits on the clipboard" test "$(dprobe clipboard)" = "clipboard=[$TRANSCRIPT]"
check "it is stored" test "$(rows)" = 1
wait_for 30 bar_hidden_after "$from" copied

# --- 2. Esc while recording ---
stored=$(rows)
target_focus
before=$(escapes)
from=$(watch_lines)
check "a dictation starts" started "$from"
tap Escape
check "Esc while recording: the bar says \"Cancelled\"" wait_for 30 watched_since "$from" "bar cancelled"
shot 2-cancelled
check "the page's voice input is cancelled" wait_for 30 stub_saw cancel
check "the window in front got no Esc while it was claimed" test "$(escapes)" = "$before"
check "the bar hides after \"Cancelled\"" wait_for 10 bar_hidden_after "$from" cancelled
tap Escape
check "once the dictation ended, Esc reaches the window in front" wait_for 10 bash -c "[ \$(grep -c '^esc' '$ART/esc-target.log') -gt $before ]"
sleep 1
check "Esc while recording: nothing stored" test "$(rows)" = "$stored"

# --- 3. Esc while transcribing ---
stub_config --data-urlencode "delay=3000"
cancels=$(stub_count cancel)
texts=$(stub_count text)
from=$(watch_lines)
check "another dictation starts" started "$from"
sleep 1
tap F8 0.1
check "it transcribes" wait_for 30 watched_since "$from" "bar transcribing"
tap Escape
check "Esc while transcribing: the bar says \"Cancelled\"" wait_for 30 watched_since "$from" "bar cancelled"
check "the page's voice input is cancelled again" wait_for 30 bash -c "[ \$(curl -sk --max-time 5 https://127.0.0.1:$PORT/state | python3 -c \"import json,sys; print(json.load(sys.stdin)['events'].count('cancel'))\") -gt $cancels ]"
# The page still puts its text in the editor; a poll would find it within 400 ms.
check "the page's text comes all the same" wait_for 30 bash -c "[ \$(curl -sk --max-time 5 https://127.0.0.1:$PORT/state | python3 -c \"import json,sys; print(json.load(sys.stdin)['events'].count('text'))\") -gt $texts ]"
sleep 1
check "Esc while transcribing: nothing stored" test "$(rows)" = "$stored"
check "Esc while transcribing: notepad still empty" test "$(notepad_text)" = "text=[]"

echo "  delivery_app: $failures failure(s)"
[ "$failures" -eq 0 ]
