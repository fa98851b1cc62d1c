#!/usr/bin/env bash
# Runs the window driver's short forms on a virtual X display (no window manager):
#   window_driver.sh pace  DRIVER   a paced run completes and prints its time
#   window_driver.sh soak  DRIVER   600 ticks with repaints: memory rule and repaints > 0
#   window_driver.sh close DRIVER   close at tick 50: the run ends at that tick, exit status 0
# Exit 77: xvfb-run is missing, test skipped.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  . "$(dirname "$0")/xvfb.sh"
  on_xvfb window "" "$0" "$1" "$(realpath "$2")"
fi

mode=$2 driver=$3
case "$mode" in
  pace)
    "$driver" pace | tee "$work/out"
    grep -Eq '^pace: 500 ticks at speed 100 in [0-9]+\.[0-9]+ s$' "$work/out"
    ;;
  soak)
    # The driver itself fails on memory growth over 5 MB or on no repaint at all. Under the
    # address sanitizer freed blocks wait in a quarantine (256 MB by default) before their
    # memory is released; a small one keeps resident memory about the program's own blocks.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1" \
      "$driver" soak --ticks 600 | tee "$work/out"
    grep -Eq '^soak: ticks 600, repaints [1-9][0-9]*$' "$work/out"
    ;;
  close)
    # The process ends with status 0, and no tick of the run follows the one the close came
    # in (the time it took is shown, not judged: it is the machine's).
    status=0
    "$driver" close --at-tick 50 >"$work/out" || status=$?
    cat "$work/out"
    [ "$status" -eq 0 ] || { echo "window: close ended with status $status" >&2; exit 1; }
    last=$(sed -n 's/^close: requested at tick 50, last tick \([0-9]*\), program ends [0-9.]* ms later, status 0$/\1/p' "$work/out")
    [ -n "$last" ] || { echo "window: no close figure printed" >&2; exit 1; }
    [ "$last" -eq 50 ] || { echo "window: the run went on to tick $last after the close" >&2; exit 1; }
    ;;
  *) echo "window: unknown mode $mode" >&2; exit 2 ;;
esac
