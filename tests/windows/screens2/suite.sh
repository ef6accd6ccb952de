#!/usr/bin/env bash
# The statistics, settings and about pages in Quelvar.exe under Wine, over a
# seeded history (a few hundred dictations over 100 days): screenshots in
# both themes (the shortcut card with a typed program name refused), a
# hovered bar and heat cell, the factory-reset dialog, the
# about page narrow and wide; switching to "F8 only", changing the
# retention, exporting through Wine's save dialog and importing the file
# back through its open dialog.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="$QUELVAR_WIN_BUILD/out"
EXE="$OUT/Quelvar.exe"
ART="$QUELVAR_ARTIFACTS"
RUN="$QUELVAR_WIN_BUILD/screens2-suite"
source "$QUELVAR_SOURCE/tests/windows/suite_lib.sh"

shot_pointer_at() { xdotool mousemove "${2:-1279}" "${3:-799}" 2>/dev/null; sleep "${4:-0.8}"; import -window root "$ART/$1.png"; }

quelvar_folders
PROBE_FILE="$RUN/probe.txt"
ERR="$ART/stderr.txt"

probe_rect() {   # probe_rect NAME: "x y w h" on the screen, once drawn
  local x y w h
  window_origin   # where the window stands now (Wine may still be placing it)
  wait_for 8 drawn "$1" || return 1
  read -r x y w h <<<"$(rect_of "$1")"
  echo $((WX + x)) $((WY + y)) "$w" "$h"
}
loads_past() { [ "$(value_of statistics.loads)" -gt "$1" ] 2>/dev/null; }
said() { grep -qF "$1" "$ERR" 2>/dev/null; }
count_rows() { python3 -c "import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute('select count(*) from dictations').fetchone()[0])" "$DB"; }

start() {   # start SETTINGS-JSON: fresh settings, Quelvar.exe in the background
  mkdir -p "$LAD" "$RUN"
  printf '%s' "$1" >"$LAD/settings.json"
  rm -f "$PROBE_FILE" "$ERR"
  (cd "$RUN" && QUELVAR_UI_PROBE="$(winpath "$RUN")\\probe.txt" WINEDEBUG=-all exec wine "$EXE" 2>"$ERR") &
  pid=$!
  wait_for 90 drawn sidebar.statistics || { fail "Quelvar.exe showed no sidebar"; return 1; }
  wait_for 10 window_origin || { fail "no window titled Quelvar on the screen"; return 1; }
  # The window opens larger than the virtual screen: fit it to the screen so
  # that the pictures show all of it.
  fit_window 1280 800
}
fit_window() {   # fit_window W H: the main window at the screen's corner, W x H
  local win
  win=$(xdotool search --onlyvisible --name '^Quelvar$' | head -1)
  xdotool windowmove "$win" 0 0 windowsize "$win" "$1" "$2" 2>/dev/null
  wait_for 10 bash -c "xdotool getwindowgeometry $win | grep -q 'Geometry: $1x$2'" || echo "      the window was not resized to $1x$2"
  wait_for 10 window_origin
  settle
}
stop() {
  if alive; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  pid=""
  wineserver -w 2>/dev/null || true
}
trap stop EXIT

for f in "$EXE" "$OUT/data/app.so"; do [ -f "$f" ] || { fail "missing $f"; exit 1; }; done
mkdir -p "$RAD"
rm -f "$DB"*
python3 "$QUELVAR_SOURCE/tests/windows/screens/seed_history.py" "$DB" 400 100 13
seeded=$(count_rows)
ok "seeded $seeded dictations over 100 days"

