#!/usr/bin/env bash
# Starts the real window program on a virtual X display, takes a screenshot, and checks
# that the window is there with its caption and a silver picture area at (0, 50).
# Usage: smoke_window.sh PROGRAM [SCREENSHOT.png]   (exit 77: no xvfb-run, test skipped)
set -euo pipefail
caption="Orbel Train Creation Algoritm Comparisons"

if [ "${1:-}" != --inside ]; then
  . "$(dirname "$0")/xvfb.sh"
  on_xvfb smoke "xwd xwininfo convert" "$0" "$(realpath "$1")" ${2:+"$(realpath -m "$2")"}
fi

program=$2 shot=${3:-}
"$program" >"$work/out.log" 2>&1 &
pid=$!
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
trap stop EXIT

pixel() { convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }

# However long the window takes to show on a busy machine, up to the wait limit (xvfb.sh).
. "$(dirname "$0")/xvfb.sh"
waited=0 start=$SECONDS
while :; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "smoke: the program ended early:" >&2; cat "$work/out.log" >&2; exit 1
  fi
  if info=$(xwininfo -name "$caption" 2>/dev/null); then
    left=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    top=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    width=$(awk '/^ *Width:/ {print $2}' <<<"$info")
    height=$(awk '/^ *Height:/ {print $2}' <<<"$info")
    xwd -root -silent | convert xwd:- "$work/shot.png"
    # Centre and both far corners of the 937 x 600 picture at client (0, 50).
    if [ "$(pixel $((left + 468)) $((top + 350)))" = "192,192,192" ] &&
       [ "$(pixel $((left + 1)) $((top + 51)))" = "192,192,192" ] &&
       [ "$(pixel $((left + 935)) $((top + 648)))" = "192,192,192" ]; then
      break
    fi
  fi
  if [ $((SECONDS - start)) -ge "$wait_limit_s" ]; then
    echo "smoke: no silver picture in a window titled \"$caption\" within $wait_limit_s s" >&2
    exit 1
  fi
  waited=$((waited + 1))
  [ "$waited" != 100 ] || echo "smoke: still waiting for the window" >&2
  sleep 0.1
done

[ -n "${left:-}" ] || { echo "smoke: no window titled \"$caption\"" >&2; exit 1; }
echo "smoke: window at ${left},${top}, client ${width} x ${height}"
[ "$width" -ge 937 ] && [ "$height" -ge 721 ] || { echo "smoke: client area too small" >&2; exit 1; }
centre=$(pixel $((left + 468)) $((top + 350)))
[ "$centre" = "192,192,192" ] || { echo "smoke: picture area is $centre, not silver" >&2; exit 1; }
strip=$(pixel $((left + 95)) $((top + 5)))
[ "$strip" != "192,192,192" ] || { echo "smoke: the control strip is silver too" >&2; exit 1; }
outside=$(pixel 5 5)
[ "$outside" = "0,0,0" ] || { echo "smoke: the screen outside the window is $outside" >&2; exit 1; }
if [ -n "$shot" ]; then
  convert "$work/shot.png" -crop "${width}x${height}+${left}+${top}" +repage "$shot"
  echo "smoke: screenshot in $shot"
fi

# Started with its standard streams closed, the window program holds them on /dev/null from its
# start: once its window is up, descriptors 0, 1 and 2 are /dev/null and no file of its own.
stop
"$program" <&- >&- 2>&- &
pid=$!
shown() { xwininfo -name "$caption" >/dev/null 2>&1; }
until_true shown || { echo "smoke: started with closed streams, the window never showed" >&2; exit 1; }
for fd in 0 1 2; do
  held=$(readlink "/proc/$pid/fd/$fd" || true)
  [ "$held" = /dev/null ] || { echo "smoke: started with closed streams, descriptor $fd is '$held'" >&2; exit 1; }
done
echo "smoke: ok"
