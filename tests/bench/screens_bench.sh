#!/usr/bin/env bash
# The history page over a large store, Quelvar.exe under Wine on Xvfb: the
# time from a click on "History" to the page drawn with its first cards,
# read two ways:
#   - the module's own figure (history.readyMs in its probe file: from the
#     page's creation in the click's frame to the frame that shows the rows)
#   - from the mouse release (xdotool) to the probe file naming the count
# Usage: tests/bench/screens_bench.sh [windows build dir] [dictations] [runs]
# A Wine prefix is kept in <build>/wine-bench.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
COUNT="${2:-100000}"
RUNS="${3:-5}"
EXE="$BUILD/out/Quelvar.exe"
source "$ROOT/tests/windows/wine_env.sh"
trap 'kill $pid 2>/dev/null; wine_stop' EXIT
wine_start_display virtual || exit 1
wine_make_prefix "$BUILD/wine-bench"
pid=""
USERDIR="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData"
DB="$USERDIR/Roaming/Quelvar/quelvar.db"
PROBE="$BUILD/screens-bench-probe.txt"
mkdir -p "$(dirname "$DB")"
rm -f "$DB"* "$PROBE"
python3 "$ROOT/tests/windows/screens/seed_history.py" "$DB" "$COUNT" 365
echo "seeded $COUNT dictations"

line_of() { grep "^$1 " "$PROBE" 2>/dev/null | tr -d '\r' | head -n1; }
center() { line_of "$1" | awk '{print int($(NF-3) + $(NF-1) / 2), int($(NF-2) + $NF / 2)}'; }
click() { read -r x y < <(center "$1"); xdotool mousemove "$x" "$y"; sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; }

(cd /tmp && QUELVAR_UI_PROBE="$(winepath -w "$PROBE" | tr -d '\r')" exec wine "$EXE" >/dev/null 2>&1) &
pid=$!
for _ in $(seq 1 900); do [ -n "$(line_of sidebar.history)" ] && break; sleep 0.1; done
xdotool windowmove "$(xdotool search --name '^Quelvar$' | head -n1)" 0 0; sleep 2
module=() outside=()
for run in $(seq 1 "$RUNS"); do
  click sidebar.dashboard; sleep 1
  click sidebar.history
  t0=$(date +%s%N)
  until grep -q "^history.status $COUNT saved dictations" "$PROBE" 2>/dev/null; do sleep 0.01; done
  t1=$(date +%s%N)
  sleep 0.3
  module+=("$(line_of history.readyMs | awk '{print $2}')")
  outside+=("$(( (t1 - t0) / 1000000 ))")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
echo "history page over $COUNT dictations, $RUNS runs (load $(cut -d' ' -f1-3 /proc/loadavg)):"
echo "  module: click frame to first page drawn: ${module[*]} ms, median $(median "${module[@]}") ms"
echo "  outside: mouse release to the count on screen: ${outside[*]} ms, median $(median "${outside[@]}") ms"
