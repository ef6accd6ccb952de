#!/usr/bin/env bash
# The screens under Wine, one Quelvar.exe start over a seeded history (300
# dictations over 100 days in several scripts): the dashboard and the history
# page in both themes (pixels checked by palette colour, the sidebar 236 px
# wide), the voice card's notice when no browser is found, the theme switch
# stored as isDark, a search whose status line changes once after the pause,
# deleting one card, "Clear all" clicked twice, and an idle dashboard drawing
# nothing for 10 s. Controls are found by name in the module's probe file.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="$QUELVAR_WIN_BUILD/out"
EXE="$OUT/Quelvar.exe"
ART="$QUELVAR_ARTIFACTS"
PIX="$QUELVAR_SOURCE/tests/windows/engine/check_pixels.py"
IDLE_SECONDS="${QUELVAR_SCREENS_IDLE_SECONDS:-10}"
failures=0
pid=""
source "$QUELVAR_SOURCE/tests/windows/suite_lib.sh"

USERDIR="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData"
DB="$USERDIR/Roaming/Quelvar/quelvar.db"
SETTINGS="$USERDIR/Local/Quelvar/settings.json"
PROBE_FILE="$ART/probe.txt"
mkdir -p "$(dirname "$DB")" "$(dirname "$SETTINGS")"
rm -f "$DB"* "$SETTINGS" "$PROBE_FILE"
python3 "$HERE/seed_history.py" "$DB" 300 100
printf '{"isDark":false,"launchOnStartup":false}' >"$SETTINGS"
TEAM=$(sqlite3 "$DB" "SELECT count(*) FROM dictations_fts WHERE dictations_fts MATCH '\"team\"*'")

