#!/usr/bin/env bash
# The UI engine under Wine, embedded by a small test host (engine_test_host.exe):
# the module loads and logs its start-up, the first frame shows the window shell
# in the stored theme (checked by pixels), nothing is drawn while idle, a click
# switches and stores the theme, input/redraw/font reload/next-frame/DPI work,
# WM_DPICHANGED rescales text and style, the Direct3D 11 output comes back
# from a lost device with the same frame and draws nothing while hidden, and
# releasing the controller does not crash. Then the script page (a test
# module, script_page_module.cpp) on both outputs: one line each of English,
# German, Russian, Greek, Chinese, Japanese, Korean and emoji, drawn with the
# system's fonts where the screen's own lack a character, checked by pixels;
# and Arabic, Hebrew, Devanagari, Bengali, Thai and a mixed Arabic/English
# line, shaped, compared with HarfBuzz's own rendering (check_shaping.py).
# Then UI Automation on both outputs: a test module (access_tree_module.cpp)
# publishes a fixed tree; the test host, as an in-process client, walks it
# (listed below as "name | type | patterns | rect"), invokes, toggles, sets a
# value, selects, expands, scrolls and focuses by name and type, and reads
# each effect back from the next frame's tree; nothing is drawn while the
# client holds the tree, and providers held past the release answer "not
# available". And the same client against the application's five pages,
# once the module publishes its tree.
#   QUELVAR_ENGINE_IDLE_SECONDS  idle measurement length (default 3)
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="$QUELVAR_WIN_BUILD/out"
HOST_EXE="$QUELVAR_WIN_BUILD/tests/engine_test_host.exe"
ART="$QUELVAR_ARTIFACTS"
IDLE_SECONDS="${QUELVAR_ENGINE_IDLE_SECONDS:-3}"
RUN="$QUELVAR_WIN_BUILD/engine-suite"
failures=0
pid=""
source "$QUELVAR_SOURCE/tests/windows/suite_lib.sh"
wait_file() {   # wait_file SECONDS PATH: until PATH exists (gives up when the test host has ended)
  for _ in $(seq 1 $(( $1 * 10 ))); do
    [ -e "$2" ] && return 0
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && { [ -e "$2" ]; return; }
    sleep 0.1
  done
  return 1
}

for f in "$HOST_EXE" "$OUT/quelvar_engine.dll" "$OUT/data/app.so" "$QUELVAR_WIN_BUILD/tests/script_page.dll" \
         "$QUELVAR_WIN_BUILD/tests/access_tree.dll"; do
  [ -f "$f" ] || { fail "missing $f (build engine_test_host, quelvar_engine and app)"; exit 1; }
done

# The test host runs from its own folder laid out like Quelvar.exe's.
rm -rf "$RUN" && mkdir -p "$RUN"
cp "$HOST_EXE" "$OUT/quelvar_engine.dll" "$QUELVAR_WIN_BUILD/tests/script_page.dll" \
   "$QUELVAR_WIN_BUILD/tests/access_tree.dll" "$RUN/"
cp -r "$OUT/data" "$RUN/data"

# Light palette, dark palette: background, surface, accent, text.
declare -A BG=([light]=F5F6F9 [dark]=0E1014)
declare -A SURFACE=([light]=FFFFFF [dark]=161920)
declare -A ACCENT=([light]=F26B1D [dark]=F77A33)
declare -A TEXT=([light]=14161C [dark]=EDEFF4)

# The background share: the dashboard's cards leave about 17 % of the 900x640
# view to the page background (96,000 px on both outputs).
check_page() {   # check_page SHOT THEME: the window shell's colours in the view
  if python3 "$HERE/check_pixels.py" "$1" "$VX" "$VY" "$VW" "$VH" \
      "background=${BG[$2]}:0.12" "surface=${SURFACE[$2]}:0.1" "accent=${ACCENT[$2]}:1800" \
      "text=${TEXT[$2]}:2000" | sed 's/^/      /'; then
    ok "$(basename "$1"): the window shell in the $2 theme"
  else
    fail "$(basename "$1"): the window shell in the $2 theme"
  fi
}