for theme in light dark; do
  echo "== $theme theme"
  dark=false; [ "$theme" = dark ] && dark=true
  ERR="$ART/stderr-$theme.txt"
  start "{\"isDark\":$dark,\"keepInTray\":false,\"launchOnStartup\":false}" || continue

  if [ "$theme" = light ]; then   # the user guide's pictures of the other two pages
    settle; shot_pointer_at "dashboard-$theme"
    click sidebar.history; wait_for 30 bash -c "grep -q '^history.status ' '$PROBE_FILE'"; settle
    shot_pointer_at "history-$theme"
  fi
  click sidebar.statistics
  check "$theme: the statistics page shows its range buttons" wait_for 20 drawn statistics.range30
  check "$theme: the statistics page shows its figures" wait_for 60 drawn statistics.readyMs
  settle; shot_pointer_at "statistics-$theme"
  click sidebar.settings
  check "$theme: the settings page shows its sub-navigation" wait_for 20 drawn settings.nav.3
  settle; shot_pointer_at "settings-$theme"
  # The shortcut card, with a typed program name refused under its field.
  click settings.nav.2; settle
  click settings.pasteProgramName; sleep 0.3
  xdotool type --delay 40 'C:\Tools\notes.exe'; xdotool key Return
  check "$theme: a typed path is refused under the field" wait_for 5 drawn settings.pasteProgramError
  settle; shot_pointer_at "settings-shortcut-$theme"
  click sidebar.about
  check "$theme: the about page shows its links" wait_for 20 drawn about.link2
  settle; shot_pointer_at "about-$theme"

  if [ "$theme" = light ]; then
    echo "== statistics: hovered bar and heat cell"
    click sidebar.statistics
    wait_for 60 drawn statistics.readyMs; settle
    loads=$(value_of statistics.loads)
    click statistics.range30
    check "30 days: the figures reload" wait_for 60 loads_past "${loads:-0}"
    settle
    read -r x y w h <<<"$(probe_rect statistics.wordsChart)"
    # Bar 25 of 30: its slot's middle in a chart whose axis takes 40 px.
    bx=$(( x + 40 + ((w - 40) * 51) / 60 )); by=$(( y + h - 60 ))
    xdotool mousemove $bx $by
    check "a hovered bar shows its tooltip" wait_for 10 drawn statistics.barTooltip
    shot_pointer_at statistics-bar-tooltip $bx $by 0.3
    xdotool mousemove 5 5; sleep 0.4
    check "leaving the chart hides the tooltip" wait_for 5 gone statistics.barTooltip
    read -r x y w h <<<"$(probe_rect statistics.heatmap)"
    if [ $((y + h)) -gt 790 ]; then   # below the fold: scroll the page
      xdotool mousemove 700 400; for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.1; done; sleep 0.5
      read -r x y w h <<<"$(probe_rect statistics.heatmap)"
    fi
    hx=$(( x + (w * 21) / 48 )); hy=$(( y + h / 2 ))   # hour 10
    xdotool mousemove $hx $hy
    check "a hovered heat cell shows its tooltip after its pause" wait_for 10 drawn statistics.heatTooltip
    shot_pointer_at statistics-heat-tooltip $hx $hy 0.3

    echo "== settings: F8 only"
    click sidebar.settings
    click settings.nav.2; settle   # the column scrolls there over 350 ms
    check "the double-tap row is shown with both shortcuts" wait_for 5 drawn settings.doubleTapRow
    click settings.shortcut.f8
    check "\"F8 only\" removes the double-tap row" wait_for 5 gone settings.doubleTapRow
    check "primaryTrigger stored as \"F8 only\"" wait_for 5 bash -c "[ \"\$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[\"primaryTrigger\"])' '$LAD/settings.json' 2>/dev/null)\" = 'F8 only' ]"
    check "its toast" wait_for 5 said "Shortcut set to: F8 key only"
    shot_pointer_at settings-f8-only

    echo "== settings: retention prunes"
    click settings.nav.3; settle
    click settings.retention; settle
    click "settings.option.30 days"
    check "the pruning toast names the records removed" wait_for 20 bash -c "grep -qE 'Retention set to 30 days. Cleaned up [0-9]+ old records\\.' '$ERR'"
    grep -F '[SettingsView]' "$ERR" | tail -3 | sed 's/^/      /'
    kept=$(count_rows)
    check "older dictations are gone ($seeded -> $kept)" test "$kept" -lt "$seeded"
    check "historyRetention stored" test "$(setting historyRetention)" = "30 days"
    shot_pointer_at settings-retention

    echo "== settings: export through the save dialog"
    EXPORT="$WINEPREFIX/drive_c/users/Public/quelvar-export.json"
    exported=""
    rm -f "$EXPORT"
    click settings.exportJson
    if wait_for 30 bash -c "xdotool search --name 'Save exported JSON file' >/dev/null 2>&1"; then
      ok "the save dialog opens with its title"
      shot_pointer_at export-dialog 1279 799 1.0
      check "the export file is written" dialog_enter_path 'Save exported JSON file' 'C:\users\Public\quelvar-export.json' test -s "$EXPORT"
      check "the export toast names the file" wait_for 10 said "Exported successfully to quelvar-export.json"
      exported=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))))" "$EXPORT" 2>/dev/null)
      check "the file holds every stored dictation ($exported of $kept)" test "$exported" = "$kept"
    else
      fail "the save dialog opens with its title"
    fi
    dialog_dismiss 'Save exported JSON file'

    echo "== settings: import through the open dialog"
    python3 -c "import sqlite3,sys; d=sqlite3.connect(sys.argv[1]); d.execute('delete from dictations where rowid in (select rowid from dictations limit 10)'); d.commit()" "$DB"
    click settings.import
    if wait_for 30 bash -c "xdotool search --name 'Select Quelvar or Mirelund JSON backup file' >/dev/null 2>&1"; then
      ok "the open dialog opens with its title"
      check "the import toast shows the count" dialog_enter_path 'Select Quelvar or Mirelund JSON backup file' \
        'C:\users\Public\quelvar-export.json' said "Successfully imported $exported dictations!"
      check "the deleted dictations are back" wait_for 10 test "$(count_rows)" = "$kept"
      shot_pointer_at settings-imported
    else
      fail "the open dialog opens with its title"
    fi
    dialog_dismiss 'Select Quelvar or Mirelund JSON backup file'

    echo "== settings: factory reset dialog"
    settle; click settings.factoryReset
    check "the confirmation is shown" wait_for 5 drawn settings.resetDialog
    shot_pointer_at settings-factory-reset
    click settings.resetCancel
    check "Cancel closes it" wait_for 5 gone settings.resetDialog
    check "nothing was reset" test "$(count_rows)" = "$kept" -a -f "$LAD/settings.json"

    echo "== about: narrow and wide"
    click sidebar.about
    # 624 px: the narrowest page the window's minimum size leaves (860 less the sidebar).
    for width in 624 900; do
      # The page's width: the window less the 236 px sidebar.
      xdotool mousemove 1279 799
      fit_window $((width + 236)) 800
      read -r _ y0 _ _ <<<"$(probe_rect about.link0)"; read -r _ y2 _ _ <<<"$(probe_rect about.link2)"
      if [ "$width" = 624 ]; then check "624 px: the link cards stand in a column" test "${y2:-0}" -gt "${y0:-0}"
      else check "900 px: the link cards stand in one row" test -n "$y0" -a "${y2:-x}" = "$y0"; fi
      shot_pointer_at "about-$width"; mogrify -crop "$((width + 236))x800+0+0" +repage "$ART/about-$width.png"
    done
  fi
  stop
done

echo "screens2: $failures failure(s)"
[ "$failures" -eq 0 ]