# Controls by name: the module writes their rectangles, in view pixels.
status_line() { grep '^history.status ' "$PROBE_FILE" 2>/dev/null | tr -d '\r' | awk '{$1=""; NF-=4; print substr($0, 2)}'; }
# Conditions re-read at every try of wait_for.
status_is() { test "$(status_line)" = "$1"; }
badge_is() { test "$(value_of sidebar.historyCount)" = "$1"; }
sql_is() { test "$(sqlite3 "$DB" "$1")" = "$2"; }
frames() { value_of frames; }
pixel() { convert "$ART/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | grep -oE '#[0-9A-F]{6}' | head -n1 | tr -d '#'; }

declare -A BG=([light]=F5F6F9 [dark]=0E1014) SURFACE=([light]=FFFFFF [dark]=161920)
declare -A BORDER=([light]=E4E7EE [dark]=262A34) ACCENT=([light]=F26B1D [dark]=F77A33)
declare -A TEXT=([light]=14161C [dark]=EDEFF4) DANGER=([light]=D6443A [dark]=F26F65)
declare -A SUCCESS=([light]=10996A [dark]=2EC88E) INFO=([light]=3B6FE0 [dark]=7AA2FA)

check_colours() {   # check_colours SHOT THEME NAME=ROLE:MIN...
  local shot="$1" theme="$2"; shift 2
  local args=() want role min var
  for want in "$@"; do
    role=${want%%:*}; min=${want#*:}; var=${role^^}
    declare -n map="$var"
    args+=("$role=${map[$theme]}:$min")
    unset -n map
  done
  if python3 "$PIX" "$ART/$shot.png" "$WX" "$WY" 1280 760 "${args[@]}" | sed 's/^/      /'; then
    ok "$shot: palette colours of the $theme theme"
  else
    fail "$shot: palette colours of the $theme theme"
  fi
}
check_sidebar() {   # check_sidebar SHOT THEME: 236 px wide, its 1 px right edge in the border colour
  local y=$((WY + 700)) s e b
  s=$(pixel "$1" $((WX + 234)) $y); e=$(pixel "$1" $((WX + 235)) $y); b=$(pixel "$1" $((WX + 236)) $y)
  check "$1: sidebar 236 px wide ($s | $e | $b)" test "$s/$e/$b" = "${SURFACE[$2]}/${BORDER[$2]}/${BG[$2]}"
}

echo "== start over 300 seeded dictations"
(cd /tmp && QUELVAR_UI_PROBE="$(winepath -w "$PROBE_FILE" 2>/dev/null | tr -d '\r')" exec wine "$EXE" \
   >"$ART/stdout.txt" 2>&1) &
pid=$!
if ! wait_for 90 has sidebar.history; then
  fail "the main window drew its sidebar"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 1
fi
wait_for 10 bash -c "xdotool search --onlyvisible --name '^Quelvar\$' >/dev/null 2>&1"
WIN=$(xdotool search --onlyvisible --name '^Quelvar$' | head -n1)
move_window "$WIN" 0 0
ok "main window drawn; client area at $WX,$WY"
check "the History badge counts the stored dictations" wait_for 20 badge_is 300

echo "== no browser: the voice card's notice, without revealing the engine"
# No browser here, so the engine never becomes ready: the notice with its
# Retry replaces the canvas by itself, and nothing says "Engine ready".
check "the notice and \"Retry Loading Workspace\" show" wait_for 30 has dashboard.retry
check "no \"Engine ready\" chip" gone "dashboard.chip Engine ready"
settle; shot dashboard-light
check_colours dashboard-light light bg:0.1 surface:0.25 border:2000 accent:1000 text:3000 danger:120
check_sidebar dashboard-light light
click sidebar.history
check "the dashboard's state is dropped on leaving it" wait_for 10 gone dashboard.retry

echo "== history, light"
check "status line: 300 saved dictations" wait_for 20 status_is "300 saved dictations"
settle; shot history-light
check_colours history-light light bg:0.15 surface:0.3 border:3000 text:2000 danger:40
check_sidebar history-light light
check "opening History took $(value_of history.readyMs) ms to the first page" has history.readyMs

echo "== search: one change of the status line, after the pause"
click history.search
seen="$ART/status-seen.txt"; : >"$seen"
( for _ in $(seq 1 60); do status_line; sleep 0.05; done ) | uniq >"$seen" &
watcher=$!
xdotool type --delay 60 team
wait "$watcher"
check "typed \"team\": the status line went once from the total to $TEAM matches" \
  test "$(tr '\n' '|' <"$seen")" = "300 saved dictations|Found $TEAM matching dictations|"
shot history-search
click history.searchClear 2>/dev/null || { xdotool key --delay 40 BackSpace BackSpace BackSpace BackSpace; }
check "clearing the search shows all again" wait_for 10 status_is "300 saved dictations"

echo "== delete one card"
first=$(sqlite3 "$DB" "SELECT id FROM dictations ORDER BY timestamp DESC LIMIT 1")
click history.card0.delete
check "the status line counts 299" wait_for 10 status_is "299 saved dictations"
check "the badge reads 299" wait_for 10 badge_is 299
check "the newest row left the database" wait_for 10 sql_is "SELECT count(*) FROM dictations WHERE id = '$first'" 0

echo "== theme switch"
click sidebar.settings
click settings.darkMode
check "isDark true stored in settings.json" wait_for 10 grep -q '"isDark":true' "$SETTINGS"
check "the other keys kept" grep -q '"launchOnStartup":false' "$SETTINGS"
click sidebar.dashboard
# A loaded machine may take longer than a fixed pause to draw the page.
check "the dashboard shows the notice again" wait_for 20 has dashboard.retry
settle; shot dashboard-dark
check_colours dashboard-dark dark bg:0.1 surface:0.25 border:2000 accent:1000 text:3000 danger:120
check_sidebar dashboard-dark dark

echo "== idle dashboard: nothing drawn for ${IDLE_SECONDS} s"
xdotool mousemove $((WX + 1270)) $((WY + 5)); settle
f0=$(frames)
qpid=$(pgrep -n -f 'Quelvar.exe' || true)
t0=$(awk '{print $14 + $15}' "/proc/$qpid/stat" 2>/dev/null || echo 0)
sleep "$IDLE_SECONDS"
f1=$(frames)
t1=$(awk '{print $14 + $15}' "/proc/$qpid/stat" 2>/dev/null || echo 0)
cpu_ms=$(( (t1 - t0) * 1000 / $(getconf CLK_TCK) ))
echo "idle ${IDLE_SECONDS} s: frames $((f1 - f0)), CPU ${cpu_ms} ms (load $(cut -d' ' -f1-3 /proc/loadavg))" | tee "$ART/idle.txt"
check "idle dashboard drew 0 frames in ${IDLE_SECONDS} s" test "$f0" = "$f1"

echo "== history, dark; Clear all twice"
click sidebar.history
check "status line: 299 saved dictations" wait_for 20 status_is "299 saved dictations"
settle; shot history-dark
check_colours history-dark dark bg:0.15 surface:0.3 border:3000 text:2000 danger:40
check_sidebar history-dark dark
click history.clearAll
check "the first click arms the button" wait_for 5 has history.clearAll.armed
click history.clearAll
check "the badge reads 0" wait_for 10 badge_is 0
check "status line: 0 saved dictations" wait_for 10 status_is "0 saved dictations"
check "the database is empty" wait_for 10 sql_is "SELECT count(*) FROM dictations" 0
settle; shot history-cleared

kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
echo "screens: $failures failure(s)"
[ "$failures" -eq 0 ]
