#!/usr/bin/env bash
# Quelvar.exe under Wine on Xvfb:
#   - time from process start to the first frame presented (median of N runs;
#     the host prints "Quelvar: first frame presented" with OutputDebugString
#     when the engine's next-frame callback fires, seen with WINEDEBUG=+debugstr)
#   - CPU of the running program over 10 s idle, and over 10 s while the
#     floating bar animates ("Listening...", 30 ms repaint)
#   - peak working set (VmHWM of the Wine process) after the idle period
#   - the same first frame with a stand-in engine (an empty view, no ImGui, no
#     module: tests\empty_engine\quelvar_engine.dll) in place of the engine,
#     the host's own share; the engine's share is the difference
#   - the UI engine in its test host (tests\engine_test_host.exe): peak working
#     set after the start page and, where the build has it, after the script
#     page (one line each of eight scripts, tests\script_page.dll), frames and
#     CPU over 10 s idle, and the time of a 900x640 frame drawn on the CPU
#     after a mouse move
# Usage: tests/bench/host_bench.sh [windows build dir] [runs]
# The Windows build must hold Quelvar.exe, quelvar_engine.dll, data\app.so and
# tests\host_probe.exe. The stand-in engine comes from that build, else from
# this tree's build/windows (its C interface is the same in older builds), or
# from $QUELVAR_EMPTY_ENGINE. A Wine prefix is kept in <build>/wine-bench.
# To compare two commits, run it on each build one after the other on an idle
# machine; it prints the load average before and after.
#   QUELVAR_BENCH_ENGINE_ONLY=1   only the engine test host's figures
#   QUELVAR_BENCH_ENGINE_RUNS=N   the engine test host's figures N times
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
RUNS="${2:-5}"
EXE="$BUILD/out/Quelvar.exe"
PROBE="$BUILD/tests/host_probe.exe"
source "$ROOT/tests/windows/wine_env.sh"
trap wine_stop EXIT
wine_start_display virtual || exit 1
wine_make_prefix "$BUILD/wine-bench"
export WINEDEBUG=-all,+debugstr
HZ=$(getconf CLK_TCK)
IDLE_SECONDS="${QUELVAR_BENCH_IDLE_SECONDS:-10}"
EMPTY_ENGINE="${QUELVAR_EMPTY_ENGINE:-$BUILD/tests/empty_engine/quelvar_engine.dll}"
[ -f "$EMPTY_ENGINE" ] || EMPTY_ENGINE="$ROOT/build/windows/tests/empty_engine/quelvar_engine.dll"
echo "build: $BUILD ($(git -C "$BUILD" rev-parse --short HEAD 2>/dev/null || echo '?'))"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }   # calc EXPR [DECIMALS]
ticks() {   # utime + stime of PID in clock ticks (0 when gone)
  local t
  t=$(awk '{print $14 + $15}' "/proc/${1:-none}/stat" 2>/dev/null)
  echo "${t:-0}"
}
server_pid() {   # the wineserver of our prefix: its working folder is named after the prefix's device and inode
  local want p
  want=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
  for p in $(pgrep 'wineserver'); do
    case "$(readlink "/proc/$p/cwd" 2>/dev/null)" in */"$want") echo "$p"; return 0 ;; esac
  done
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

if [ -z "${QUELVAR_BENCH_ENGINE_ONLY:-}" ]; then
start_app() {   # start_app LOGFILE [EXE]: starts Quelvar.exe, sets app_pid and t_start
  local exe="${2:-$EXE}"
  wineserver -w 2>/dev/null
  rm -f "$(dirname "$exe")/app_crash.log"
  t_start=$(now)
  (cd /tmp && exec wine "$exe") 2>"$1" &
  app_pid=$!
}

first_frame_after() {   # first_frame_after LOGFILE [EXE]: "LOOP FRAME", seconds from t_start to trace line 6 and to the first frame ("-": not in 60 s)
  local loop="-" trace
  trace="$(dirname "${2:-$EXE}")/app_crash.log"
  for _ in $(seq 1 6000); do
    if [ "$loop" = "-" ] && grep -q '^6. Entering message loop' "$trace" 2>/dev/null; then
      loop=$(calc "$(now) - $t_start")
    fi
    if grep -q 'first frame presented' "$1" 2>/dev/null; then
      echo "$loop $(calc "$(now) - $t_start")"; return 0
    fi
    sleep 0.01
  done
  echo "$loop -"
}

