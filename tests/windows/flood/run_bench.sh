#!/usr/bin/env bash
# The flood benchmark under Wine, in a prefix and on an Xvfb display of its own:
#   tests/windows/flood/run_bench.sh BUILD_DIR MODE SECONDS
# MODE is flood_peer's: flood=BYTES,SECONDS | big=BYTES | transcript=BYTES.
set -uo pipefail
source "$(dirname "$0")/../wine_env.sh"
build=$(cd "$1" && pwd)
prefix=$(mktemp -d /tmp/quelvar-flood-bench.XXXXXX)
wine_start_display virtual >/dev/null || exit 1
wine_make_prefix "$prefix" >/dev/null 2>&1
cd "$build/tests/flood"
timeout 300 wine ./flood_bench.exe "$2" "$3" 2>/dev/null | tr -d '\r'
wineserver -w
[ -n "$QUELVAR_XVFB_PID" ] && kill "$QUELVAR_XVFB_PID" 2>/dev/null
rm -rf "$prefix"