# Controls by name: the module writes their rectangles to the probe file.
probe_center() {   # probe_center NAME: "x y" of the control's centre, once it is drawn
  local line
  for _ in $(seq 1 100); do
    line=$(grep "^$1 " "$PROBE_FILE" 2>/dev/null | tr -d '\r')
    if [ -n "$line" ]; then echo "$line" | awk '{print int($2 + $4 / 2), int($3 + $5 / 2)}'; return 0; fi
    sleep 0.1
  done
  return 1
}
click_control() {   # click_control NAME [quick]: press and release apart, or back to back
  local xy before
  xy=$(probe_center "$1") || { echo "      no control $1 on screen"; return 1; }
  # Below the view's bottom (640 px): the page is scrolled until it shows.
  for _ in 1 2 3 4 5 6; do
    [ "${xy#* }" -lt 610 ] && break
    before=$xy
    xdotool mousemove 450 320 click 5
    wait_for 5 bash -c "[ \"\$(grep '^$1 ' '$PROBE_FILE' | tr -d '\r' | awk '{print int(\$2 + \$4 / 2), int(\$3 + \$5 / 2)}')\" != '$before' ]"
    xy=$(probe_center "$1") || return 1
  done
  xdotool mousemove $xy; sleep 0.3
  if [ "${2:-}" = quick ]; then xdotool click 1; else xdotool mousedown 1; sleep 0.15; xdotool mouseup 1; fi
  sleep 0.3
}

