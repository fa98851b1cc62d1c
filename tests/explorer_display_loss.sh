#!/usr/bin/env bash
# Starts the explorer on a private X display and takes the X server away under it, while it is
# idle and while it plays. Each time it must end with status 1, not a signal, and say so in one
# line on stderr.
# Usage: explorer_display_loss.sh EXPLORER   (exit 77: a tool is missing, test skipped)
set -euo pipefail

. "$(dirname "$0")/xvfb.sh"
if [ "${1:-}" != --inside ]; then
  program=$(realpath "$1")
  for mode in idle playing; do  # each case ends its own display
    (on_xvfb explorer_display_loss "xdotool xprop" "$0" "$mode" "$program") || exit $?
  done
  echo "explorer_display_loss: ok"
  exit 0
fi

mode=$2 program=$3
trap 'echo $? >"$work/status"' EXIT
fail() {
  echo "explorer_display_loss ($mode): $*" >&2
  exit 1
}
"$program" --length 4 --at 100 >"$work/out.log" 2>"$work/err.log" &
pid=$!
id=
shown() {
  kill -0 "$pid" 2>/dev/null || { cat "$work/err.log" >&2; fail "the explorer ended early"; }
  id=$(xdotool search --onlyvisible --name '^traincmp-explorer: tick 100 ' 2>/dev/null | head -1)
  [ -n "$id" ]
}
until_true shown || fail "no window titled traincmp-explorer: tick 100 ..."
if [ "$mode" = playing ]; then
  xdotool key --window "$id" space 2>/dev/null
  moved() { ! xprop -id "$id" _NET_WM_NAME | grep -q '"traincmp-explorer: tick 100 '; }
  until_true moved || fail "Space did not start playing"
fi

lines_before=$(wc -l <"$work/err.log")
server=$(tr -d ' ' <"/tmp/.X${DISPLAY#:}-lock")
kill "$server"
# However long the end takes on a busy machine, up to the wait limit (xvfb.sh).
status=0
wait_ended "$pid" || status=$?
echo "explorer_display_loss ($mode): exit status $status; stderr: $(tail -n 1 "$work/err.log")"
[ "$status" = 1 ] || { cat "$work/err.log" >&2; fail "exit status $status after losing the display, not 1"; }
added=$(($(wc -l <"$work/err.log") - lines_before))
[ "$added" -eq 1 ] || { cat "$work/err.log" >&2; fail "$added lines on stderr after the display went, not 1"; }
tail -n 1 "$work/err.log" | grep -q "^traincmp-explorer: lost the connection to the display" ||
  fail "the last line does not say that the display was lost"
