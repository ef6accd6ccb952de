#!/usr/bin/env bash
# The desktop services on a real (Wine) desktop: paste into notepad, the
# Caps Lock correction, the hotkey engine seeing keys typed into another
# application, window lookup and messages, and `reg` on the Run key with a
# program path that has spaces.
set -uo pipefail
PROBE_DIR="$QUELVAR_WIN_BUILD/tests/desktop"
ART="$QUELVAR_ARTIFACTS"
failures=0
source "$QUELVAR_SOURCE/tests/windows/common/dictation_lib.sh"
expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1: expected [$2], got [$3]"; fi
}
# Output goes through sed -u so a probe in the background writes its lines at once.
probe() { (cd "$PROBE_DIR" && timeout 120 wine ./desktop_probe.exe "$@" 2>>"$ART/probe.stderr" | sed -u 's/\r$//'); }

[ -x "$PROBE_DIR/desktop_probe.exe" ] || { echo "FAIL desktop_probe.exe not built"; exit 1; }
# The module's files as on a first start (no settings, no log) and a clean
# Run key for this suite.
fresh_module_files
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Quelvar /f >/dev/null 2>&1

# --- notepad as the application in front ---
wine notepad >"$ART/notepad.log" 2>&1 &
NOTEPAD=$!
trap 'kill $NOTEPAD 2>/dev/null' EXIT
WID=""
for _ in $(seq 1 150); do
  WID=$(xdotool search --onlyvisible --name 'Notepad' 2>/dev/null | head -1)
  [ -n "$WID" ] && break
  sleep 0.2