# One run per stored theme: none stored (light), isDark true (dark), and a
# damaged settings file (light); then the Direct3D 11 renderer that Windows
# uses (under Wine its output does not reach the screen, so no pixels are
# checked there: it must start, draw on demand, stay idle and release).
for theme_case in none dark damaged d3d11; do
  echo "--- stored theme: $theme_case"
  CTL="$RUN/control-$theme_case" LAD="$RUN/localappdata-$theme_case"
  mkdir -p "$CTL" "$LAD/Quelvar"
  case "$theme_case" in
    none) expect=light ;;
    dark) expect=dark; printf '{"keepInTray":true,"isDark":true}' >"$LAD/Quelvar/settings.json" ;;
    damaged) expect=light; printf '{"isDark":tru' >"$LAD/Quelvar/settings.json" ;;
    d3d11) expect=none ;;
  esac
  renderer=cpu; [ "$theme_case" = d3d11 ] && renderer=d3d11
  xdotool mousemove 1270 790 2>/dev/null
  PROBE_FILE="$CTL/probe.txt"
  (cd "$RUN" && QUELVAR_UI_PROBE="$(winpath "$CTL")\\probe.txt" QUELVAR_ENGINE_RENDERER=$renderer exec wine ./engine_test_host.exe "$(winpath "$CTL")" "$IDLE_SECONDS" "$(winpath "$LAD")") \
    >"$ART/host-$theme_case.log" 2>&1 &
  pid=$!

  if ! wait_file 90 "$CTL/ready"; then
    fail "$theme_case: the test host did not report its first frame"
    cat "$ART/host-$theme_case.log"
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    continue
  fi
  read -r _ VX VY VW VH < <(grep '^view' "$CTL/ready")
  ok "$theme_case: first frame; view at $VX,$VY size ${VW}x$VH"
  # The dashboard's text is all Latin: none of it may go through the shaper.
  shaped=$(awk '/^lines_shaped/ {print $2}' "$CTL/ready" | tr -d '\r')
  if [ "$shaped" = 0 ]; then ok "$theme_case: the Latin-only dashboard drew without the shaper"
  else fail "$theme_case: the Latin-only dashboard sent ${shaped:-?} lines through the shaper"; fi

  LOG="$LAD/Quelvar/app_crash.log"
  # Each line: "<time> <LEVEL> [<Source>] <text>"; the start-up's texts after that prefix.
  MSGS="$CTL/module-messages.txt"
  sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+ [A-Z]+ +\[[^]]+\] //' "$LOG" >"$MSGS" 2>/dev/null
  if [ -f "$LOG" ] && grep -qx 'Torva main: Step 1' "$MSGS" && grep -q '^Torva main: Step 2 - ' "$MSGS" &&
     grep -q '^Torva main: Step 3 - ' "$MSGS" && ! grep -q 'CRASH' "$LOG" &&
     grep -qE '^[0-9-]+T[0-9:.]+ INFO  \[Startup\] Torva main: Step 1$' "$LOG" &&
     [ "$(grep -n '^Torva main: Step' "$MSGS" | cut -d: -f3 | tr -d ' ' | tr '\n' ' ')" = "Step1 Step2-UIbindinginitialized Step3-startingUI " ]; then
    ok "$theme_case: app_crash.log has steps 1, 2, 3 in order"
  else
    fail "$theme_case: app_crash.log has steps 1, 2, 3 in order"; cat "$LOG" 2>/dev/null
  fi

  if [ "$expect" != none ]; then
    shot="$ART/start-page-$theme_case.png"
    import -window root "$shot"
    check_page "$shot" "$expect"
  else
    # Direct3D 11 output does not reach the screen under Wine: check the frame
    # read back from its back buffer instead.
    shot="$ART/start-page-$theme_case-frame.png"
    if convert "$CTL/frame.bmp" "$shot" 2>/dev/null; then
      VX=0 VY=0 check_page "$shot" light
    else
      fail "$theme_case: no frame read back from the output"
    fi
  fi

  server_ticks() {   # CPU ticks of this prefix's wineserver so far
    # A wineserver works in /tmp/.wine-UID/server-DEV-INODE of its prefix.
    local p dir
    dir=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
    for p in $(pgrep -x wineserver64; pgrep -x wineserver); do
      if [ "$(basename "$(readlink "/proc/$p/cwd" 2>/dev/null)")" = "$dir" ]; then
        awk '{print $14 + $15}' "/proc/$p/stat"; return
      fi
    done
  }
  ticks0=$(server_ticks)
  touch "$CTL/go-idle"
  if wait_file $(( IDLE_SECONDS + 30 )) "$CTL/idle"; then
    frames=$(awk '/^frames/ {print $2}' "$CTL/idle"); cpu=$(awk '/^cpu_ms/ {print $2}' "$CTL/idle")
    ticks1=$(server_ticks)
    if [ -n "$ticks0" ] && [ -n "$ticks1" ]; then server_ms="$(( (ticks1 - ticks0) * 1000 / $(getconf CLK_TCK) )) ms"
    else server_ms="not found"; fi
    if [ "$frames" = 0 ]; then ok "$theme_case: idle ${IDLE_SECONDS} s: 0 frames, ${cpu} ms CPU (wineserver ${server_ms})"
    else fail "$theme_case: idle ${IDLE_SECONDS} s drew $frames frames (${cpu} ms CPU)"; fi
  else
    fail "$theme_case: no idle measurement"
  fi

  if [ "$theme_case" = dark ]; then
    # A quick click (press and release back to back) on the Light tile: the
    # engine draws a frame for each, so ImGui still sees the click.
    click_control sidebar.settings quick
    click_control settings.lightMode quick
    click_control sidebar.dashboard quick
    xdotool mousemove 1270 790
    # The picture once the dashboard is drawn and the theme's change has ended.
    wait_for 20 drawn dashboard.voiceCard || echo "      the dashboard did not show"
    settle
    if wait_for 10 grep -q '"isDark":false' "$LAD/Quelvar/settings.json"; then
      ok "a quick click on the theme switch stored isDark false"
    else
      fail "a quick click on the theme switch stored isDark false"; cat "$LAD/Quelvar/settings.json" 2>/dev/null; echo
    fi
    shot="$ART/start-page-after-quick-click.png"
    import -window root "$shot"
    check_page "$shot" light
  fi
  if [ "$theme_case" = none ]; then
    # Click the Dark tile (press and release in separate moments, as a
    # person does); the page turns dark and the choice is stored.
    click_control sidebar.settings
    click_control settings.darkMode
    click_control sidebar.dashboard
    xdotool mousemove 1270 790
    # The picture once the dashboard is drawn and the theme's change has ended.
    wait_for 20 drawn dashboard.voiceCard || echo "      the dashboard did not show"
    settle
    if wait_for 10 grep -q '"isDark":true' "$LAD/Quelvar/settings.json"; then
      ok "click on the theme switch stored isDark true"
    else
      fail "click on the theme switch stored isDark true"; cat "$LAD/Quelvar/settings.json" 2>/dev/null; echo
    fi
    shot="$ART/start-page-after-click.png"
    import -window root "$shot"
    check_page "$shot" dark
  fi

  touch "$CTL/go-checks"
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$theme_case: the test host did not finish"; kill "$pid" 2>/dev/null
  fi
  wait "$pid"; rc=$?
  tr -d '\r' <"$ART/host-$theme_case.log" | grep -E '^(ok|FAIL):' | sed 's/^/    host /'
  for f in before-loss after-loss; do   # the device-loss frames (Direct3D 11), to look at
    [ -f "$CTL/$f.bmp" ] && convert "$CTL/$f.bmp" "$ART/d3d11-$f.png" 2>/dev/null
  done
  if [ "$rc" = 0 ] && [ -f "$CTL/released" ]; then ok "$theme_case: test host checks passed, released cleanly"
  else fail "$theme_case: test host exit code $rc"; tail -20 "$ART/host-$theme_case.log"; fi
