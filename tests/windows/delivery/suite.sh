#!/usr/bin/env bash
# A dictation's delivery on a real (Wine) desktop: the user's clipboard (a
# text and a picture) back byte for byte after a paste into notepad, kept as
# the dictation with the setting off, left alone when another program copies
# during the paste; the keys each kind of window takes (a low-level hook
# lists them); a typed dictation of mixed scripts and emoji; and nothing
# typed when another program came in front.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../suite_lib.sh"
PROBE_DIR="$QUELVAR_WIN_BUILD/tests/delivery"
ART="$QUELVAR_ARTIFACTS"
expect() {  # expect NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1: expected [$2], got [$3]"; fi
}
probe() { (cd "$PROBE_DIR" && timeout 120 wine ./delivery_probe.exe "$@" 2>>"$ART/probe.stderr" | sed -u 's/\r$//'); }
[ -x "$PROBE_DIR/delivery_probe.exe" ] || { echo "FAIL delivery_probe.exe not built"; exit 1; }

wine notepad >"$ART/notepad.log" 2>&1 &
NOTEPAD=$!
COPIER=""
trap 'kill $NOTEPAD $COPIER 2>/dev/null' EXIT
WID=""
for _ in $(seq 1 150); do
  WID=$(xdotool search --onlyvisible --name 'Notepad' 2>/dev/null | head -1)
  [ -n "$WID" ] && break
  sleep 0.2
done
[ -n "$WID" ] || { echo "FAIL notepad did not open"; exit 1; }
focus() {
  xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
  for _ in $(seq 1 50); do [ "$(xdotool getwindowfocus 2>/dev/null)" = "$WID" ] && return 0; sleep 0.1; done
}
notepad_text() { probe edit-text Notepad; }
focus

# 1. The user's text and picture come back, byte for byte, once notepad read the dictation.
expect "the user copies a text and a picture" "copied" "$(probe copy-user-content)"
before=$(probe dump)
echo "$before" >"$ART/before.txt"
case "$before" in *"dib=none"*|*"png=none"*|*"text=none"*) fail "the user's copy is on the clipboard: $before";; esac
focus
out=$(probe paste 'one')
echo "$out" >"$ART/paste-restore.log"
expect "the paste is read by notepad" "paste: pasted" "$(echo "$out" | grep '^paste:')"
expect "notepad holds the dictation" "text=[one]" "$(notepad_text)"
expect "the text and the picture are back, byte for byte" "$before" "$(probe dump)"

# 2. With the setting off the dictation stays on the clipboard.
probe copy-user-content >/dev/null
focus
out=$(probe paste ' two' restore-off)
expect "setting off: pasted" "paste: pasted" "$(echo "$out" | grep '^paste:')"
expect "setting off: the dictation stays on the clipboard" "clipboard=[ two]" "$(probe clipboard)"
expect "notepad holds both" "text=[one two]" "$(notepad_text)"

# 3. Another program copies during the paste: nothing is put back over it.
probe copy-user-content >/dev/null
probe copy-on-offer 'copied meanwhile' >"$ART/copier.log" &
COPIER=$!
for _ in $(seq 1 100); do grep -q waiting "$ART/copier.log" 2>/dev/null && break; sleep 0.1; done
focus
out=$(probe paste ' three')
wait $COPIER
COPIER=""
expect "a copy during the paste: pasted" "paste: pasted" "$(echo "$out" | grep '^paste:')"
expect "the other program's copy happened" "copied over" "$(grep -v waiting "$ART/copier.log")"
expect "its copy is not overwritten" "clipboard=[copied meanwhile]" "$(probe clipboard)"

# 4. A typed dictation of mixed scripts and emoji arrives whole.
focus
typed=' Grüße, 東京 — שלום 👋🏽🙂'
out=$(probe paste "$typed" typing)
echo "$out" >"$ART/paste-typed.log"
expect "typed: done" "paste: pasted" "$(echo "$out" | grep '^paste:')"
expect "typed: the text arrives whole" "text=[one two three$typed]" "$(notepad_text)"
expect "typing leaves the clipboard alone" "clipboard=[copied meanwhile]" "$(probe clipboard)"

# 5. Another program in front at the paste: nothing typed, "Copied".
focus
out=$(probe paste ' never' other-front)
echo "$out" >"$ART/paste-other.log"
expect "another program in front: copied" "paste: copied" "$(echo "$out" | grep '^paste:')"
expect "another program in front: no keys" "keys=" "$(echo "$out" | grep '^keys=')"
expect "another program in front: notepad unchanged" "text=[one two three$typed]" "$(notepad_text)"

# 6. Each kind of window receives exactly its method's keys.
out=$(probe methods)
echo "$out" >"$ART/methods.log"
expect "Windows Terminal: Ctrl+Shift+V" \
  "CASCADIA_HOSTING_WINDOW_CLASS copied keys=11:001d:down,10:002a:down,56:002f:down,56:002f:up,10:002a:up,11:001d:up" \
  "$(echo "$out" | grep '^CASCADIA')"
for cls in ConsoleWindowClass mintty PuTTY; do
  expect "$cls: Shift+Insert" "$cls copied keys=10:002a:down,2d:0052:down,2d:0052:up,10:002a:up" \
    "$(echo "$out" | grep "^$cls ")"
done
expect "Remote Desktop: typed as Unicode keys" \
  "TscShellContainerClass pasted keys=e7:006f:down,e7:006f:up,e7:006b:down,e7:006b:up" \
  "$(echo "$out" | grep '^TscShellContainerClass')"

echo "delivery: $failures failure(s)"
[ "$failures" -eq 0 ]
