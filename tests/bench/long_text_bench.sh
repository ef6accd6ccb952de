#!/usr/bin/env bash
# Hostile and very long texts on the screens, Quelvar.exe under Wine on Xvfb
# (the CPU output). One store per case, each holding the one dictation:
#   - marks: one Hebrew letter followed by 100,000 combining marks, in the
#     dashboard's recent list (and then on History)
#   - hebrew2, hebrew10, latin6: one paragraph of 2 MB of Hebrew, 10 MB of
#     Hebrew, 5.8 MB of Latin, on History
# For each:
#   - the first frame: for the dashboard, from the start to the recent list
#     drawn, less the same for a store with one short dictation (the start of
#     Wine and of the program); for History, from the mouse release on
#     "History" to its first card drawn (the page's first visit, then the
#     median of the later visits)
#   - frames at rest: MOVES mouse moves over the text, each timed from the move
#     to the next frame drawn (the probe file's frame count): median and most;
#     and Quelvar.exe's CPU time per frame drawn over those moves (the frame's
#     own cost, without the mouse's way through xdotool, X and Wine)
# Usage: tests/bench/long_text_bench.sh [windows build dir] [visits] [moves] [cases...]
# With QUELVAR_BENCH_SHOTS=<folder>, pictures of each case's screens go there
# (the dashboard, History at its top and scrolled by ten wheel steps).
# A Wine prefix is kept in <build>/wine-bench.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
VISITS="${2:-3}"
MOVES="${3:-15}"
shift $(( $# < 3 ? $# : 3 ))
CASES=("$@")
[ ${#CASES[@]} -eq 0 ] && CASES=(plain marks hebrew2 hebrew10 latin6)
EXE="$BUILD/out/Quelvar.exe"
source "$ROOT/tests/windows/wine_env.sh"
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; wine_stop' EXIT
wine_start_display virtual || exit 1
wine_make_prefix "$BUILD/wine-bench"
WUSER="$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')"
USERDIR="$WINEPREFIX/drive_c/users/$WUSER/AppData"
DB="$USERDIR/Roaming/Quelvar/quelvar.db"
PROBE="$BUILD/long-text-bench-probe.txt"
mkdir -p "$(dirname "$DB")" "$USERDIR/Local/Quelvar"
printf '%s' '{"keepInTray":false,"launchOnStartup":false}' >"$USERDIR/Local/Quelvar/settings.json"

seed() {   # seed CASE: a store holding one dictation
  rm -f "$DB"*
  python3 - "$DB" "$1" "$ROOT/tests/windows/screens" <<'PY'
import random, sqlite3, sys, time
sys.path.insert(0, sys.argv[3])
import seed_history
path, case = sys.argv[1], sys.argv[2]
rng = random.Random(7)
hebrew = [chr(c) for c in range(0x05D0, 0x05EB)]
def words(letters, size, lo, hi):
    out, n = [], 0
    while n < size:
        w = "".join(rng.choice(letters) for _ in range(rng.randint(lo, hi)))
        out.append(w)
        n += len(w.encode()) + 1
    return " ".join(out)
if case == "plain":
    text = "Please send the quarterly report to the whole team by Friday afternoon."
elif case == "marks":
    text = "\u05D0" + "\u05B8" * 100000
elif case == "hebrew2":
    text = words(hebrew, 2 << 20, 2, 7)
elif case == "hebrew10":
    text = words(hebrew, 10 << 20, 2, 7)
else:
    text = words("abcdefghijklmnopqrstuvwxyz", int(5.8 * (1 << 20)), 2, 9)
db = sqlite3.connect(path)
for sql in seed_history.SCHEMA:
    db.execute(sql)
db.execute("INSERT INTO dictations VALUES (?, ?, ?, 1, 5000, ?, 60)",
           ("long0", text, int(time.time() * 1000) - 60000, len(text.split())))
db.commit()
PY
}

source "$ROOT/tests/bench/probe_lib.sh"
# A point in the probe's rectangle that is on the screen: its centre, or
# 80 px below its top when it reaches past the window (a card of long text).
inside() { line_of "$1" | awk '{h = $NF < 160 ? $NF / 2 : 80; print int($(NF-3) + $(NF-1) / 2), int($(NF-2) + h)}'; }
drawn() { [ -n "$(line_of "$1")" ]; }
gone() { [ -z "$(line_of "$1")" ]; }
frames_past() { local f; f=$(frames); [ -n "$f" ] && [ "$f" != "$1" ]; }
most() { printf '%s\n' "$@" | sort -n | tail -n1; }
shot() { [ -n "${QUELVAR_BENCH_SHOTS:-}" ] && { mkdir -p "$QUELVAR_BENCH_SHOTS"; import -window root "$QUELVAR_BENCH_SHOTS/$1.png" 2>/dev/null; }; return 0; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

started_ms=0
start() {   # starts the program; started_ms: the ms from the start to the recent list drawn
  rm -f "$PROBE"
  local t0; t0=$(now_ms)
  (cd /tmp && QUELVAR_UI_PROBE="$(winepath -w "$PROBE" | tr -d '\r')" exec wine "$EXE" >/dev/null 2>&1) &
  pid=$!
  wait_until drawn dashboard.recent0.copy
  started_ms=$(( $(now_ms) - t0 ))
}
stop() {   # ends the program and what Wine started for it, by process id
  local q; q=$(pgrep -n -f "$EXE" || true)
  [ -n "$q" ] && kill "$q" 2>/dev/null
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=""
  wineserver -k 2>/dev/null; sleep 1
}
cpu_ms() { awk -v t="$(getconf CLK_TCK)" '{print int(($14 + $15) * 1000 / t)}' "/proc/$1/stat" 2>/dev/null || echo 0; }
at_rest() {   # at_rest PROBE: MOVES mouse moves over the probe's rectangle
  # Prints the ms from each move to the next frame, then the program's CPU
  # time per frame drawn over all the moves.
  local x y f t0 f0 c0 qpid out=()
  read -r x y < <(inside "$1")
  qpid=$(pgrep -n -f "$EXE" || true)
  f0=$(frames); c0=$(cpu_ms "$qpid")
  for i in $(seq 1 "$MOVES"); do
    f=$(frames); t0=$(now_ms)
    xdotool mousemove "$((x + (i % 2) * 6))" "$y"
    wait_until frames_past "$f"
    out+=("$(( $(now_ms) - t0 ))")
    sleep 0.3
  done
  settle 300
  echo "${out[*]} $(( ($(cpu_ms "$qpid") - c0) / ($(frames) - f0) ))"
}
rest_line() {   # rest_line WHAT MS...CPU
  local all=("${@:2}") cpu n=$(($# - 1))
  cpu=${all[$((n - 1))]}
  unset "all[$((n - 1))]"
  echo "  $1 at rest, move to frame: ${all[*]} ms; median $(median "${all[@]}"), most $(most "${all[@]}"); CPU per frame: $cpu ms"
}

base=0
for c in "${CASES[@]}"; do
  seed "$c"
  echo "== $c ($(du -h "$DB" | cut -f1) store, load $(cut -d' ' -f1-3 /proc/loadavg))"
  start; ms=$started_ms
  win=$(xdotool search --name '^Quelvar$' | head -n1)
  xdotool windowmove "$win" 0 0 windowsize "$win" 1280 800; settle 300
  if [ "$c" = plain ]; then base=$ms; fi
  echo "  start to the recent list drawn: $ms ms$([ "$base" -gt 0 ] && echo " (less the plain store's: $((ms - base)) ms)")"
  if [ "$c" = plain ] || [ "$c" = marks ]; then
    rest_line dashboard $(at_rest dashboard.recent0.copy)
    shot "$c-dashboard"
  fi
  first=() module=()
  for v in $(seq 1 "$VISITS"); do
    click sidebar.dashboard; wait_until gone history.card0; settle 300
    click sidebar.history
    t0=$(now_ms)
    wait_until drawn history.card0
    first+=("$(( $(now_ms) - t0 ))")
    settle 300
    module+=("$(value_of history.readyMs)")
  done
  echo "  History, mouse release to the first card drawn: ${first[*]} ms (module: ${module[*]} ms)"
  rest_line History $(at_rest history.card0)
  shot "$c-history"
  if [ -n "${QUELVAR_BENCH_SHOTS:-}" ]; then
    for _ in $(seq 1 10); do xdotool click 5; sleep 0.1; done
    settle 300; shot "$c-history-scrolled"
  fi
  stop
done