done

# The script page on both outputs: the CPU renderer's frame is checked on the
# screen and as read back; Direct3D 11's as read back from its back buffer.
for renderer in cpu d3d11; do
  echo "--- script page: $renderer"
  CTL="$RUN/control-scripts-$renderer" LAD="$RUN/localappdata-scripts-$renderer"
  mkdir -p "$CTL" "$LAD"
  xdotool mousemove 1270 790 2>/dev/null
  (cd "$RUN" && QUELVAR_ENGINE_RENDERER=$renderer exec wine ./engine_test_host.exe "$(winpath "$CTL")" 1 "$(winpath "$LAD")" script_page.dll) \
    >"$ART/host-scripts-$renderer.log" 2>&1 &
  pid=$!
  if ! wait_file 120 "$CTL/ready"; then
    fail "script page ($renderer): the test host did not report its first frame"
    tail -20 "$ART/host-scripts-$renderer.log"
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    continue
  fi
  read -r _ VX VY VW VH < <(grep '^view' "$CTL/ready")
  font_kib=$(( $(awk '/^font_bytes/ {print $2}' "$CTL/ready") / 1024 ))
  shaped=$(awk '/^lines_shaped/ {print $2}' "$CTL/ready" | tr -d '\r')
  ok "script page ($renderer): first frame; $font_kib KiB of system fonts opened for the other scripts; ${shaped:-?} lines shaped"
  shots=()
  if [ "$renderer" = cpu ]; then
    import -window root "$ART/script-page-cpu-screen.png" && shots+=("$ART/script-page-cpu-screen.png:$VX:$VY")
  fi
  convert "$CTL/frame.bmp" "$ART/script-page-$renderer-frame.png" 2>/dev/null &&
    shots+=("$ART/script-page-$renderer-frame.png:0:0")
  touch "$CTL/go-idle"
  wait_file 40 "$CTL/idle" || fail "script page ($renderer): no idle measurement"
  touch "$CTL/go-checks"
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { fail "script page ($renderer): the test host did not finish"; kill "$pid" 2>/dev/null; }
  wait "$pid"; rc=$?
  if [ "$rc" = 0 ] && [ -f "$CTL/released" ]; then ok "script page ($renderer): test host checks passed, released cleanly"
  else fail "script page ($renderer): test host exit code $rc"; tr -d '\r' <"$ART/host-scripts-$renderer.log" | grep -E '^FAIL' ; fi
  # The pictures are checked once the test host has ended (the comparisons take a while).
  [ ${#shots[@]} -gt 0 ] || fail "script page ($renderer): no picture to check"
  for s in "${shots[@]}"; do
    IFS=: read -r shot sx sy <<<"$s"
    if python3 "$HERE/check_scripts.py" "$shot" "$sx" "$sy" | sed 's/^/      /'; then
      ok "$(basename "$shot"): every script's line shows real glyphs, emoji in colour"
    else
      fail "$(basename "$shot"): every script's line shows real glyphs, emoji in colour"
    fi
    if python3 "$HERE/check_shaping.py" "$shot" "$sx" "$sy" "$ART/host-scripts-$renderer.log" \
        "$ART/shaping-$(basename "$shot" .png)" | sed 's/^/      /'; then
      ok "$(basename "$shot"): Arabic and Hebrew from the right, Devanagari, Bengali and Thai shaped as HarfBuzz shapes them"
    else
      fail "$(basename "$shot"): Arabic and Hebrew from the right, Devanagari, Bengali and Thai shaped as HarfBuzz shapes them"
    fi
  done
done

# The test host's idle measurement and its checks, then its end: "$rc" is its exit code.
host_checks() {   # host_checks WHAT
  touch "$CTL/go-idle"
  wait_file 40 "$CTL/idle" || fail "$1: no idle measurement"
  touch "$CTL/go-checks"
  for _ in $(seq 1 900); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { fail "$1: the test host did not finish"; kill "$pid" 2>/dev/null; }
  wait "$pid"; rc=$?
}

# UI Automation against the test module's tree (uia_walk.h lists the steps).
UIA_STEPS='walk
expect|Save|button
expect|Keep running in the tray|toggle switch
invoke|Save|button
expect|Saved 1 times|text
toggle|Keep running in the tray|toggle switch
expect-toggle|Keep running in the tray|toggle switch|off
set|Search|edit|hello world
expect-value|Search|edit|hello world
select|Month|tab item
expect-selected|Month|tab item
expand|Engine|combo box
expect-expanded|Engine|combo box|expanded
expect|Accurate|list item
collapse|Engine|combo box
expect-gone|Accurate|list item
scroll-down|Entries|list
expect-scroll|Entries|list|50
focus|Search|edit
expect-focus|Search|edit
expect-refused|Disabled action|button|invoke
walk'
for renderer in cpu d3d11; do
  echo "--- UI Automation: $renderer"
  CTL="$RUN/control-uia-$renderer" LAD="$RUN/localappdata-uia-$renderer"
  mkdir -p "$CTL" "$LAD"
  printf '%s\n' "$UIA_STEPS" >"$CTL/uia-checks.txt"
  xdotool mousemove 1270 790 2>/dev/null
  (cd "$RUN" && QUELVAR_ENGINE_RENDERER=$renderer exec wine ./engine_test_host.exe "$(winpath "$CTL")" 2 "$(winpath "$LAD")" access_tree.dll) \
    >"$ART/host-uia-$renderer.log" 2>&1 &
  pid=$!
  if ! wait_file 90 "$CTL/ready"; then
    fail "UI Automation ($renderer): the test host did not report its first frame"
    tail -20 "$ART/host-uia-$renderer.log"
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    continue
  fi
  # No client yet: idle draws nothing (the host checks 0 frames).
  host_checks "UI Automation ($renderer)"
  log=$(tr -d '\r' <"$ART/host-uia-$renderer.log")
  echo "$log" | grep -E '^(ok|FAIL|info):' | sed 's/^/    host /'
  cp "$CTL/uia-walk.txt" "$ART/uia-walk-$renderer.txt" 2>/dev/null
  if [ "$renderer" = cpu ]; then
    echo "    the walks (name | type | patterns | rect):"
    sed 's/^/      /' "$CTL/uia-walk.txt" 2>/dev/null
  fi
  # Each pattern call reached the module once; the disabled button's never did.
  taken=$(echo "$log" | grep -c '^module action: ' ); refused=$(echo "$log" | grep -c '^module action: .*(refused)')
  if [ "$taken" = 8 ] && [ "$refused" = 0 ]; then ok "UI Automation ($renderer): the module received the 8 actions asked for"
  else fail "UI Automation ($renderer): the module received $taken actions ($refused refused), not 8"; fi
  if [ "$rc" = 0 ] && [ -f "$CTL/released" ]; then ok "UI Automation ($renderer): test host checks passed, released cleanly"
  else fail "UI Automation ($renderer): test host exit code $rc"; echo "$log" | grep -E '^FAIL|page fault|Unhandled' | head; fi
done

# The five pages with the same history on both outputs. On each page, with
# the mouse outside the window, the engine draws no frame for PAGE_IDLE
# seconds (by its frame counter); then its frame is saved, and the CPU
# renderer's frame of each page must match Direct3D 11's read-back pixel by
# pixel, within a small tolerance for anti-aliased edges.
PAGE_IDLE="${QUELVAR_ENGINE_PAGE_IDLE_SECONDS:-10}"
PAGES=(dashboard history statistics settings about)
declare -A PAGE_SHOWN=([dashboard]=sidebar.dashboard [history]=history.status [statistics]=statistics.readyMs
                       [settings]=settings.nav.3 [about]=about.link2)
SEED_DB="$RUN/pages-history.db"
python3 "$QUELVAR_SOURCE/tests/windows/screens/seed_history.py" "$SEED_DB" 400 100 13
# The two newest: a mixed Arabic/English line and a right-to-left paragraph
# that wraps (the History page's first cards, the dashboard's recent list).
python3 - "$SEED_DB" <<'PY'
import sqlite3, sys, time
now = int(time.time() * 1000)
db = sqlite3.connect(sys.argv[1])
for i, text in enumerate(["Meeting at 3 pm في المكتب",
                          "مرحبا بالعالم، هذا نص عربي طويل يلتف على أكثر من سطر في بطاقة السجل ويبدأ من اليمين كما يجب."]):
    db.execute("INSERT INTO dictations VALUES (?, ?, ?, 1, 4000, ?, 90)", (f"rtl{i}", text, now - i * 60000, len(text.split())))
db.commit()
PY
frames_now() {   # frames_now CTL NAME: the engine's frame counter, asked by name
  rm -f "$1/$2.frames"; touch "$1/count.$2"
  wait_file 10 "$1/$2.frames" && awk '/^frames/ {print $2}' "$1/$2.frames"
}
for renderer in cpu d3d11; do
  echo "--- five pages: $renderer"
  CTL="$RUN/control-pages-$renderer" LAD="$RUN/localappdata-pages-$renderer"
  mkdir -p "$CTL" "$LAD/Quelvar"
  cp "$SEED_DB" "$LAD/Quelvar/quelvar.db"
  printf '{"isDark":false,"keepInTray":false,"launchOnStartup":false}' >"$LAD/Quelvar/settings.json"
  PROBE_FILE="$CTL/probe.txt"
  xdotool mousemove 1270 790 2>/dev/null
  (cd "$RUN" && QUELVAR_UI_PROBE="$(winpath "$CTL")\\probe.txt" QUELVAR_ENGINE_RENDERER=$renderer exec wine ./engine_test_host.exe "$(winpath "$CTL")" 1 "$(winpath "$LAD")") \
    >"$ART/host-pages-$renderer.log" 2>&1 &
  pid=$!
  if ! wait_file 90 "$CTL/ready"; then
    fail "five pages ($renderer): the test host did not report its first frame"
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    continue
  fi
  for page in "${PAGES[@]}"; do
    click_control "sidebar.$page" || { fail "$page ($renderer): no sidebar entry"; continue; }
    probe_center "${PAGE_SHOWN[$page]}" >/dev/null || { fail "$page ($renderer): the page did not show"; continue; }
    xdotool mousemove 1270 790
    # Let the page finish what it started (its loads, the pill's fill), then measure.
    settled=""
    for _ in $(seq 1 30); do
      a=$(frames_now "$CTL" "$page-a"); sleep 1; b=$(frames_now "$CTL" "$page-b")
      [ -n "$a" ] && [ "$a" = "$b" ] && { settled=1; break; }
    done
    a=$(frames_now "$CTL" "$page-idle0"); sleep "$PAGE_IDLE"; b=$(frames_now "$CTL" "$page-idle1")
    if [ -n "$settled" ] && [ -n "$a" ] && [ "$a" = "$b" ]; then
      ok "$page ($renderer): no frame drawn in $PAGE_IDLE s idle with the mouse outside"
    else
      fail "$page ($renderer): idle $PAGE_IDLE s with the mouse outside drew $(( ${b:-0} - ${a:-0} )) frames${settled:- (it never settled)}"
    fi
    rm -f "$CTL/$page.bmp"; touch "$CTL/capture.$page"
    if wait_file 20 "$CTL/$page.bmp" && sleep 0.5 && convert "$CTL/$page.bmp" "$ART/page-$page-$renderer.png" 2>/dev/null; then
      :
    else
      fail "$page ($renderer): no frame read back"
    fi
  done
  touch "$CTL/go-idle"
  wait_file 40 "$CTL/idle"
  touch "$CTL/go-checks"
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { fail "five pages ($renderer): the test host did not finish"; kill "$pid" 2>/dev/null; }
  wait "$pid"
done
for page in "${PAGES[@]}"; do
  cpu="$ART/page-$page-cpu.png" gpu="$ART/page-$page-d3d11.png"
  if [ -f "$cpu" ] && [ -f "$gpu" ] &&
     python3 "$HERE/compare_outputs.py" "$cpu" "$gpu" "$ART/page-$page-difference.png" | sed 's/^/      /'; then
    ok "$page: the CPU renderer's frame matches Direct3D 11's"
  else
    fail "$page: the CPU renderer's frame matches Direct3D 11's"
  fi
done

# UI Automation against the application on its five pages: each page listed,
# "Settings" activated by name and "Keep running in the tray" toggled (the
# setting stored), a history search set through the Value pattern and its
# result count read. Skipped while the module publishes no tree.
echo "--- UI Automation: the application"
CTL="$RUN/control-uia-app" LAD="$RUN/localappdata-uia-app"
mkdir -p "$CTL" "$LAD/Quelvar"
cp "$SEED_DB" "$LAD/Quelvar/quelvar.db"
printf '{"isDark":false,"keepInTray":true,"launchOnStartup":false}' >"$LAD/Quelvar/settings.json"
cat >"$CTL/uia-checks.txt" <<'STEPS'
walk-or-skip
activate|History|*
expect|Search*|edit
walk
set|Search*|edit|meeting
expect-value|Search*|edit|meeting
expect|Found*|*
activate|Statistics|*
walk
activate|Settings|*
expect|Keep running in the tray|*
walk
toggle|Keep running in the tray|*
expect-toggle|Keep running in the tray|*|off
activate|About|*
walk
activate|Dashboard|*
walk
STEPS
xdotool mousemove 1270 790 2>/dev/null
(cd "$RUN" && QUELVAR_ENGINE_RENDERER=cpu exec wine ./engine_test_host.exe "$(winpath "$CTL")" 1 "$(winpath "$LAD")") \
  >"$ART/host-uia-app.log" 2>&1 &
pid=$!
if wait_file 90 "$CTL/ready"; then
  host_checks "UI Automation (application)"
  log=$(tr -d '\r' <"$ART/host-uia-app.log")
  if echo "$log" | grep -q '^info: the module publishes no accessibility tree'; then
    echo "skip: UI Automation (application): the module publishes no accessibility tree yet"
    [ "$rc" = 0 ] || fail "UI Automation (application): test host exit code $rc"
  else
    echo "$log" | grep -E '^(ok|FAIL|info):' | grep -i -E 'automation|MSAA|FAIL' | sed 's/^/    host /'
    cp "$CTL/uia-walk.txt" "$ART/uia-walk-app.txt" 2>/dev/null
    echo "    the walks of the five pages (name | type | patterns | rect):"
    sed 's/^/      /' "$CTL/uia-walk.txt" 2>/dev/null
    if grep -q '"keepInTray":false' "$LAD/Quelvar/settings.json" 2>/dev/null; then
      ok "UI Automation (application): toggling \"Keep running in the tray\" stored keepInTray false"
    else
      fail "UI Automation (application): toggling \"Keep running in the tray\" stored keepInTray false"
    fi
    if [ "$rc" = 0 ] && [ -f "$CTL/released" ]; then ok "UI Automation (application): test host checks passed, released cleanly"
    else fail "UI Automation (application): test host exit code $rc"; echo "$log" | grep -E '^FAIL' | head; fi
  fi
else
  fail "UI Automation (application): the test host did not report its first frame"
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
fi

echo "engine: $failures failure(s)"
[ "$failures" -eq 0 ]
