#!/bin/bash
# Debian's chromium for a Windows program under Wine: the program passes its
# profile folder as a Windows path; chromium gets the folder's Unix path.
# Standard handles go to /dev/null (a browser keeps them open while it runs),
# and the process id is noted so the suite can stop what it started.
args=()
for a in "$@"; do
  case "$a" in
    --user-data-dir=*) a="--user-data-dir=$(winepath -u "${a#--user-data-dir=}" 2>/dev/null)" ;;
  esac
  args+=("$a")
done
[ -n "${QUELVAR_WRAPPER_PIDS:-}" ] && echo $$ >> "$QUELVAR_WRAPPER_PIDS"
exec /usr/bin/chromium "${args[@]}" </dev/null >/dev/null 2>&1
