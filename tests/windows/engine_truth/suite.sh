#!/usr/bin/env bash
# What the user is told when the engine's page does not cooperate, under
# Wine: Quelvar.exe with the DevTools backend on Debian's chromium and the
# HTTPS stand-in of the duckAi page, switched between its modes without a
# reload. Notepad has the focus; each case is one F8 dictation (F8 again
# once "Listening..." shows). For each: the bar's states in order with their
# times (host_probe's watch), what notepad got, what quelvar.db got, and a
# screenshot of the bar's last message (<case>.png). The states are written
# to states.txt; the page's own times to page-log.json.
#   late      the microphone opens 2 s after the click: "Listening..." only
#             after the page's "microphone open", printed side by side
#   altName   the voice button under an alternative name: recorded, pasted
#   selfText  the page posts its own text without recording: nothing pasted
#             or stored, "Not recorded – see Quelvar" after 6 s
#   hang      getUserMedia never resolves: the same
#   alert     the page shows its error alert: "Not recorded – see Quelvar"
#   noVoice   no voice button: "Not recorded – see Quelvar" at once
#   silent    a stop that yields no text: "Nothing recognised" and its toast
#   signedOut a "Log in" button instead of the voice button: no
#             "Listening...", "Not recorded – see Quelvar", the dashboard
#             names sign-in (dashboard-signed-out.png)
# F8 → "Starting..." on screen is printed per case with its median.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common/dictation_lib.sh"
EXE="$OUT/Quelvar.exe"
PROBE="$ART/probe.txt" PROBE_FILE="$ART/probe.txt"
WM_SHOW_MAIN_WINDOW=1227
app=""
trap lib_cleanup EXIT

require_built "$EXE" "$HOST_PROBE" "$DESK_PROBE_DIR/desktop_probe.exe"

rows() { sqlite3 "$DB" "SELECT count(*) FROM dictations" 2>/dev/null || echo 0; }
toast_said() { grep -qF "[MainScreen] Toast: $1" "$ART/quelvar.log" 2>/dev/null; }
first_since() {   # first_since FROM STATE: the watch's time of the first "bar STATE" after line FROM
  tail -n +"$(( $1 + 1 ))" "$WATCH_LOG" | awk -v s="$2" '$2 == "bar" && $3 == s {print $1; exit}'
}

dictation_stage "words from the page" 300
watch_start "$ART/watch.log" || { echo "FAIL: the screen watch did not start"; exit 1; }
quelvar_launch "$EXE" "$ART/quelvar.log" --tray
check "the hotkeys start" wait_for 120 probe_is app.hotkeys started
check "the engine page loads under the engine's address" wait_for 180 stub_saw loaded
check "the page functions are installed" wait_for 60 stub_saw installed
check "notepad has the focus" notepad_focus
xdotool type --delay 40 'Text: '

: >"$ART/states.txt"
starts=""
# run_case NAME MODE FINAL [silent]: FINAL is pasted, notRecorded or nothingRecognised.
run_case() {
  local name="$1" mode="$2" final="$3" silent="${4:-0}" from first end rows_before text_before starting_at listen_at
  echo "-- $name"
  stub_config --data-urlencode "mode=$mode" --data-urlencode "silent=$silent" \
    --data-urlencode "transcript=words from the page"
  check "$name: the page shows its mode" wait_for 10 stub_saw "mode $mode"
  wait_for 15 hud_hidden
  wait_out_pasted
  notepad_focus
  from=$(watch_lines); rows_before=$(rows); text_before=$(notepad_text)
  first=$(now_ms); tap F8 0.1
  check "$name: \"Starting...\" shows" wait_for 10 watched_since "$from" "bar starting"
  end=$first
  if [ "$final" != notRecorded ]; then
    check "$name: \"Listening...\" shows" wait_for 20 watched_since "$from" "bar listening"
    sleep "$SPEAK_SECONDS"   # the user speaks
    end=$(now_ms); tap F8 0.1
  fi
  if wait_for 40 watched_since "$from" "bar $final"; then
    shot "$name"
    ok "$name: the bar shows its last message ($final)"
  else
    fail "$name: the bar shows $final"
  fi
  wait_for 15 bar_hidden_after "$from" "$final"
  eval "$(python3 "$COMMON/timeline.py" "$WATCH_LOG" "$from" "$first" "$end")"
  starting_at=$(first_since "$from" starting)
  listen_at=$(first_since "$from" listening)
  [ -n "$starting_at" ] && starts="$starts $((starting_at - first))"
  echo "$name $states starting_ms=$(( ${starting_at:-0} - first )) listen_ms=$listen_ms hide_ms=$hide_ms" >>"$ART/states.txt"
  echo "      $name: bar $states; F8 -> \"Starting...\" $(( ${starting_at:-0} - first )) ms; listening at ${listen_at:--}"
  case "$final" in
    pasted)
      check "$name: states starting, listening, transcribing, pasted, hidden (seen: $states)" \
        test "$named" = "starting,listening,transcribing,pasted,hidden"
      check "$name: the text pasted into notepad" wait_for 10 bash -c "[ \"\$(cd '$DESK_PROBE_DIR' && wine ./desktop_probe.exe edit-text Notepad 2>/dev/null | tr -d '\r')\" != '$text_before' ]"
      check "$name: one row stored" test "$(rows)" = $((rows_before + 1)) ;;
    notRecorded)
      check "$name: states starting, notRecorded, hidden; never listening (seen: $states)" \
        test "$named" = "starting,notRecorded,hidden"
      check "$name: nothing pasted" test "$(notepad_text)" = "$text_before"
      check "$name: nothing stored" test "$(rows)" = "$rows_before" ;;
    nothingRecognised)
      check "$name: states starting, listening, transcribing, nothingRecognised, hidden (seen: $states)" \
        test "$named" = "starting,listening,transcribing,nothingRecognised,hidden"
      check "$name: nothing pasted" test "$(notepad_text)" = "$text_before"
      check "$name: nothing stored" test "$(rows)" = "$rows_before" ;;
  esac
}

