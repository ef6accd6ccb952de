#!/usr/bin/env bash
# The screens over a large store, Quelvar.exe under Wine on Xvfb:
#   - History: from a click on "History" to the page drawn with its first
#     cards
#   - Statistics: from a click on "Statistics" to the charts drawn with the
#     store's figures; the frames drawn while the charts grow (650 ms) and
#     those drawn in the 3 s after (none expected)
#   - the dashboard at rest: frames drawn and CPU over IDLE seconds (none
#     expected)
# Each time is read two ways:
#   - the module's own figure (history.readyMs / statistics.readyMs in its
#     probe file: from the page's creation in the click's frame to the frame
#     that shows the data)
#   - from the mouse release (xdotool) to the probe file showing the data
# Usage: tests/bench/screens_bench.sh [windows build dir] [dictations] [runs] [idle seconds]
# A Wine prefix is kept in <build>/wine-bench.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
COUNT="${2:-100000}"
RUNS="${3:-5}"
IDLE="${4:-10}"
EXE="$BUILD/out/Quelvar.exe"
source "$ROOT/tests/windows/wine_env.sh"
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; wine_stop' EXIT
wine_start_display virtual || exit 1
wine_make_prefix "$BUILD/wine-bench"
WUSER="$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')"
USERDIR="$WINEPREFIX/drive_c/users/$WUSER/AppData"
DB="$USERDIR/Roaming/Quelvar/quelvar.db"
PROBE="$BUILD/screens-bench-probe.txt"
mkdir -p "$(dirname "$DB")" "$USERDIR/Local/Quelvar"
rm -f "$DB"* "$PROBE"
printf '%s' '{"keepInTray":false,"launchOnStartup":false}' >"$USERDIR/Local/Quelvar/settings.json"
python3 "$ROOT/tests/windows/screens/seed_history.py" "$DB" "$COUNT" 365
echo "seeded $COUNT dictations"

source "$ROOT/tests/bench/probe_lib.sh"

(cd /tmp && QUELVAR_UI_PROBE="$(winepath -w "$PROBE" | tr -d '\r')" exec wine "$EXE" >/dev/null 2>&1) &
pid=$!
for _ in $(seq 1 900); do [ -n "$(line_of sidebar.history)" ] && break; sleep 0.1; done
win=$(xdotool search --name '^Quelvar$' | head -n1)
xdotool windowmove "$win" 0 0 windowsize "$win" 1280 800; settle

echo "== History"
module=() outside=()
for run in $(seq 1 "$RUNS"); do
  click sidebar.dashboard; settle
  click sidebar.history
  t0=$(date +%s%N)
  wait_until grep -q "^history.status $COUNT saved dictations" "$PROBE"
  t1=$(date +%s%N)
  settle
  module+=("$(value_of history.readyMs)")
  outside+=("$(( (t1 - t0) / 1000000 ))")
done
echo "history page over $COUNT dictations, $RUNS runs (load $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  module: click frame to first page drawn: ${module[*]} ms, median $(median "${module[@]}") ms"
echo "  outside: mouse release to the count on screen: ${outside[*]} ms, median $(median "${outside[@]}") ms"

echo "== Statistics"
module=() outside=() growth=() after=()
for run in $(seq 1 "$RUNS"); do
  click sidebar.dashboard; settle
  click sidebar.statistics
  t0=$(date +%s%N)
  wait_until grep -q "^statistics.readyMs " "$PROBE"
  t1=$(date +%s%N)
  settle
  module+=("$(value_of statistics.readyMs)")
  outside+=("$(( (t1 - t0) / 1000000 ))")
  growth+=("$(value_of statistics.growthFrames)")
  f0=$(frames); sleep 3; f1=$(frames)
  after+=("$((f1 - f0))")
done
echo "statistics page over $COUNT dictations, $RUNS runs (load $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  module: click frame to the charts drawn with the figures: ${module[*]} ms, median $(median "${module[@]}") ms"
echo "  outside: mouse release to the figures on screen: ${outside[*]} ms, median $(median "${outside[@]}") ms"
echo "  frames drawn during the 650 ms growth: ${growth[*]}"
echo "  frames drawn in the 3 s after the page came to rest: ${after[*]}"

echo "== Dashboard at rest"
click sidebar.dashboard; settle
xdotool mousemove 1279 799; settle
qpid=$(pgrep -n -f 'Quelvar.exe' || true)
f0=$(frames); c0=$(awk '{print $14 + $15}' "/proc/$qpid/stat" 2>/dev/null || echo 0)
sleep "$IDLE"
f1=$(frames); c1=$(awk '{print $14 + $15}' "/proc/$qpid/stat" 2>/dev/null || echo 0)
echo "dashboard at rest for $IDLE s (load $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  frames drawn: $((f1 - f0)); Quelvar.exe CPU: $(( (c1 - c0) * 1000 / $(getconf CLK_TCK) )) ms"
