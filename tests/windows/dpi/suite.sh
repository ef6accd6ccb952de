#!/usr/bin/env bash
# Quelvar.exe at 100, 150 and 200 % scaling (Wine's LogPixels 96, 144, 192)
# on a 2560x1440 screen of its own, over a seeded history: the first window
# stays inside the work area (1380x850 where it fits), the five pages are
# drawn and kept as pictures, and the floating bar takes its monitor's scale
# (168x32 at 100 %, 252x48 at 150 %, 336x64 at 200 %) with its text to scale.
# At 100 % and 150 % the same window is then resized to 900, 1100 and 1380
# logical pixels of width: each page is kept as a picture at each width
# (<pct>-<width>-<page>.png) and its layout checked from the probe's card
# rectangles (nothing leaves its card, nothing overlaps); asked for less than
# its minimum size, the window keeps that minimum.
set -uo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
OUT="$QUELVAR_WIN_BUILD/out"
EXE="$OUT/Quelvar.exe"
PROBE_EXE="$QUELVAR_WIN_BUILD/tests/host_probe.exe"
ART="$QUELVAR_ARTIFACTS"
RUN="$QUELVAR_WIN_BUILD/dpi-suite"
source "$QUELVAR_SOURCE/tests/windows/suite_lib.sh"

SCREEN_W=2560 SCREEN_H=1440

for f in "$EXE" "$OUT/data/app.so" "$PROBE_EXE"; do [ -f "$f" ] || { fail "missing $f"; exit 1; }; done

# A screen of the size the scaling is about, for this suite alone.
XVFB_PID=""
stop_all() {
  if alive; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi
  pid=""
  wineserver -k 2>/dev/null || true
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
  XVFB_PID=""
}
trap stop_all EXIT
wineserver -k 2>/dev/null || true   # the prefix's programs move to the new screen
fifo=$(mktemp -u /tmp/quelvar-dpi-xvfb.XXXXXX); mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 ${SCREEN_W}x${SCREEN_H}x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
XVFB_PID=$!
n=$(timeout 10 head -n1 "$fifo" || true); rm -f "$fifo"
[ -n "$n" ] || { fail "no ${SCREEN_W}x${SCREEN_H} screen"; exit 1; }
export DISPLAY=":$n"
wait_for 5 xdpyinfo >/dev/null 2>&1

probe() { wine "$PROBE_EXE" "$@" 2>/dev/null | tr -d '\r'; }
set_dpi() {   # set_dpi DPI: Wine's scaling, read by programs started afterwards
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
    /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
}

quelvar_folders
mkdir -p "$LAD" "$RAD" "$RUN"
rm -f "$RAD/quelvar.db"*
python3 "$QUELVAR_SOURCE/tests/windows/screens/seed_history.py" "$RAD/quelvar.db" 400 100 13 >/dev/null
PROBE_FILE="$RUN/probe.txt"

