# Sourced by the Windows suites: reporting and waiting.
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
