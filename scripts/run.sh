#!/usr/bin/env bash
# Builds what is missing and starts Quelvar.exe under Wine: on the current X
# display when there is one, else on a virtual display, where a screenshot is
# taken after a few seconds. The program's own Wine prefix is kept in
# build/wine-run so settings and history survive between runs.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
scripts/deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target Quelvar app
source tests/windows/wine_env.sh
trap wine_stop EXIT
virtual=0
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then virtual=1; fi
wine_start_display
wine_make_prefix "$ROOT/build/wine-run"
EXE="$ROOT/build/windows/out/Quelvar.exe"
echo "run: starting $EXE on display $DISPLAY"
if [ "$virtual" = 1 ]; then
  wine "$EXE" "$@" &
  pid=$!
  sleep "${QUELVAR_SCREENSHOT_DELAY:-8}"
  mkdir -p "$ROOT/artifacts"
  shot="$ROOT/artifacts/run-screenshot.png"
  import -window root "$shot"
  echo "run: no X display was set, so Quelvar ran on a virtual one; its screenshot is $shot"
  echo "run: press Ctrl+C to stop (or set QUELVAR_RUN_SECONDS to stop by itself)"
  if [ -n "${QUELVAR_RUN_SECONDS:-}" ]; then sleep "$QUELVAR_RUN_SECONDS"; else wait "$pid"; fi
else
  wine "$EXE" "$@"
fi