done
[ -n "$WID" ] || { echo "FAIL notepad did not open"; exit 1; }
focus() { xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"; sleep 0.3; }
focus

# 1. Paste lands at the cursor of the focused window, after what was typed.
xdotool type --delay 40 'Typed: '
sleep 0.3
out=$(probe paste 'Hello from Quelvar')
echo "$out" >"$ART/paste.log"
expect "paste reports success" "paste: sent" "$(echo "$out" | grep '^paste:')"
sleep 0.5
expect "pasted text is in notepad" "text=[Typed: Hello from Quelvar]" "$(probe edit-text Notepad)"
# Text beyond ASCII arrives as it was, blanks included.
out=$(probe paste ' — Grüße, 東京 ')
expect "non-ASCII paste reports success" "paste: sent" "$(echo "$out" | grep '^paste:')"
sleep 0.5
expect "non-ASCII text is in notepad" "text=[Typed: Hello from Quelvar — Grüße, 東京 ]" "$(probe edit-text Notepad)"
# What was on the clipboard before (nothing here) is back once notepad read the text.
expect "the clipboard is back as it was" "clipboard: no text" "$(probe clipboard)"
# A clipboard held open by another program for longer than the retries last:
# no paste, no keys.
probe hold-clipboard 4000 >"$ART/hold.log" &
HOLD=$!
for _ in $(seq 1 100); do grep -q 'holding' "$ART/hold.log" 2>/dev/null && break; sleep 0.1; done
out=$(probe paste 'must not appear')
wait $HOLD
expect "busy clipboard: paste fails" "paste: failed" "$(echo "$out" | grep '^paste:')"
expect "busy clipboard: clipboard unchanged" "clipboard: no text" "$(probe clipboard)"
# Blank text pastes nothing.
out=$(probe paste '   ')
expect "blank text is not pasted" "paste: failed" "$(echo "$out" | grep '^paste:')"
sleep 0.3
expect "notepad unchanged by a blank paste" "text=[Typed: Hello from Quelvar — Grüße, 東京 ]" "$(probe edit-text Notepad)"
# Each transcript is marked to stay out of Win+V history and the cloud
# clipboard, unless the user keeps dictations there.
out=$(probe paste-hooked ' +hooked')
echo "$out" >"$ART/paste-hooked.log"
expect "hooked paste reports success" "paste: sent" "$(echo "$out" | grep '^paste:')"
expect "clipboard history and cloud marks after a paste" \
  "formats=[CanIncludeInClipboardHistory:0,CanUploadToCloudClipboard:0]" "$(probe clipboard-formats)"
# The keys carry scan codes as well as virtual keys.
expect "a keyboard hook sees Ctrl+V with its scan codes" "keys=11:001d:down,56:002f:down,56:002f:up,11:001d:up" \
  "$(echo "$out" | grep '^keys=')"
out=$(probe paste-shared ' +shared')
expect "shared paste reports success" "paste: sent" "$(echo "$out" | grep '^paste:')"
expect "no marks when dictations are kept in clipboard history" "formats=[]" "$(probe clipboard-formats)"
# With Alt still held the paste stays Ctrl+V: Alt is let go first (after
# a tap of an unassigned key, so notepad's menu does not open) and pressed
# again afterwards only while the user still holds it.
focus
xdotool keydown Alt_L
sleep 0.3
out=$(probe paste-hooked ' +alt')
xdotool keyup Alt_L
echo "$out" >"$ART/paste-alt.log"
expect "paste with Alt held reports success" "paste: sent" "$(echo "$out" | grep '^paste:')"
expect "with Alt held, Alt is released before Ctrl+V and pressed again after it" \
  "keys=e8:0000:down,e8:0000:up,a4:0038:up,11:001d:down,56:002f:down,56:002f:up,11:001d:up,a4:0038:down" "$(echo "$out" | grep '^keys=')"
sleep 0.5
expect "text pasted with Alt held lands as text" \
  "text=[Typed: Hello from Quelvar — Grüße, 東京  +hooked +shared +alt]" "$(probe edit-text Notepad)"
import -window root "$ART/after-paste.png" 2>/dev/null || true

# 2. The Caps Lock correction switches a light turned on by the keyboard off.
# (A Wine thread sees only toggles that happen while it runs, so one probe
# watches the key, corrects it and reads it back.)
focus
probe caps-watch >"$ART/caps.log" &
CW=$!
for _ in $(seq 1 100); do grep -q 'caps-watch: ready' "$ART/caps.log" 2>/dev/null && break; sleep 0.1; done
sleep 0.3
tap Caps_Lock
wait $CW
expect "Caps Lock light seen on, then corrected off" "caps on|caps off" "$(grep '^caps ' "$ART/caps.log" | paste -sd'|')"
expect "correction leaves an unlit Caps Lock alone" "caps off" "$(probe caps-off)"

# 3. The hotkey engine sees F8, a Caps Lock hold and a double-tap typed into notepad.
# The correction above put Windows' light out but not the X server's; Wine
# would take the X state back at the next key as a synthetic Caps Lock tap,
# which the engine now sees. The X state is put where Windows has it, as a
# keyboard's light would be.
python3 "$(dirname "${BASH_SOURCE[0]}")/../common/x_caps_lock.py" off >/dev/null
# hotkeys_start LOG MS: the hotkey engine in the probe for MS ms, the
# probe's own window in front (it reports each F8 it receives); sets HK.
hotkeys_start() {
  probe hotkeys "$2" >"$1" &
  HK=$!
  for _ in $(seq 1 100); do grep -q 'hotkeys: running' "$1" 2>/dev/null && break; sleep 0.1; done
  local target
  target=$(xdotool search --onlyvisible --name 'Quelvar hotkey target' 2>/dev/null | head -1)
  [ -n "$target" ] && { xdotool windowfocus --sync "$target" 2>/dev/null || xdotool windowfocus "$target"; sleep 0.3; }
}
hotkeys_start "$ART/hotkeys.log" 9000
tap F8                      # toggle
sleep 0.4
tap Caps_Lock 0.6           # hold to talk: start during the hold, stop at the release
sleep 0.6
tap Caps_Lock 0.08          # double-tap: hands-free starts at the second press
sleep 0.12
tap Caps_Lock 0.08
sleep 0.8
tap Caps_Lock 0.08          # the next press stops it
sleep 0.6
# Taps far shorter than the 20 ms poll (a press and its release sent at once):
# each is seen by the key's "pressed since the last read" mark.
xdotool key Caps_Lock       # double-tap: hands-free
sleep 0.12
xdotool key Caps_Lock
sleep 0.8
xdotool key Caps_Lock       # and its stop
sleep 0.6
tap F8                      # toggle again
wait $HK
cat "$ART/hotkeys.log"
expect "hotkey callbacks in order" \
  "callback toggle|callback start|callback stop|callback start|callback stop|callback start|callback stop|callback toggle" \
  "$(grep '^callback' "$ART/hotkeys.log" | paste -sd'|')"
# The light at the end is not checked here: Wine's synthetic keys do not reach
# the X server, and Wine re-reads the X lock state at the next real key event.
expect "F8 is claimed while it is a trigger" "hotkeys: F8 claimed" "$(grep '^hotkeys: F8' "$ART/hotkeys.log")"
expect "the window in front received no F8" "0" "$(grep -c '^target keydown F8' "$ART/hotkeys.log")"

# 3b. Another program holds F8: the engine polls it and says so once.
probe hold-f8 6000 >"$ART/hold-f8.log" &
HOLDF8=$!
for _ in $(seq 1 100); do grep -q 'hold-f8:' "$ART/hold-f8.log" 2>/dev/null && break; sleep 0.1; done
hotkeys_start "$ART/hotkeys-shared.log" 3000
tap F8
wait $HK
wait $HOLDF8
cat "$ART/hold-f8.log" "$ART/hotkeys-shared.log"
expect "F8 held elsewhere is polled" "hotkeys: F8 not claimed" "$(grep '^hotkeys: F8' "$ART/hotkeys-shared.log")"
expect "polled, F8 still toggles" "callback toggle" "$(grep '^callback' "$ART/hotkeys-shared.log" | paste -sd'|')"
expect "the user is told once" \
  "notice F8 is taken by another program: Quelvar still reacts to it, but the app in front receives it too" \
  "$(grep '^notice' "$ART/hotkeys-shared.log")"

# 3c. F8 not a trigger ("Caps Lock only"): not claimed, so the window in
# front receives it, as the check above would have seen.
echo '{"primaryTrigger": "Caps Lock only"}' >"$SETTINGS"
hotkeys_start "$ART/hotkeys-capsonly.log" 3000
tap F8
wait $HK
rm -f "$SETTINGS"
cat "$ART/hotkeys-capsonly.log"
expect "F8 not a trigger is not claimed" "hotkeys: F8 not claimed" "$(grep '^hotkeys: F8' "$ART/hotkeys-capsonly.log")"
expect "and the window in front receives it" "target keydown F8" "$(grep -E '^(target|callback)' "$ART/hotkeys-capsonly.log" | paste -sd'|')"

expect "the hotkey engine's starts were logged" "6" "$(grep -c 'Native HotkeyService.init' "$MODULE_LOG" 2>/dev/null)"

# 4. Window lookup by class and by title, messages posted to the window found.
out=$(probe windows)
echo "$out" | tee "$ART/windows.log"
echo "$out" | grep -q '^FAIL' && fail "window lookup and messages" || ok "window lookup and messages"

# 5. reg on the Run key, from a program whose path has spaces.
SPACED="$WINEPREFIX/drive_c/Program Files/Quelvar Test"
mkdir -p "$SPACED" && cp "$PROBE_DIR/desktop_probe.exe" "$SPACED/"
spaced() { (cd "$SPACED" && timeout 120 wine 'C:\Program Files\Quelvar Test\desktop_probe.exe' "$@" 2>>"$ART/probe.stderr" | tr -d '\r'); }
out=$(spaced reg-codes)
echo "$out" | tee "$ART/reg.log"
expect "reg add/query/delete/query/delete exit codes" "reg codes 0/0/0/1/1" "$(echo "$out" | grep '^reg codes')"

# The start-up check registers the program (no settings file yet) ...
spaced startup ensure >>"$ART/reg.log"
value=$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Quelvar 2>/dev/null | tr -d '\r' | grep Quelvar)
echo "$value" >>"$ART/reg.log"
expect "Run value holds the quoted path and --startup" \
  '"C:\Program Files\Quelvar Test\desktop_probe.exe" --startup' "$(echo "$value" | sed -E 's/^ *Quelvar +REG_SZ +//')"
expect "isEnabled after registration" "isEnabled -> true" "$(spaced startup check)"
expect "setEnabled(false)" "setEnabled -> true" "$(spaced startup disable)"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Quelvar >/dev/null 2>&1
expect "Run value gone" "1" "$?"
expect "isEnabled after removal" "isEnabled -> false" "$(spaced startup check)"
# With the choice off, the start-up check leaves the Run key alone.
spaced startup ensure >>"$ART/reg.log"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Quelvar >/dev/null 2>&1
expect "start-up check respects the choice off" "1" "$?"

# 6. Child processes: exit code, the bound on a child that does not exit, a missing program, the
#    loop destroyed while a child runs.
out=$(probe process-checks)
echo "$out" >"$ART/processes.log"
expect "child process results" "exit code 7|bounded: timed out|missing program: failed|loop gone first: no result, no fault" "$(echo "$out" | paste -sd'|')"

echo "desktop: $failures failure(s)"
[ "$failures" -eq 0 ]
