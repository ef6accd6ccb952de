#!/usr/bin/env bash
# The Windows UI loop on real window messages, and the settings store on
# Windows paths.
set -euo pipefail
cd "$QUELVAR_WIN_BUILD/tests"
wine ./foundation_tests.exe --gtest_brief=1 2>&1 | tee "$QUELVAR_ARTIFACTS/foundation_tests.log"
exit "${PIPESTATUS[0]}"
