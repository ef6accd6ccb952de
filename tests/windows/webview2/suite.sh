#!/usr/bin/env bash
# The WebView2 backend under Wine, through Microsoft's own WebView2Loader.dll:
# WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names a runtime folder whose
# EBWebView\x64\EmbeddedBrowserWebView.dll is the test tree's stand-in
# runtime (tests/windows/webview2_runtime), which drives Debian's chromium
# over the DevTools protocol on the engine page's stand-in.
#   1. F8 -> notepad through the WebView2 backend, with screenshots.
#   2. The browser killed while a dictation runs: the bar goes, nothing is
#      pasted; the module starts the engine again (a new environment on the
#      same profile) and the next dictation works.
#   3. The stand-in failing at each step (environment, controller, first
#      navigation), and a runtime folder with a broken DLL: the session moves
#      to the DevTools backend with the reason logged, the page loads there
#      and a whole dictation works; the DevTools browser killed during a
#      dictation is started again as well.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common/dictation_lib.sh"
EXE="$OUT/Quelvar.exe"
RUNTIME="$QUELVAR_WIN_BUILD/tests/webview2_runtime"
BROKEN="$QUELVAR_WIN_BUILD/tests/webview2_broken"
app=""

trap lib_cleanup EXIT

require_built "$EXE" "$HOST_PROBE" "$RUNTIME/EBWebView/x64/EmbeddedBrowserWebView.dll" \
  "$BROKEN/EBWebView/x64/EmbeddedBrowserWebView.dll"
check "the shipped WebView2Loader.dll is Microsoft's 1.0.3351.48" test \
  "$(sha256sum "$OUT/WebView2Loader.dll" | cut -d' ' -f1)" = 2d64a312551930dc56612cf358fcfd23133c0596a88c3ec1c467c392ff00b493

dictation_stage "Hello through WebView2" 800
watch_start "$ART/watch.log" || { echo "FAIL: host_probe watch did not start"; exit 1; }

# quelvar_start NAME RUNTIME_FOLDER FAIL_STEP: Quelvar.exe in the tray with
# that runtime folder (none: no folder) and the stand-in failing at that step.
quelvar_start() {
  local name="$1" folder="$2" failstep="$3"
  fresh_module_files
  STANDIN_LOG="$ART/$name-standin.log"
  PROBE="$ART/$name-probe.txt" PROBE_FILE="$ART/$name-probe.txt"
  rm -f "$STANDIN_LOG"
  local wv2=""
  [ "$folder" != none ] && wv2="$(winpath "$folder")"
  WEBVIEW2_BROWSER_EXECUTABLE_FOLDER="$wv2" QUELVAR_WEBVIEW2_STANDIN_FAIL="$failstep" \
    QUELVAR_WEBVIEW2_STANDIN_LOG="$(winpath "$STANDIN_LOG")" quelvar_launch "$EXE" "$ART/$name-quelvar.log" --tray
}
quelvar_quit() {   # quelvar_quit NAME
  cp "$MODULE_LOG" "$ART/$1-module.log" 2>/dev/null
  host_probe post $WM_KEEP_IN_TRAY 0 >/dev/null
  host_probe close >/dev/null
  check "$1: Quelvar.exe quits" wait_for 60 bash -c "! kill -0 $app 2>/dev/null"
  app=""
  wait_for 60 browser_gone || { echo "      $1: a browser was left; stopped"; for p in $(browser_pids); do kill "$p"; done; wait_for 20 browser_gone; }
}
# dashboard_names NAME LABEL: the main window opened from the tray shows
# which backend runs the page; a screenshot of it.
dashboard_names() {
  host_probe post $WM_TRAY_CALLBACK 1 0x0203 >/dev/null
  check "$1: the dashboard says \"$2\"" wait_for 30 grep -qs "^dashboard.backend $2 " "$PROBE"
  sleep 0.5; shot "$1-dashboard"
}
logged() { grep -qs -- "$1" "$MODULE_LOG"; }
standin_saw() { grep -qs -- "$1" "$STANDIN_LOG"; }
loads() { stub_count loaded; }
count_above() { [ "$(stub_count "$1")" -gt "$2" ]; }   # count_above EVENT N: the page noted EVENT more than N times
notepad_ends_with() { [[ "$(notepad_text)" == *"$1]" ]]; }

# --- 1. a whole dictation through the WebView2 backend ---
quelvar_start webview2 "$RUNTIME" ""
check "webview2: the WebView2 backend is chosen, runtime version from the stand-in's resource" \
  wait_for 120 logged 'Browser: WebView2 backend, runtime 138.0.3351.48'
check "webview2: the loader called the stand-in's entry point (runtime type 1, the profile folder)" \
  wait_for 60 standin_saw 'environment runtime-type=1 folder=.*webview_profile'
check "webview2: the environment options carry the switches against background throttling" \
  standin_saw 'arguments=--disable-background-timer-throttling --disable-renderer-backgrounding --disable-backgrounding-occluded-windows'
check "webview2: the page loads through the WebView2 view" wait_for 180 stub_saw loaded
check "webview2: the page functions are installed" wait_for 60 stub_saw installed
check "webview2: no move to the DevTools backend" bash -c "! grep -q 'moving to the DevTools backend' '$MODULE_LOG'"
notepad_focus
xdotool type --delay 40 'Before: '
dictate f8 webview2-f8 "Hello through WebView2"
check "webview2: the transcript is in notepad at the cursor" wait_for 30 notepad_ends_with "Before: Hello through WebView2"
row=$(sqlite3 "$DB" "SELECT text FROM dictations ORDER BY id DESC LIMIT 1;" 2>/dev/null)
check "webview2: the dictation is stored (got [$row])" test "$row" = "Hello through WebView2"

