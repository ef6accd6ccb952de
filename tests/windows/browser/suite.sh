#!/usr/bin/env bash
# The browser control of the Windows build under Wine: WebView2 loader and no
# runtime, the DevTools backend on Debian's chromium with a local stub page,
# and no browser at all.
set -euo pipefail
cd "$QUELVAR_WIN_BUILD/out"
art="$QUELVAR_ARTIFACTS"
pids="$art/chromium.pids"
: > "$pids"
python3 "$QUELVAR_SOURCE/tests/browser/stub_server.py" > "$art/server.port" 2>/dev/null &
server=$!
cleanup() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  # Browsers the wrapper started and that are still there (only on failure).
  while read -r pid; do
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  done < "$pids"
}
trap cleanup EXIT
for _ in $(seq 1 300); do [ -s "$art/server.port" ] && break; sleep 0.1; done
port=$(head -n1 "$art/server.port")
[ -n "$port" ] || { echo "stub server did not start"; exit 1; }

export QUELVAR_TEST_ORIGIN="http://127.0.0.1:$port"
export QUELVAR_TEST_BROWSER="$(winepath -w "$QUELVAR_SOURCE/tests/windows/browser/chromium-wine.sh" 2>/dev/null)"
export QUELVAR_TEST_BROWSER_ARGS="--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update --disable-sync"
export QUELVAR_WRAPPER_PIDS="$pids"
# The Linux chromium cannot take the DevTools pipe: the tests' port transport.
export QUELVAR_TEST_DEVTOOLS_PORT=1
unset QUELVAR_BROWSER QUELVAR_BROWSER_ARGS
wine ./browser_windows_tests.exe --gtest_brief=1 2>&1 | tee "$art/browser_windows_tests.log"
rc=${PIPESTATUS[0]}
# The browser was closed through the protocol: nothing the wrapper started is left.
# It may take a moment to go after its connection closed: poll, bounded.
for _ in $(seq 1 300); do
  left=0
  while read -r pid; do
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && ! grep -q '^Z' "/proc/$pid/stat" 2>/dev/null && \
      [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ] && left=1
  done < "$pids"
  [ "$left" -eq 0 ] && break
  sleep 0.1
done
[ "$left" -eq 0 ] || { echo "a browser started under Wine is still running"; rc=1; }
exit "$rc"