stop_app() {
  WINEDEBUG=-all wine "$PROBE" post 1226 0 >/dev/null 2>&1
  WINEDEBUG=-all wine "$PROBE" close >/dev/null 2>&1
  for _ in $(seq 1 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null
}

cpu_percent() {   # cpu_percent PID SECONDS: CPU of PID and of the wineserver over the period
  local server a0 s0 a1 s1
  server=$(server_pid)
  a0=$(ticks "$1"); s0=$(ticks "$server")
  sleep "$2"
  a1=$(ticks "$1"); s1=$(ticks "$server")
  echo "$(calc "100 * ($a1 - $a0) / $HZ / $2" 1) $(calc "100 * ($s1 - $s0) / $HZ / $2" 1)"
}

# Warm-up run: the first start of a prefix loads more than the later ones.
start_app /tmp/quelvar-bench-warm.log; first_frame_after /tmp/quelvar-bench-warm.log >/dev/null; stop_app

times=()
loops=()
for run in $(seq 1 "$RUNS"); do
  log="/tmp/quelvar-bench-$run.log"
  start_app "$log"
  read -r l t < <(first_frame_after "$log")
  times+=("$t")
  loops+=("$l")
  echo "run $run: message loop after $l s, first frame after $t s"
  if [ "$run" -lt "$RUNS" ]; then stop_app; fi
done
ffm=$(printf '%s\n' "${times[@]}" | grep -v '^-$' | median)
loopm=$(printf '%s\n' "${loops[@]}" | grep -v '^-$' | median)

sleep 5   # let start-up settle
read -r idle_app idle_server < <(cpu_percent "$app_pid" 10)
hwm_kb=$(awk '/VmHWM/ {print $2}' "/proc/$app_pid/status")
rss_kb=$(awk '/VmRSS/ {print $2}' "/proc/$app_pid/status")
WINEDEBUG=-all wine "$PROBE" post 1225 1 >/dev/null 2>&1
sleep 1
read -r anim_app anim_server < <(cpu_percent "$app_pid" 10)
WINEDEBUG=-all wine "$PROBE" post 1225 0 >/dev/null 2>&1
stop_app

# The host alone: the same start-up with the stand-in engine's empty view.
empty_ffm="-"
if [ -f "$EMPTY_ENGINE" ]; then
  empty_out="$BUILD/bench-empty-engine"
  rm -rf "$empty_out" && cp -r "$BUILD/out" "$empty_out" && cp "$EMPTY_ENGINE" "$empty_out/quelvar_engine.dll"
  empty_times=()
  for run in $(seq 1 "$RUNS"); do
    log="/tmp/quelvar-bench-empty-$run.log"
    start_app "$log" "$empty_out/Quelvar.exe"
    read -r _ t < <(first_frame_after "$log" "$empty_out/Quelvar.exe")
    empty_times+=("$t")
    stop_app
  done
  empty_ffm=$(printf '%s\n' "${empty_times[@]}" | grep -v '^-$' | median)
fi

echo "message loop entered (median of $RUNS): ${loopm} s   [runs: ${loops[*]}]"
echo "first frame (median of $RUNS): ${ffm} s   [runs: ${times[*]}]"
if [ "$empty_ffm" != "-" ] && [ -n "$empty_ffm" ] && [ -n "$ffm" ]; then
  echo "first frame with the stand-in engine (median of $RUNS): ${empty_ffm} s   [runs: ${empty_times[*]}]"
  echo "engine's share of the first frame: $(calc "$ffm - $empty_ffm") s"
else
  echo "first frame with the stand-in engine: not measured (no $EMPTY_ENGINE)"
fi
echo "CPU idle 10 s: Quelvar.exe ${idle_app}%  wineserver ${idle_server}%"
echo "CPU while the bar animates 10 s: Quelvar.exe ${anim_app}%  wineserver ${anim_server}%"
echo "memory at idle: peak resident (VmHWM) $((hwm_kb / 1024)) MiB, resident now $((rss_kb / 1024)) MiB"
fi

# The UI engine in its test host: memory after a page, the CPU frame time.
engine_figures() {   # engine_figures MODULE LABEL
  local host="$BUILD/tests/engine_test_host.exe" run="$BUILD/bench-engine" ctl pid hwm frame
  [ -f "$host" ] || return 0
  rm -rf "$run" && mkdir -p "$run/control"
  cp "$host" "$BUILD/out/quelvar_engine.dll" "$run/" && cp -r "$BUILD/out/data" "$run/data"
  [ -f "$BUILD/tests/$1" ] && cp "$BUILD/tests/$1" "$run/"
  ctl="$run/control"
  local module="$1"; [ "$module" = app.so ] && module='data\app.so'
  (cd "$run" && QUELVAR_ENGINE_RENDERER=cpu WINEDEBUG=-all exec wine ./engine_test_host.exe "$(winepath -w "$ctl")" \
     "$IDLE_SECONDS" "$(winepath -w "$run")" "$module") >"$run/host.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 900); do [ -f "$ctl/ready" ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  sleep 1   # the frames that settle the page
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  touch "$ctl/go-idle"
  for _ in $(seq 1 $(( IDLE_SECONDS * 10 + 300 ))); do [ -f "$ctl/idle" ] && break; sleep 0.1; done
  idle_frames=$(awk '/^frames/ {print $2}' "$ctl/idle" 2>/dev/null | tr -d '\r')
  idle_cpu=$(awk '/^cpu_ms/ {print $2}' "$ctl/idle" 2>/dev/null | tr -d '\r')
  touch "$ctl/go-checks"
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  frame=$(tr -d '\r' <"$run/host.log" | sed -n 's/.*mouse move draws.*the last in \([0-9]*\) us.*/\1/p')
  echo "engine test host, $2: peak resident (VmHWM) $(( ${hwm:-0} / 1024 )) MiB;" \
    "idle ${IDLE_SECONDS} s: ${idle_frames:-?} frames, ${idle_cpu:-?} ms CPU (test host);" \
    "900x640 CPU frame after a mouse move ${frame:-?} us"
}
for _ in $(seq 1 "${QUELVAR_BENCH_ENGINE_RUNS:-1}"); do
  engine_figures app.so "start page"
  [ -f "$BUILD/tests/script_page.dll" ] && engine_figures script_page.dll "script page"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
