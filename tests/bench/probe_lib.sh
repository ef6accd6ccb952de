# Sourced by the benchmarks that drive Quelvar.exe under Wine through its UI
# probe file ($PROBE, written each frame: "frames N", then one line per probe).
#   line_of NAME, value_of NAME  - a probe's line, its first value
#   frames                       - the frame count
#   center NAME                  - the centre of a probe's rectangle
#   click NAME                   - a mouse click on it (xdotool)
#   settle [SECONDS]             - until no frame is drawn for half a second (at most SECONDS, 60)
#   wait_until CMD...            - polls every 10 ms, for 10 minutes at most; the script ends if it never holds
#   median N...                  - the median of numbers
line_of() { grep "^$1 " "$PROBE" 2>/dev/null | tr -d '\r' | head -n1; }
value_of() { line_of "$1" | awk '{print $2}'; }
frames() { value_of frames; }
center() { line_of "$1" | awk '{print int($(NF-3) + $(NF-1) / 2), int($(NF-2) + $NF / 2)}'; }
click() { read -r x y < <(center "$1"); xdotool mousemove "$x" "$y"; sleep 0.2; xdotool mousedown 1; sleep 0.1; xdotool mouseup 1; }
settle() {
  local a b
  for _ in $(seq 1 $(( ${1:-60} * 2 ))); do a=$(frames); sleep 0.5; b=$(frames); [ -n "$a" ] && [ "$a" = "$b" ] && return 0; done
  return 1
}
wait_until() {
  for _ in $(seq 1 60000); do "$@" 2>/dev/null && return 0; sleep 0.01; done
  echo "gave up waiting: $*" >&2; exit 1
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
