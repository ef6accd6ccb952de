#!/usr/bin/env bash
# The microphone of the user's choice, with the whole program under Wine
# (DevTools backend, the engine page's stand-in, the test browser's fake
# capture devices): Settings → General → Microphone lists "Windows default"
# and the fake devices; chosen with the keyboard alone (Tab, Space, Down,
# Enter) it is stored by name and id, and the next dictation's getUserMedia
# asks for that device. A stored device that is not there gives the default
# device and a toast naming it; the choice stays in the file.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common/dictation_lib.sh"
EXE="$OUT/Quelvar.exe"
app=""
trap lib_cleanup EXIT
require_built "$EXE"
quelvar_folders
LAD="$LOCAL"
PROBE_FILE="$ART/probe.txt"

# The constraints of the page's last getUserMedia call, as the stand-in logged them.
asked_for() {
  stub_state | python3 -c '
import json, sys
asked = [e[len("constraints "):] for e in json.load(sys.stdin)["events"] if e.startswith("constraints ")]
if not asked: sys.exit(1)
c = json.loads(asked[-1]) or {}
audio = c.get("audio")
print(audio["deviceId"].get("exact", "") if isinstance(audio, dict) and isinstance(audio.get("deviceId"), dict) else "(any)")'
}
asked_is() { [ "$(asked_for)" = "$1" ]; }
stored_microphone() {   # name<TAB>id of microphoneDevice
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])).get("microphoneDevice") or {}; print(d.get("name", "") + "\t" + d.get("id", ""))' "$SETTINGS" 2>/dev/null
}
# One dictation begun with F8 and cancelled with Esc once the page opened its microphone.
dictation_opens_microphone() {
  local opened
  opened=$(stub_count "microphone open")
  tap F8 0.1
  wait_for 60 bash -c "[ \$(curl -sk --max-time 5 https://127.0.0.1:$PORT/state | python3 -c \"import json,sys; print(json.load(sys.stdin)['events'].count('microphone open'))\") -gt $opened ]"
  local rc=$?
  tap Escape
  wait_for 30 stub_saw cancel
  return $rc
}

stub_start "Chosen microphone" 300 || exit 1
fresh_module_files
printf '{"launchOnStartup":false,"keepInTray":false}' >"$SETTINGS"
(cd /tmp && QUELVAR_UI_PROBE="$(winpath "$PROBE_FILE")" exec wine "$EXE") >"$ART/quelvar.log" 2>&1 &
app=$!
pid=$app
check "the hotkeys start" wait_for 120 probe_is app.hotkeys started
check "the engine page loads" wait_for 180 stub_saw installed
wait_for 60 drawn sidebar.settings || fail "the sidebar shows"
WIN=$(xdotool search --onlyvisible --name '^Quelvar$' | head -1)
move_window "$WIN" 0 0
xdotool windowfocus --sync "$WIN" 2>/dev/null
park_pointer

echo "== Settings → General → Microphone, by keyboard"
key ctrl+4
check "the microphone selector shows" wait_for 20 drawn settings.microphone
settle
check "Tab reaches the microphone selector" tab_to settings.microphone 60
key space
check "Space opens the list, \"Windows default\" first" wait_for 10 drawn "settings.option.Windows default"
check "the list names the fake capture devices" wait_for 30 grep -q '^settings.option.Fake' "$PROBE_FILE"
settle; shot microphone-list
target=$(grep '^settings.option.Fake' "$PROBE_FILE" | tr -d '\r' | tail -n1 | awk '{NF-=4; $1=substr($1, 17); print}')
echo "      choosing: $target"
check "Down arrow moves to \"$target\"" move_to "settings.option.$target" Down 6
key Return
check "Enter chooses it: stored by its name" wait_for 10 bash -c "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])).get(\"microphoneDevice\") or {}; sys.exit(d.get(\"name\") != sys.argv[2] or not d.get(\"id\"))' '$SETTINGS' '$target'"
check "the list closed" wait_for 5 gone "settings.option.Windows default"
IFS=$'\t' read -r _ chosen_id <<<"$(stored_microphone)"

echo "== a dictation records from it"
check "the page's microphone opens" dictation_opens_microphone
check "getUserMedia was asked for the chosen device's id" asked_is "$chosen_id"

echo "== a device that is gone"
key ctrl+1
wait_for 10 gone settings.microphone
printf '{"launchOnStartup":false,"keepInTray":false,"microphoneDevice":{"name":"Unplugged Headset","id":"gone-id"}}' >"$SETTINGS"
# The page gets the choice as it installs its functions at the start.
check "the page's microphone still opens" dictation_opens_microphone
check "getUserMedia was asked without a device (the default)" asked_is "(any)"
check "a toast names the missing device" wait_for 10 grep -qF '[MainScreen] Toast: Microphone "Unplugged Headset" not found' "$ART/quelvar.log"
check "the choice is kept" test "$(stored_microphone)" = $'Unplugged Headset\tgone-id'

echo "  microphone: $failures failure(s)"
[ "$failures" -eq 0 ]
