#!/usr/bin/env bash
# How much of a core the real window uses while it animates. Starts the program on a virtual
# X display (no window manager), presses RUN, sets the speed from the keyboard (Tab from STOP
# reaches the speed scroll bar; Home is its minimum, 8; End its maximum, 100), lets the run
# settle for 1 s and reads the process's utime + stime from /proc/PID/stat over 3 s.
# Prints one line per speed: "speed S: P % of a core".
# Usage: bench/window_cpu.sh PROGRAM [SPEED ...]   (SPEED is 8 or 100; default both)
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  program=$(realpath "$1")
  shift
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -br -noreset" env -u QT_QPA_PLATFORM \
    bash "$0" --inside "$program" "${@:-8 100}"
fi
program=$2
shift 2
caption="Orbel Train Creation Algoritm Comparisons"
ticks_per_s=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # fields after "(comm)" hold no spaces

for speed in $*; do
  case "$speed" in
    8) key=Home ;;
    100) key=End ;;
    *) echo "window_cpu: speed $speed: only 8 and 100 can be set from the keyboard" >&2; exit 2 ;;
  esac
  "$program" &
  pid=$!
  id=
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "window_cpu: no window" >&2; kill "$pid"; exit 1; }
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$id")"  # X, Y: the client area's top-left corner
  xdotool mousemove $((X + 44)) $((Y + 28)) click 1  # RUN; the focus moves to STOP
  sleep 0.3
  xdotool key --window "$id" Tab "$key"
  sleep 1
  before=$(cpu_ticks "$pid")
  sleep 3
  after=$(cpu_ticks "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v s="$speed" -v t=$((after - before)) -v hz="$ticks_per_s" \
    'BEGIN { printf "speed %d: %.1f %% of a core\n", s, 100 * t / hz / 3 }'
done
