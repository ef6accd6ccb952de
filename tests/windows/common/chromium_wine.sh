#!/bin/sh
# Quelvar.exe under Wine starts this in place of a Windows browser
# (QUELVAR_BROWSER): it runs Debian's chromium with the Windows paths among
# the arguments turned into Unix paths. Chromium keeps the standard output it
# inherits open, so both outputs go to a file.
LOGFILE="${QUELVAR_CHROMIUM_LOG:-/dev/null}"
n=$#
while [ "$n" -gt 0 ]; do
  a="$1"; shift; n=$((n - 1))
  case "$a" in
    --user-data-dir=*)
      p="${a#--user-data-dir=}"
      u=$(winepath -u "$p" 2>/dev/null)
      [ -n "$u" ] && a="--user-data-dir=$u"
      ;;
  esac
  set -- "$@" "$a"
done
for c in /usr/lib/chromium/chromium /usr/bin/chromium; do
  [ -x "$c" ] && exec "$c" "$@" >>"$LOGFILE" 2>&1
done
echo "chromium_wine.sh: no chromium" >>"$LOGFILE"
exit 127
