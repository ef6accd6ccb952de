#!/usr/bin/env bash
# Dictation latency as a user meets it, Quelvar.exe under Wine on Xvfb with
# the DevTools backend on Debian's chromium and the HTTPS stand-in of the
# duckAi page (tests/windows/common): N dictations into notepad per trigger
# (Caps Lock hold, Caps Lock double-tap, F8), timed by the screen watch of
# host_probe.exe (the floating bar's pixels and notepad's text, every 4 ms):
#   (a) from the key that ends a dictation to the text in notepad, minus the
#       page's own time from its stop button to its text (the program's share)
#   (b) from the first key to "Listening..." on screen (a hold shows it once
#       Caps Lock has been held 220 ms, by design)
# Prints each run, then the median and p95 of each figure per trigger, then
# the median of each stage of a dictation's end from the program's own
# "[Delivery]" log lines (loop clock, ms after the end key was seen).
# Usage: tests/bench/e2e_bench.sh [windows build dir] [dictations per trigger]
# A Wine prefix is kept in <build>/wine-bench-e2e; logs in artifacts/bench-e2e.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/windows}" && pwd)"
N="${2:-10}"
source "$ROOT/tests/windows/wine_env.sh"
export QUELVAR_WIN_BUILD="$BUILD" QUELVAR_ARTIFACTS="$ROOT/artifacts/bench-e2e"
rm -rf "$QUELVAR_ARTIFACTS" && mkdir -p "$QUELVAR_ARTIFACTS"
wine_start_display virtual || exit 1
wine_make_prefix "$BUILD/wine-bench-e2e"
source "$ROOT/tests/windows/common/dictation_lib.sh"
export DICTATE_SHOTS=0 SPEAK_SECONDS="${SPEAK_SECONDS:-1}"
app=""
finish() {   # (the virtual display is this shell's child: it stops before lib_cleanup waits for the children)
  watch_stop
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  wine_stop
  lib_cleanup
}
trap finish EXIT

stub_start "Benchmark words" 300 || exit 1
fresh_module_files
printf '{"launchOnStartup":false}' >"$SETTINGS"
notepad_start || exit 1
watch_start "$ART/watch.log" || { echo "the screen watch did not start"; exit 1; }
notepad_focus
(cd /tmp && exec wine "$OUT/Quelvar.exe" --tray) >"$ART/quelvar.log" 2>&1 &
app=$!
wait_for 120 grep -qs 'Step 2 - hotkey initialized' "$MODULE_LOG" || { echo "the hotkeys did not start"; exit 1; }
wait_for 180 stub_saw installed || { echo "the engine page did not load"; exit 1; }
notepad_focus
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

FIGURES="$ART/figures.txt"
: >"$FIGURES"
for trigger in hold doubletap f8; do
  for i in $(seq 1 "$N"); do
    dictate "$trigger" "$trigger-$i" "Benchmark words $trigger $i." >/dev/null
    if [ "$text_ms" -ge 0 ] && [ "$delay_ms" -ge 0 ] && [ "$listen_ms" -ge 0 ]; then
      echo "$trigger $((text_ms - delay_ms)) $listen_ms" | tee -a "$FIGURES"
    else
      echo "$trigger: run $i incomplete (bar $states, text ${text_ms} ms, page ${delay_ms} ms, listening ${listen_ms} ms)"
    fi
  done
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$FIGURES" <<'PY'
import sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
def pct(values, p):
    v = sorted(values)
    if not v:
        return float("nan")
    k = (len(v) - 1) * p
    lo = int(k); hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)
print("%-10s %4s  %28s  %28s" % ("trigger", "n", "end key -> text (ms) med/p95", "first key -> Listening med/p95"))
for trigger in ("hold", "doubletap", "f8"):
    a = [int(r[1]) for r in rows if r[0] == trigger]
    b = [int(r[2]) for r in rows if r[0] == trigger]
    print("%-10s %4d  %18.0f / %7.0f  %18.0f / %7.0f" % (trigger, len(a), pct(a, .5), pct(a, .95), pct(b, .5), pct(b, .95)))
PY

# The program's own stage times, one "[Delivery]" line per dictation, in the
# order of the runs above (older builds write none).
python3 - "$MODULE_LOG" "$N" <<'PY'
import re, sys
lines = [l for l in open(sys.argv[1], errors="replace") if "[Delivery] loop ms:" in l]
n = int(sys.argv[2])
if not lines:
    print("no stage times in the log (a build without them)")
    sys.exit(0)
stages = ["stop sent", "page text", "transcript taken", "clipboard set", "keys sent", "text read"]
def med(v):
    v = sorted(v)
    return v[len(v) // 2] if v else float("nan")
print("%-10s " % "trigger" + " ".join("%16s" % s for s in stages) + "   (median ms after the key)")
for k, trigger in enumerate(("hold", "doubletap", "f8")):
    rows = []
    for line in lines[k * n:(k + 1) * n]:
        found = dict(re.findall(r"(key seen|stop sent|page text|transcript taken|clipboard set|keys sent|text read) (-?\d+|-)", line))
        if found.get("key seen", "-") == "-":
            continue
        key = int(found["key seen"])
        rows.append({s: int(found[s]) - key for s in stages if found.get(s, "-") != "-"})
    print("%-10s " % trigger + " ".join("%16.0f" % med([r[s] for r in rows if s in r]) for s in stages))
PY
