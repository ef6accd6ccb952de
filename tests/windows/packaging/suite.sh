#!/usr/bin/env bash
# The packages as a Windows user gets them: the portable zip's contents, and
# the installer under Wine: silent install without administrator rights, the
# Start-menu shortcut and the uninstaller entry, the program started from the
# installed folder, both packages refusing to replace a running copy, a silent
# uninstall that keeps the history and settings, and one that removes them.
set -uo pipefail
DIST="$QUELVAR_WIN_BUILD/dist"
SETUP="$DIST/Quelvar-Setup.exe"
PROBE="$QUELVAR_WIN_BUILD/tests/host_probe.exe"
ART="$QUELVAR_ARTIFACTS"
RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quelvar'
source "$QUELVAR_SOURCE/tests/windows/suite_lib.sh"
probe() { wine "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }
winenv() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
reg_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }
reg_key_exists() { wine reg query "$1" >/dev/null 2>&1; }
reg_value_exists() { wine reg query "$1" /v "$2" >/dev/null 2>&1; }
run_value_is() { [ "$(reg_value "$RUN_KEY" Quelvar)" = "$1" ]; }
missing() { ! test -e "$1"; }
main_visible() { probe show "$MAIN_CLASS" | grep -q '^visible=1'; }
stop_app() {   # the user's way out: keep-in-tray off, then close the window
  if alive; then
    probe post $WM_KEEP_IN_TRAY 0; probe close
    wait_for 20 eval '! alive' || kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  pid=""
}
trap 'stop_app' EXIT
ms() { date +%s%3N; }

for f in "$SETUP" "$DIST"/Quelvar-*-portable.zip "$PROBE"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (cmake --build --preset windows --target packages)"; exit 1; }
done
ZIP=$(ls "$DIST"/Quelvar-*-portable.zip | head -n1)

echo "== portable zip"
entries=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$ZIP")
for e in Quelvar.exe quelvar_engine.dll WebView2Loader.dll data/app.so data/velaro_assets/fonts/Inter-Regular.otf; do
  check "zip holds $e" grep -qx "$e" <<<"$entries"
done
python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("THIRD-PARTY-NOTICES.txt"))' \
  "$ZIP" >"$ART/THIRD-PARTY-NOTICES.txt" 2>/dev/null
check "zip holds the third-party licences, FriBidi's LGPL and WebView2's among them" \
  bash -c "grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' '$ART/THIRD-PARTY-NOTICES.txt' && grep -q '^Microsoft Edge WebView2 SDK' '$ART/THIRD-PARTY-NOTICES.txt'"
check "zip holds nothing left by a run (logs, settings)" eval '! grep -qE "\.log$|settings\.json$" <<<"$entries"'
check "the shipped WebView2Loader.dll is Microsoft's released loader 1.0.3351.48" test \
  "$(python3 -c 'import sys, zipfile, hashlib; print(hashlib.sha256(zipfile.ZipFile(sys.argv[1]).read("WebView2Loader.dll")).hexdigest())' "$ZIP")" \
  = 2d64a312551930dc56612cf358fcfd23133c0596a88c3ec1c467c392ff00b493

LOCAL=$(unix_path "$(winenv LOCALAPPDATA)")
ROAMING=$(unix_path "$(winenv APPDATA)")
INST="$LOCAL/Programs/Quelvar"
LINK="$ROAMING/Microsoft/Windows/Start Menu/Programs/Quelvar.lnk"
[ -n "$LOCAL" ] && [ -n "$ROAMING" ] || { echo "FAIL: no LOCALAPPDATA/APPDATA in the prefix"; exit 1; }
# The suites before this one share the prefix and leave their data folders,
# among them a profile lock that the tests' Linux chromium makes as a symbolic
# link (no Windows browser writes one): a user of this suite's own starts with
# none.
rm -rf "$LOCAL/Quelvar" "$ROAMING/Quelvar"

echo "== silent install"
# A value left by the product this one replaces; the first start removes it.
wine reg add "$RUN_KEY" /v Mirelund /t REG_SZ /d 'C:\old\Mirelund.exe' /f >/dev/null 2>&1
# A portable copy used before, since deleted, registered itself to start at sign-in:
# the installed copy takes the registration over.
mkdir -p "$LOCAL/Quelvar"
# That copy's user wanted it: launchOnStartup true, whatever an earlier suite in
# this prefix stored (the other settings kept).
python3 - "$LOCAL/Quelvar/settings.json" <<'PY'
import json, sys
try:
    settings = json.load(open(sys.argv[1]))
    if not isinstance(settings, dict): settings = {}