# --- 2. the browser killed during a dictation ---
notepad_focus
before_text=$(notepad_text)
before_loads=$(loads)
from=$(watch_lines)
stub_config --data-urlencode "transcript=Lost with the browser" --data-urlencode "silent=0"
wait_out_pasted
tap F8 0.1
check "killed: the dictation starts" wait_for 30 watched_since "$from" "bar listening"
shot killed-1-listening
sleep 1
for p in $(browser_pids); do kill -9 "$p" 2>/dev/null; done
check "killed: the stand-in reports the browser process gone" wait_for 30 standin_saw 'browser process exited'
check "killed: the bar hides" wait_for 30 bar_hidden_after "$from" listening
shot killed-2-hidden
check "killed: the module is told why and starts the engine again" \
  wait_for 60 logged 'The speech engine stopped: the WebView2 browser process exited'
check "killed: the stand-in makes a new environment on the same profile" \
  wait_for 120 bash -c "[ \$(grep -c '^environment runtime-type=1 folder=.*webview_profile ' '$STANDIN_LOG') -ge 2 ]"
check "killed: the page is loaded again" wait_for 120 bash -c "[ \$(curl -sk --max-time 5 https://127.0.0.1:$PORT/state | python3 -c \"import json,sys; print(json.load(sys.stdin)['events'].count('loaded'))\") -gt $before_loads ]"
check "killed: nothing was pasted" test "$(notepad_text)" = "$before_text"
check "killed: nothing was stored" test "$(sqlite3 "$DB" 'SELECT COUNT(*) FROM dictations;' 2>/dev/null)" = 1
wait_for 60 stub_saw installed
sleep 2
notepad_focus
dictate f8 after-restart "After the restart"
check "killed: the next dictation works" wait_for 30 notepad_ends_with "After the restart"
check "killed: the backend is still WebView2" bash -c "! grep -q 'moving to the DevTools backend' '$MODULE_LOG'"
dashboard_names webview2 "Engine view: WebView2"
quelvar_quit webview2

# --- 3. WebView2 cannot start: the session moves to the DevTools backend ---
# Each failing step of the stand-in, and a runtime folder whose DLL is broken:
# the reason is logged, the DevTools backend (on a profile of its own) loads
# the page and a whole dictation works there. In the first case the DevTools
# browser is then killed during a dictation, as in part 2.
for c in "environment:$RUNTIME:creating the WebView2 environment" "controller:$RUNTIME:creating the WebView2 controller" \
         "navigation:$RUNTIME:loading the first page in WebView2" "broken:$BROKEN:creating the WebView2 environment"; do
  IFS=: read -r name folder reason <<<"$c"
  step=$name; [ "$name" = broken ] && step=""
  before_installs=$(stub_count installed)
  quelvar_start "fallback-$name" "$folder" "$step"
  check "fallback-$name: WebView2 was tried first" wait_for 120 logged 'Browser: WebView2 backend, runtime'
  check "fallback-$name: the reason is logged and the session moves to DevTools" \
    wait_for 120 logged "WebView2 did not start ($reason"
  check "fallback-$name: the DevTools backend runs" wait_for 60 logged 'Browser: now on the DevTools backend'
  check "fallback-$name: the page loads on the DevTools backend and its functions are installed" \
    wait_for 180 count_above installed "$before_installs"
  sleep 2
  notepad_focus
  dictate f8 "fallback-$name" "Through DevTools after $name"
  check "fallback-$name: the transcript is in notepad" wait_for 30 notepad_ends_with "Through DevTools after $name"

  if [ "$name" = environment ]; then
    before_text=$(notepad_text)
    before_rows=$(sqlite3 "$DB" 'SELECT COUNT(*) FROM dictations;' 2>/dev/null)
    before_installs=$(stub_count installed)
    from=$(watch_lines)
    stub_config --data-urlencode "transcript=Lost with the DevTools browser" --data-urlencode "silent=0"
    wait_out_pasted
    tap F8 0.1
    check "devtools-killed: the dictation starts" wait_for 30 watched_since "$from" "bar listening"
    sleep 1
    for p in $(browser_pids); do kill -9 "$p" 2>/dev/null; done
    check "devtools-killed: the bar hides" wait_for 30 bar_hidden_after "$from" listening
    shot devtools-killed-hidden
    check "devtools-killed: the module starts the engine again" wait_for 60 logged 'The speech engine stopped'
    check "devtools-killed: the page is loaded again" wait_for 180 count_above installed "$before_installs"
    check "devtools-killed: nothing was pasted" test "$(notepad_text)" = "$before_text"
    check "devtools-killed: nothing was stored" \
      test "$(sqlite3 "$DB" 'SELECT COUNT(*) FROM dictations;' 2>/dev/null)" = "$before_rows"
    sleep 2
    notepad_focus
    dictate f8 devtools-after-restart "After the DevTools restart"
    check "devtools-killed: the next dictation works" wait_for 30 notepad_ends_with "After the DevTools restart"
    dashboard_names "fallback-$name" "Engine view: browser window"
  fi
  quelvar_quit "fallback-$name"
done

echo "webview2: $failures failure(s); screenshots in $ART"
[ "$failures" -eq 0 ]
