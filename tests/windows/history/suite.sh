#!/usr/bin/env bash
# The history store on Windows: the amalgamation's FTS5, Windows paths with
# non-ASCII names, results delivered on the real window-message loop.
set -euo pipefail
cd "$QUELVAR_WIN_BUILD/tests"
wine ./history_windows_tests.exe --gtest_brief=1 2>&1 | tee "$QUELVAR_ARTIFACTS/history_windows_tests.log"
exit "${PIPESTATUS[0]}"
