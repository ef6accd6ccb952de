# Sourced by the Windows suites: reporting and waiting, and (below) the program's folders and its probe file.
#   ok / fail MESSAGE          one line each; fail counts into $failures
#   check MESSAGE cmd...       ok or fail by the command's status
#   wait_for SECONDS cmd...    polls every 0.1 s until cmd succeeds (status 1 when it never does)
#   alive                      the program started into $pid still runs
failures=${failures:-0}
pid=${pid:-}
ok() { echo "ok:   $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what="$1"; shift; if "$@"; then ok "$what"; else fail "$what"; fi; }
wait_for() {
  local n=$(( $1 * 10 )); shift
  for _ in $(seq 1 "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
alive() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }

# The host's window names, private message numbers and floating bar states,
# read from common/host_messages.h: MAIN_CLASS, MAIN_TITLE, HUD_CLASS,
# HUD_TITLE, WM_HUD_STATE, WM_KEEP_IN_TRAY, WM_TRAY_CALLBACK, ..., HUD_hidden,
# HUD_listening, ...
_SUITE_LIB_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
eval "$(python3 "$_SUITE_LIB_DIR/common/host_messages.py" "$_SUITE_LIB_DIR/../../common/host_messages.h")" || {
  echo "FAIL: the host's message numbers could not be read"; exit 1; }

#   shot NAME                  a picture of the whole screen, $ART/NAME.png
shot() { import -window root "$ART/$1.png" 2>/dev/null || echo "      no picture $1"; }

# Windows' file dialogs, driven as a user does with the keyboard:
#   dialog_enter_path TITLE PATH cmd...
#     types PATH into the name box of the open dialog TITLE and presses Enter,
#     until cmd succeeds (the file is written, the import's toast shows);
#     status 1 when it never does. The dialog's window has its title before
#     its name box takes keys, and on a loaded machine the first keys can go
#     nowhere: while the dialog is still open after a try, it is tried again,
#     waiting longer first. The name box holds the proposed name with the
#     caret at its start (Ctrl+A does not select in Wine's box): it is
#     cleared from its end.
#   dialog_dismiss TITLE      Escape to a dialog a failed step left open
dialog_enter_path() {
  local title="$1" path="$2" win try; shift 2
  for try in 1 2 3; do
    win=$(xdotool search --name "$title" 2>/dev/null | head -1)
    [ -n "$win" ] || break
    [ "$try" = 1 ] || echo "      the dialog \"$title\" is still open: try $try"
    # Keys typed go to the window with the focus: give the dialog the focus
    # and wait until it has it.
    xdotool windowfocus "$win" 2>/dev/null
    wait_for $((3 * try)) _dialog_focused "$win" || echo "      the dialog \"$title\" did not take the focus"
    sleep "$try"
    xdotool key --window "$win" End; sleep 0.1
    xdotool key --window "$win" --delay 15 --repeat 80 BackSpace; sleep 0.3
    xdotool type --window "$win" --delay 20 "$path"; sleep 0.3
    xdotool key --window "$win" Return
    # Done, or the dialog closed (its answer may still be on its way).
    wait_for 15 _dialog_done_or_closed "$title" "$@"
    "$@" && return 0
  done
  wait_for 20 "$@"
}
_dialog_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
_dialog_done_or_closed() { local title="$1"; shift; "$@" || ! xdotool search --name "$title" >/dev/null 2>&1; }
dialog_dismiss() {
  local win
  for _ in 1 2 3; do
    win=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$win" ] || return 0
    xdotool windowfocus "$win" 2>/dev/null; xdotool key --window "$win" Escape; sleep 1
  done
}

# For the suites that drive Quelvar.exe and read its UI probe file
# ($PROBE_FILE, set by the suite; QUELVAR_UI_PROBE names it to the program):
#   winpath PATH               PATH as Windows programs see it
#   quelvar_folders            sets WUSER, LAD (AppData\Local\Quelvar), RAD (Roaming) and DB (the history)
#   drawn / gone NAME          NAME has (has no) line in the probe file (has: the same as drawn)
#   line_of NAME               NAME's line
#   click NAME                 a press and a release apart (separate frames) on NAME's centre, once it is
#                              drawn (at most 10 s), then the pointer to the window's top right
#   value_of NAME              the field after NAME ("frames 42": 42)
#   probe_is NAME VALUE        NAME's field is VALUE ("app.hotkeys started", "app.engine ready")
#   rect_of NAME               "x y w h" of NAME in the window's client pixels (names may hold spaces)
#   window_origin              WX, WY: the main window's client origin on the screen
#   move_window WIN X Y        moves the window, waits (at most 5 s) until it stands there, sets WX, WY
#   settle                     until no frame is drawn for half a second (at most 30 s)
#   setting KEY                the stored value of KEY in settings.json (Python's spelling: True)
winpath() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
quelvar_folders() {
  WUSER="$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')"
  LAD="$WINEPREFIX/drive_c/users/$WUSER/AppData/Local/Quelvar"
  RAD="$WINEPREFIX/drive_c/users/$WUSER/AppData/Roaming/Quelvar"
  DB="$RAD/quelvar.db"
}
line_of() { grep "^$1 " "$PROBE_FILE" 2>/dev/null | tr -d '\r' | head -n1; }
drawn() { grep -q "^$1 " "$PROBE_FILE" 2>/dev/null; }
has() { drawn "$1"; }
gone() { ! drawn "$1"; }
value_of() { line_of "$1" | cut -d' ' -f2; }
probe_is() { [ "$(value_of "$1")" = "$2" ]; }
rect_of() { line_of "$1" | awk '{print int($(NF-3)), int($(NF-2)), int($(NF-1)), int($NF)}'; }
WX=0 WY=0
click() {
  local x y w h
  wait_for 10 drawn "$1" || { echo "      no control $1 on screen"; return 1; }
  window_origin || true   # where the window stands now (Wine may still be placing it)
  read -r x y w h <<<"$(rect_of "$1")"
  xdotool mousemove $((WX + x + w / 2)) $((WY + y + h / 2)); sleep 0.3
  xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; sleep 0.4
  park_pointer
}
# The pointer stays inside the window (without a window manager the keys go
# to the window under it), at its top right, where nothing reacts to it.
park_pointer() {
  local w
  w=$(xdotool search --onlyvisible --name '^Quelvar$' getwindowgeometry 2>/dev/null | awk '/Geometry:/ {split($2, g, "x"); print g[1]; exit}')
  xdotool mousemove $((WX + ${w:-1280} - 10)) $((WY + 5)) 2>/dev/null
}
window_origin() {
  local geo
  geo=$(xdotool search --onlyvisible --name '^Quelvar$' getwindowgeometry 2>/dev/null | awk '/Position:/ {print $2; exit}')
  [ -n "$geo" ] || return 1
  WX=${geo%,*}; WY=${geo#*,}
}
move_window() {
  local win="$1" at
  xdotool windowmove "$win" "$2" "$3" 2>/dev/null
  _window_at() { at=$(xdotool getwindowgeometry "$1" 2>/dev/null | awk '/Position:/ {print $2}'); [ "$at" = "$2,$3" ]; }
  wait_for 5 _window_at "$win" "$2" "$3" || echo "      the window stands at ${at:-?}, not $2,$3"
  eval "$(xdotool getwindowgeometry --shell "$win")"; WX=$X WY=$Y
}
settle() {
  local a b
  for _ in $(seq 1 60); do
    a=$(value_of frames); sleep 0.5; b=$(value_of frames)
    [ -n "$a" ] && [ "$a" = "$b" ] && return 0
  done
  echo "      the window kept drawing"; return 1
}
setting() { python3 -c "import json,sys; print(json.load(open(sys.argv[1])).get(sys.argv[2], ''))" "$LAD/settings.json" "$1" 2>/dev/null; }

# Keys, as typed, and the focus ring found through the probe file:
#   key KEY...                 each key through the X server's test extension (a chord
#                              such as ctrl+4: the modifier held first, as a person does)
#   focus_on NAME              the focus ring's centre lies inside NAME's rectangle
#   move_to NAME KEY [MAX]     presses KEY until the ring stands on NAME (at most MAX times)
#   tab_to NAME [MAX]          move_to NAME Tab
#   frames, frames_since FROM N, frames_still   the probe file's frame counter
key() {
  local k
  for k in "$@"; do
    if [[ "$k" == *+* ]]; then
      xdotool keydown "${k%+*}"; sleep 0.1; xdotool key "${k##*+}"; sleep 0.1; xdotool keyup "${k%+*}"
    else
      xdotool key "$k"
    fi
    sleep 0.25
  done
}
focus_on() {
  local f t fx fy fw fh tx ty tw th
  f=$(rect_of focus); t=$(rect_of "$1")
  [ -n "$f" ] && [ -n "$t" ] || return 1
  read -r fx fy fw fh <<<"$f"; read -r tx ty tw th <<<"$t"
  local cx=$((fx + fw / 2)) cy=$((fy + fh / 2))
  [ "$cx" -ge "$tx" ] && [ "$cx" -le $((tx + tw)) ] && [ "$cy" -ge "$ty" ] && [ "$cy" -le $((ty + th)) ]
}
# The probe file's frame counter; N frames drawn since FROM; no frame for 0.15 s.
frames() { value_of frames; }
frames_since() { [ "$(frames)" -ge $(( $1 + $2 )) ] 2>/dev/null; }   # frames_since FROM N
frames_still() { local a; a=$(frames); sleep 0.15; [ -n "$a" ] && [ "$a" = "$(frames)" ]; }
move_to() {
  local name="$1" k="$2" max="${3:-40}" from
  for _ in $(seq 0 "$max"); do
    wait_for 2 drawn focus && focus_on "$name" && return 0
    from=$(frames)
    key "$k"
    # A key is drawn in a frame of its own and two more that settle it (its
    # release may bring more), and the ring stands where the key took it one
    # frame after the key's (a scroll that brings it into view, one more).
    # The ring is read again only once those frames are in the probe file
    # and the window has stopped drawing: read sooner, it may not have moved
    # yet, and a second key would take it past its target. No other input
    # draws; on a loaded machine those frames can take seconds.
    wait_for 20 frames_since "${from:-0}" 3
    wait_for 5 frames_still
  done
  focus_on "$name"
}
tab_to() { move_to "$1" Tab "${2:-40}"; }
