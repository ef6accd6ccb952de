#!/usr/bin/env bash
# Runs every test: installs what is missing, builds both presets, runs the
# native unit tests (ctest) and the Windows programs under Wine.
#   scripts/test.sh            all tests
#   scripts/test.sh native     native tests only
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
what="${1:-all}"

if [ "$what" = native ]; then DEPS_NATIVE_ONLY=1 scripts/deps.sh; else scripts/deps.sh; fi

echo "== native build"
cmake --preset native >/dev/null
cmake --build --preset native
echo "== native tests"
set +e
ctest --test-dir build/native --output-on-failure -j2 2>&1 | tee build/native/ctest.log
native_rc=${PIPESTATUS[0]}
set -e
n_total=$(grep -oE 'tests failed out of [0-9]+' build/native/ctest.log | grep -oE '[0-9]+$' || echo 0)
n_failed=$(grep -oE '[0-9]+ tests failed' build/native/ctest.log | grep -oE '^[0-9]+' || echo 0)

w_passed=0; w_failed=0; windows_rc=0
if [ "$what" != native ]; then
  echo "== Windows build"
  cmake --preset windows >/dev/null
  cmake --build --preset windows
  echo "== Windows packages (portable zip, installer)"
  cmake --build --preset windows --target packages
  echo "== Windows tests under Wine"
  set +e
  tests/windows/run.sh "$ROOT/build/windows" 2>&1 | tee build/windows/wine-tests.log
  windows_rc=${PIPESTATUS[0]}
  set -e
  line=$(grep -E '^Windows: [0-9]+ passed, [0-9]+ failed' build/windows/wine-tests.log | tail -n1 || true)
  w_passed=$(echo "$line" | grep -oE '[0-9]+ passed' | grep -oE '[0-9]+' || echo 0)
  w_failed=$(echo "$line" | grep -oE '[0-9]+ failed' | grep -oE '[0-9]+' || echo 0)
  if [ "$windows_rc" -ne 0 ] && [ "${w_failed:-0}" -eq 0 ]; then w_failed=1; fi
fi

total_passed=$(( ${n_total:-0} - ${n_failed:-0} + ${w_passed:-0} ))
total_failed=$(( ${n_failed:-0} + ${w_failed:-0} ))
if [ "$native_rc" -ne 0 ] && [ "$total_failed" -eq 0 ]; then total_failed=1; fi
echo "Summary: $total_passed passed, $total_failed failed"
[ "$native_rc" -eq 0 ] && [ "$windows_rc" -eq 0 ]
