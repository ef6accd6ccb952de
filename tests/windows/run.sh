#!/usr/bin/env bash
# Runs the Windows test programs under Wine on a virtual display, with one
# fresh Wine prefix for the whole run:
#   1. unit_tests.exe: the native unit tests, cross-built
#   2. every tests/windows/<suite>/suite.sh, in name order
# Each suite gets WINEPREFIX, DISPLAY, QUELVAR_WIN_BUILD (the Windows build
# folder), QUELVAR_SOURCE and QUELVAR_ARTIFACTS (its own folder for
# screenshots and logs, kept under artifacts/windows/), and exits 0 on pass.
# Prints "Windows: N passed, N failed" last; exits non-zero on any failure.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(realpath "${1:-$ROOT/build/windows}")"
ONLY="${2:-}"   # optional: run only this suite
ARTIFACTS="$ROOT/artifacts/windows"
source "$ROOT/tests/windows/wine_env.sh"

passed=0
failed=0
failures=()
trap wine_stop EXIT

rm -rf "$ARTIFACTS" && mkdir -p "$ARTIFACTS"
wine_start_display virtual || exit 1
rm -rf "$BUILD/wine-prefix"
echo "windows: creating a Wine prefix"
wine_make_prefix "$BUILD/wine-prefix"

if [ -z "$ONLY" ] || [ "$ONLY" = unit ]; then
  echo "windows: unit_tests.exe"
  out="$ARTIFACTS/unit_tests.log"
  (cd "$BUILD/tests" && timeout 600 wine ./unit_tests.exe --gtest_brief=1 >"$out" 2>&1)
  rc=$?
  tail -n 5 "$out"
  ok=$(grep -oE '\[  PASSED  \] [0-9]+' "$out" | grep -oE '[0-9]+$' || echo 0)
  bad=$(grep -oE '\[  FAILED  \] [0-9]+ tests?' "$out" | grep -oE '[0-9]+' || echo 0)
  passed=$((passed + ${ok:-0}))
  if [ $rc -ne 0 ]; then
    failed=$((failed + (${bad:-0} > 0 ? ${bad:-0} : 1)))
    failures+=("unit_tests.exe")
    grep -E '^\[  FAILED  \]' "$out" | head -20
  fi
fi

for suite in "$ROOT"/tests/windows/*/suite.sh; do
  [ -e "$suite" ] || continue
  name="$(basename "$(dirname "$suite")")"
  [ -n "$ONLY" ] && [ "$ONLY" != "$name" ] && continue
  mkdir -p "$ARTIFACTS/$name"
  echo "windows: suite $name"
  QUELVAR_WIN_BUILD="$BUILD" QUELVAR_SOURCE="$ROOT" QUELVAR_ARTIFACTS="$ARTIFACTS/$name" \
    timeout 900 bash "$suite" 2>&1 | tee "$ARTIFACTS/$name/suite.log" | sed 's/^/  /'
  if [ "${PIPESTATUS[0]}" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
  wineserver -k >/dev/null 2>&1 || true
done

echo "windows: artefacts (screenshots, logs) in $ARTIFACTS"
[ ${#failures[@]} -gt 0 ] && echo "windows: failed: ${failures[*]}"
echo "Windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