run_case late late pasted
# The page's own time of "microphone open" beside the bar's "Listening...".
stub_state >"$ART/page-log.json"
opened=$(python3 -c "import json,sys; l=json.load(open(sys.argv[1]))['log']; t=[a for w,a in l if w=='microphone open']; print(t[-1] if t else 0)" "$ART/page-log.json")
from_late=$(grep -n ' bar starting$' "$WATCH_LOG" | head -n1 | cut -d: -f1)
listened=$(first_since "$(( ${from_late:-1} - 1 ))" listening)
echo "      late: page microphone open at $opened, bar \"Listening...\" at ${listened:-none} (+$(( ${listened:-0} - opened )) ms)"
check "late: \"Listening...\" first appears after the page's recording began" test -n "$listened" -a "${listened:-0}" -ge "$opened"
run_case altName altName pasted
run_case selfText selfText notRecorded
run_case hang hang notRecorded
run_case alert alert notRecorded
run_case noVoice noVoice notRecorded
run_case silent normal nothingRecognised 1
check "silent: the toast says nothing was recognised" wait_for 10 toast_said "Nothing was recognised. – Retry"
run_case signedOut signedOut notRecorded
check "signedOut: the toast names sign-in and its action" \
  wait_for 10 toast_said "Not recorded: the speech engine's page asks you to sign in. – Engine Login / Setup"
# The main window from the tray: the dashboard's voice card names the cause.
host_probe post $WM_TRAY_CALLBACK 1 0x0203 >/dev/null
check "signedOut: the dashboard names sign-in" wait_for 30 has "dashboard.failureNotice Not recorded: the speech engine's page asks you to sign in."
check "signedOut: with its action" has dashboard.failureAction
check "signedOut: the chip says the same" wait_for 20 has "dashboard.chip Sign in needed – open Engine Login / Setup"
tray_tip_is() { wine "$HOST_PROBE" tray-tip 2>/dev/null | tr -d '\r' | grep -qxF "$1"; }
check "signedOut: the tray icon's tooltip says the same" \
  wait_for 20 tray_tip_is "Quelvar – Sign in needed – open Engine Login / Setup"
# The main window raised over notepad, as the program's own "show" does.
host_probe post $WM_SHOW_MAIN_WINDOW 0 >/dev/null
check "the main window is in front" wait_for 10 bash -c "[ \"\$(wine '$HOST_PROBE' foreground 2>/dev/null | tr -d '\r')\" = $MAIN_CLASS ]"
check "the main window shows the dashboard" wait_for 10 has dashboard.failureAction
shot dashboard-signed-out
check "the error lines name the causes" grep -q 'ended: signInNeeded' "$MODULE_LOG"

median=$(echo $starts | tr ' ' '\n' | sort -n | awk '{a[NR]=$1} END {if (NR) print (NR % 2 ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)); else print -1}')
echo "      F8 -> \"Starting...\" on screen (ms):$starts; median $median"
# The time itself is a benchmark figure (docs/benchmarks.md), not a check.
cp "$MODULE_LOG" "$ART/app_crash.log" 2>/dev/null

echo "engine_truth: $failures failure(s)"
[ "$failures" -eq 0 ]