LAYOUT="$QUELVAR_SOURCE/tests/windows/common/check_layout.py"
resize_to() {   # resize_to W H: the main window's client area, in physical pixels
  local win
  win=$(xdotool search --onlyvisible --name '^Quelvar$' | head -1)
  xdotool windowsize "$win" "$1" "$2" 2>/dev/null
  wait_for 10 bash -c "xdotool getwindowgeometry $win | grep -q 'Geometry: $1x$2'" || echo "      the window was not resized to $1x$2"
  wait_for 10 window_origin
}
pages_at_widths() {   # pages_at_widths DPI PCT: every page at every width, pictures and layout checks
  local page ready what width
  for page in dashboard history statistics settings about; do
    case $page in
      dashboard) ready=dashboard.voiceCard what="is drawn" ;; history) ready=history.status what="shows its status line" ;;
      statistics) ready=statistics.readyMs what="shows its figures" ;; settings) ready=settings.nav.3 what="shows its sub-navigation" ;;
      about) ready=about.link2 what="shows its links" ;;
    esac
    click "sidebar.$page"
    if ! wait_for 60 drawn "$ready"; then
      fail "$2 %: the $page page $what"
      # What the window showed and what the program said it drew, to look at.
      shot "$2-$page-failed"; cp "$PROBE_FILE" "$ART/$2-$page-failed-probe.txt" 2>/dev/null
      echo "      frames drawn: $(value_of frames)"
      continue
    fi
    ok "$2 %: the $page page $what"
    for width in 900 1100 1380; do
      resize_to $(( width * $1 / 96 )) $(( 850 * $1 / 96 ))
      xdotool mousemove $((SCREEN_W - 1)) $((SCREEN_H - 1))
      settle; shot "$2-$width-$page"
      mogrify -crop "$(( width * $1 / 96 ))x$(( 850 * $1 / 96 ))+$WX+$WY" +repage "$ART/$2-$width-$page.png"
      [ "$width" = 1380 ] && cp "$ART/$2-$width-$page.png" "$ART/$2-$page.png"   # the first window's size
      local out
      if out=$(python3 "$LAYOUT" "$PROBE_FILE"); then
        ok "$2 %, $width px: the $page page's cards hold their contents without overlap ($out)"
      else
        fail "$2 %, $width px: the $page page's cards hold their contents without overlap"
        echo "$out" | sed 's/^/      /'
      fi
    done
  done
}
stop_app() { if alive; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; fi; pid=""; }
text_extent() {   # text_extent PNG X Y W H: "width height" of the near-white pixels in that box
  python3 - "$@" <<'PY'
import subprocess, sys
png, x, y, w, h = sys.argv[1], *map(int, sys.argv[2:])
raw = subprocess.run(["convert", png, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                     check=True, capture_output=True).stdout
xs, ys = [], []
for i in range(0, len(raw) // 3):
    r, g, b = raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]
    if min(r, g, b) >= 200:
        xs.append(i % w); ys.append(i // w)
print(*((max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if xs else (0, 0)))
PY
}

for dpi in 96 144 192; do
  pct=$(( dpi * 100 / 96 ))
  echo "== $pct % (LogPixels $dpi)"
  set_dpi "$dpi"
  printf '{"isDark":false,"keepInTray":false,"launchOnStartup":false}' >"$LAD/settings.json"
  rm -f "$PROBE_FILE"
  xdotool mousemove $((SCREEN_W - 1)) $((SCREEN_H - 1))
  (cd "$RUN" && QUELVAR_UI_PROBE="$(winpath "$RUN")\\probe.txt" WINEDEBUG=-all exec wine "$EXE" 2>"$ART/stderr-$pct.txt") &
  pid=$!
  if ! wait_for 90 drawn sidebar.statistics; then
    fail "$pct %: Quelvar.exe showed no sidebar"; stop_app; continue
  fi
  wait_for 10 window_origin

  # The first window: inside the screen's work area, the asked size where it fits.
  read -r _ x y w h <<<"$(probe show "$MAIN_CLASS")"
  want_w=$(( 1380 * dpi / 96 )); want_h=$(( 850 * dpi / 96 ))
  [ "$want_w" -gt "$SCREEN_W" ] && want_w=$SCREEN_W
  [ "$want_h" -gt "$SCREEN_H" ] && want_h=$SCREEN_H
  check "$pct %: the first window ${w}x$h at ($x, $y) lies inside the ${SCREEN_W}x$SCREEN_H work area" \
    test "${x:-9999}" -ge 0 -a "${y:-9999}" -ge 0 -a $(( ${x:-0} + ${w:-9999} )) -le $SCREEN_W -a $(( ${y:-0} + ${h:-9999} )) -le $SCREEN_H
  check "$pct %: it is ${want_w}x$want_h (1380x850 scaled, clamped to the screen)" test "${w}x$h" = "${want_w}x$want_h"
  # The page is laid out at the scale: a sidebar entry's width against 100 %'s.
  nav_w=$(grep '^sidebar.dashboard ' "$PROBE_FILE" | tr -d '\r' | awk '{print int($(NF-1))}')
  [ "$dpi" = 96 ] && NAV_W96=$nav_w
  check "$pct %: the sidebar's entries are ${nav_w} px wide ($NAV_W96 px at 100 %)" \
    test $(( ${nav_w:-0} * 96 - ${NAV_W96:-0} * dpi )) -ge $(( -2 * dpi )) -a $(( ${nav_w:-0} * 96 - ${NAV_W96:-0} * dpi )) -le $(( 2 * dpi ))

  if [ "$dpi" -le 144 ]; then
    # The minimum size: the narrowest layout's client area (860x600 logical) and the frame, scaled,
    # no wider than 900 logical pixels so that width stays reachable.
    read -r _ _ _ mw mh <<<"$(probe size 300 200)"
    min_w=$(( 860 * dpi / 96 )) min_h=$(( 600 * dpi / 96 ))
    check "$pct %: asked for 300x200, the window keeps its minimum ${mw}x$mh (client ${min_w}x$min_h and the frame)" \
      test "${mw:-0}" -ge "$min_w" -a "${mh:-0}" -ge "$min_h" -a $(( ${mw:-9999} * 96 )) -le $(( 900 * dpi ))
    pages_at_widths "$dpi" "$pct"
  else
    settle; shot "$pct-dashboard"
    click sidebar.history
    wait_for 30 drawn history.status; settle; shot "$pct-history"
    click sidebar.statistics
    check "$pct %: the statistics page shows its figures" wait_for 60 drawn statistics.readyMs
    settle; shot "$pct-statistics"
    click sidebar.settings
    check "$pct %: the settings page shows its sub-navigation" wait_for 20 drawn settings.nav.3
    settle; shot "$pct-settings"
    click sidebar.about
    check "$pct %: the about page shows its links" wait_for 20 drawn about.link2
    settle; shot "$pct-about"
  fi

  # The floating bar "Listening..." on this monitor: its size, place and text scale with the DPI.
  probe post "$WM_HUD_STATE" 1 >/dev/null
  bw=$(( 168 * dpi / 96 )) bh=$(( 32 * dpi / 96 ))
  bx=$(( (SCREEN_W - bw) / 2 )) by=$(( SCREEN_H - 48 * dpi / 96 ))
  check "$pct %: the floating bar is ${bw}x$bh at ($bx, $by)" \
    wait_for 10 bash -c "wine '$PROBE_EXE' show $HUD_CLASS 2>/dev/null | tr -d '\r' | grep -qx 'visible=1 $bx $by $bw $bh'"
  sleep 0.5
  shot "$pct-bar-screen"
  convert "$ART/$pct-bar-screen.png" -crop "$((bw + 40))x$((bh + 40))+$((bx - 20))+$((by - 20))" +repage "$ART/$pct-bar.png"
  rm -f "$ART/$pct-bar-screen.png"
  # The text's size: the height and width of the near-white "Listening..."
  # against 100 %'s.
  read -r tw th <<<"$(text_extent "$ART/$pct-bar.png" $(( 20 + 26 * dpi / 96 )) 20 $(( 76 * dpi / 96 )) "$bh")"
  [ "$dpi" = 96 ] && { TW96=$tw; TH96=$th; }
  check "$pct %: the bar's text is ${tw}x$th px (${TW96}x$TH96 at 100 %)" \
    python3 -c "import sys; w,h,w0,h0,s=map(float,sys.argv[1:]); sys.exit(0 if h0>4 and abs(w-w0*s)<=0.15*w0*s and abs(h-h0*s)<=0.25*h0*s+1 else 1)" \
      "${tw:-0}" "${th:-0}" "${TW96:-0}" "${TH96:-0}" "$(( dpi * 100 / 96 ))e-2"
  probe post "$WM_HUD_STATE" 0 >/dev/null
  stop_app
  wineserver -k 2>/dev/null || true
done
set_dpi 96

echo "dpi: $failures failure(s)"
[ "$failures" -eq 0 ]