except Exception:
    settings = {}
settings["launchOnStartup"] = True
open(sys.argv[1], "w").write(json.dumps(settings))
PY
wine reg add "$RUN_KEY" /v Quelvar /t REG_SZ /d '"C:\Users\Public\Downloads\Quelvar\Quelvar.exe" --startup' /f >/dev/null 2>&1
t0=$(ms)
(cd /tmp && wine "$SETUP" /S); rc=$?
t1=$(ms)
echo "install: $((t1 - t0)) ms, installer $(stat -c %s "$SETUP") bytes" | tee "$ART/install-figures.txt"
check "installer exits 0 (got $rc)" test "$rc" = 0
for f in Quelvar.exe quelvar_engine.dll WebView2Loader.dll THIRD-PARTY-NOTICES.txt data/app.so uninstall.exe; do
  check "installed $f under the user's local programs folder" test -f "$INST/$f"
done
check "the installed WebView2Loader.dll is Microsoft's released loader 1.0.3351.48" test \
  "$(sha256sum "$INST/WebView2Loader.dll" | cut -d' ' -f1)" = 2d64a312551930dc56612cf358fcfd23133c0596a88c3ec1c467c392ff00b493
check "Start-menu shortcut" test -f "$LINK"
check "uninstaller entry names Quelvar" test "$(reg_value "$UNINSTALL_KEY" DisplayName)" = Quelvar
check "uninstaller entry has the quiet uninstall command" grep -q 'uninstall.exe" /S$' <<<"$(reg_value "$UNINSTALL_KEY" QuietUninstallString)"

echo "== start from the installed folder"
win_inst=$(winepath -w "$INST" 2>/dev/null | tr -d '\r')
(cd /tmp && exec wine "$INST/Quelvar.exe" >"$ART/installed-run.txt" 2>&1) &
pid=$!
check "the main window appears" wait_for 60 main_visible
# First start: launch at sign-in registered for the installed path, the old value gone.
check "Run value points at the installed program with --startup" \
  wait_for 30 run_value_is "\"$win_inst\\Quelvar.exe\" --startup"
check "the legacy Run value is gone" wait_for 10 eval '! reg_value_exists "$RUN_KEY" Mirelund'
check "settings written in the user's data folder" wait_for 20 test -f "$LOCAL/Quelvar/settings.json"
check "history database created" wait_for 20 test -f "$ROAMING/Quelvar/quelvar.db"
sleep 1
shot installed-main-window

echo "== a running copy is not replaced"
(cd /tmp && wine "$SETUP" /S); rc=$?
check "installer refuses while Quelvar runs (exit 2, got $rc)" test "$rc" = 2
(cd /tmp && wine "$INST/uninstall.exe" /S "_?=$win_inst"); rc=$?
check "uninstaller refuses while Quelvar runs (exit 2, got $rc)" test "$rc" = 2
check "program files untouched" test -f "$INST/data/app.so"
stop_app

echo "== silent uninstall keeps the user's data"
(cd /tmp && wine "$INST/uninstall.exe" /S); wineserver -w
check "program folder gone" wait_for 20 missing "$INST"
check "Start-menu shortcut gone" test ! -e "$LINK"
check "uninstaller entry gone" eval '! reg_key_exists "$UNINSTALL_KEY"'
check "Run value gone" eval '! reg_value_exists "$RUN_KEY" Quelvar'
check "settings kept" test -f "$LOCAL/Quelvar/settings.json"
check "history kept" test -f "$ROAMING/Quelvar/quelvar.db"

echo "== reinstall, then uninstall with the data"
(cd /tmp && wine "$SETUP" /S)
check "reinstalled" test -f "$INST/Quelvar.exe"
(cd /tmp && wine "$INST/uninstall.exe" /S /REMOVEDATA); wineserver -w
check "program folder gone" wait_for 20 missing "$INST"
check "settings folder removed on request" test ! -e "$LOCAL/Quelvar"
[ -e "$LOCAL/Quelvar" ] && { echo "      left in the settings folder:"; find "$LOCAL/Quelvar" | sed 's/^/        /' | head -20; }
check "history folder removed on request" test ! -e "$ROAMING/Quelvar"

echo "packaging: $failures failure(s)"
[ "$failures" -eq 0 ]
