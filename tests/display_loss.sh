#!/usr/bin/env bash
# Starts the real window program on a private X display and takes the X server away under
# it: while the window is idle, during a run, and during a run started from inside another
# (RUN clicked twice). Each time the program must end with a plain error status, not a
# signal, and say so in one line on stderr.
# Usage: display_loss.sh PROGRAM   (exit 77: a tool is missing, test skipped)
set -euo pipefail
caption="Orbel Train Creation Algoritm Comparisons"

. "$(dirname "$0")/xvfb.sh"
if [ "${1:-}" != --inside ]; then
  program=$(realpath "$1")
  # Each case needs a display of its own, as it ends it.
  for runs in 0 1 2; do
    (on_xvfb display_loss "xdotool xwininfo xwd convert" "$0" "$runs" "$program") || exit $?
  done
  echo "display_loss: ok"
  exit 0
fi

runs=$2 program=$3
trap 'echo $? >"$work/status"' EXIT
case $runs in 0) what="idle" ;; 1) what="during a run" ;; *) what="during $runs nested runs" ;; esac
fail() {
  echo "display_loss ($what): $*" >&2
  exit 1
}

"$program" >"$work/out.log" 2>"$work/err.log" &
pid=$!

shown() {
  kill -0 "$pid" 2>/dev/null || { cat "$work/err.log" >&2; fail "the program ended early"; }
  xdotool search --onlyvisible --name "^$caption\$" >/dev/null 2>&1
}
until_true shown || fail "no window titled \"$caption\""
read -r left top < <(xwininfo -name "$caption" |
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
# The picture (client 0, 50, 937 x 598 above the logos) has dots in it once a run is going.
dots() {
  xwd -name "$caption" -silent | convert xwd:- -crop 937x598+0+50 +repage -format %k info: |
    awk '{exit !($1 > 1)}'
}
silver() { ! dots; }
until_true silver || fail "the picture never became plain silver"
for ((i = 1; i <= runs; i++)); do
  xdotool mousemove $((left + 44)) $((top + 28)) click 1  # RUN
  until_true dots || fail "RUN did not start a run"
  sleep 0.3
done

lines_before=$(wc -l <"$work/err.log")
# The X server of this display: its lock file holds its process id.
server=$(tr -d ' ' <"/tmp/.X${DISPLAY#:}-lock")
kill "$server"
# However long the end takes on a busy machine, up to the wait limit (xvfb.sh).
status=0
wait_ended "$pid" || status=$?
echo "display_loss ($what): exit status $status; stderr: $(tail -n 1 "$work/err.log")"
[ "$status" -ne 0 ] || fail "exit status 0 after losing the display"
[ "$status" -lt 128 ] || { cat "$work/err.log" >&2; fail "ended by signal $((status - 128))"; }
added=$(($(wc -l <"$work/err.log") - lines_before))
[ "$added" -eq 1 ] || { cat "$work/err.log" >&2; fail "$added lines on stderr after the display went, not 1"; }
tail -n 1 "$work/err.log" | grep -q "^traincmp: lost the connection to the display" ||
  fail "the last line does not say that the display was lost"
