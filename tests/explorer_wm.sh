#!/usr/bin/env bash
# Starts the explorer under a window manager (openbox) on a virtual X display, reads the
# 937 x 600 picture region of its window from screenshots and compares it pixel for pixel with
# traincmp-cli's --picture of the same tick: first as started at tick 2600, then after Right ten
# times and Page Up twice (tick 2410); the tick is read from the window title each time. Every
# wait is for a condition (a title, a screenshot that matches), never a guessed time.
# Usage: explorer_wm.sh EXPLORER CLI   (exit 77: a tool is missing, test skipped)
set -euo pipefail

. "$(dirname "$0")/xvfb.sh"
if [ "${1:-}" != --inside ]; then
  on_xvfb explorer_wm "openbox xdotool wmctrl xprop xwininfo import compare convert" "$0" "$(realpath "$1")" "$(realpath "$2")"
fi
explorer=$2 cli=$3
# The layout the explorer keeps between sessions goes to a folder of the test's own.
export XDG_CONFIG_HOME="$work/config"
fail() {
  echo "explorer_wm: $*" >&2
  xdpyinfo >/dev/null 2>&1 || display_lost
  exit 1
}
wm= pid=
stop() {
  [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [ -z "$wm" ] || { kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; }
}
trap stop EXIT
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
pid=$wm until_true wm_running || { cat "$work/openbox.log" >&2; fail "openbox did not start"; }

run=(--length 6 --seed 1 --set spacing_px=14)
for tick in 2600 2410; do
  "$cli" run "${run[@]}" --picture "$work/expected-$tick.png" --at "$tick" >/dev/null || fail "traincmp-cli failed at $tick"
done

"$explorer" --length 6 --set spacing_px=14 --at 2600 >"$work/out.log" 2>&1 &
pid=$!
id=
find_window() {
  kill -0 "$pid" 2>/dev/null || { cat "$work/out.log" >&2; fail "the explorer ended early"; }
  id=$(xdotool search --onlyvisible --name '^traincmp-explorer: ' 2>/dev/null | head -1)
  [ -n "$id" ]
}
until_true find_window || fail "no window titled traincmp-explorer: ..."
title() { xprop -id "$id" _NET_WM_NAME | sed 's/^[^"]*"//; s/"$//'; }
titled() { [ "$(title)" = "$1" ]; }

# The picture is a window of its own inside the explorer's: its place in the client area.
shot() { import -silent -window "$id" "$work/$1.png"; }
region=
find_region() {
  local left top x y
  read -r left top < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
  # "  0x... "name": (...)  937x600+9+9  +18+111": the last field is its place on the screen.
  read -r x y < <(xwininfo -id "$id" -tree | awk '/ 937x600\+/ {split($NF, p, "+"); print p[2], p[3]; exit}')
  [ -n "${x:-}" ] || return 1
  region="$((x - left))+$((y - top))"
}
region_matches() {  # NAME TICK: the region of screenshot NAME equals traincmp-cli's picture
  convert "$work/$1.png" -crop "937x600+$region" +repage "$work/$1-picture.png"
  [ "$(compare -metric AE "$work/$1-picture.png" "$work/expected-$2.png" null: 2>&1 || true)" = 0 ]
}
until_true titled "traincmp-explorer: tick 2600 of 5000 (144.6 s) - --length 6 --set spacing_px=14" ||
  fail "title '$(title)', not tick 2600 of 5000"
until_true find_region || fail "no 937 x 600 picture window inside the explorer's: $(xwininfo -id "$id" -tree)"
matched_2600() { shot start && region_matches start 2600; }
until_true matched_2600 || fail "no 937 x 600 region of the window is traincmp-cli's --picture --at 2600"
echo "explorer_wm: tick 2600: the picture at +$region is traincmp-cli's, pixel for pixel"

# Ten times Right, twice Page Up: tick 2410.
xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool key --window "$id" Right; done
xdotool key --window "$id" Prior Prior
until_true titled "traincmp-explorer: tick 2410 of 5000 (134.0 s) - --length 6 --set spacing_px=14" ||
  fail "after Right x10 and Page Up x2 the title is '$(title)'"
matched_2410() { shot after && region_matches after 2410; }
until_true matched_2410 || fail "the picture at tick 2410 is not traincmp-cli's --picture --at 2410"
cp "$work/after.png" "${EXPLORER_SCREENSHOT:-/dev/null}" 2>/dev/null || true
echo "explorer_wm: tick 2410: the picture is traincmp-cli's, pixel for pixel"

# A random sequence of time keys and clicks on the diagram (a fixed seed, so that a failure can
# be repeated), then End: the window is still there, at the last tick, with its exact picture.
"$cli" run "${run[@]}" --picture "$work/expected-5000.png" --at 5000 >/dev/null || fail "traincmp-cli failed at 5000"
read -r left top < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
read -r rx ry <<<"${region/+/ }"
RANDOM=33
keys=(Right Left Prior Next Home End space Up Down)
for _ in $(seq 1 150); do
  if ((RANDOM % 4 == 0)); then
    xdotool mousemove $((left + rx + 200 + RANDOM % 500)) $((top + ry + 650 + RANDOM % 200)) click 1
  else
    xdotool key --window "$id" "${keys[RANDOM % ${#keys[@]}]}"
  fi
done
kill -0 "$pid" 2>/dev/null || { cat "$work/out.log" >&2; fail "the explorer ended during the random input"; }
xdotool key --window "$id" End
until_true titled "traincmp-explorer: tick 5000 of 5000 (278.0 s) - --length 6 --set spacing_px=14" ||
  fail "after the random input and End the title is '$(title)'"
matched_5000() { shot random && region_matches random 5000; }
until_true matched_5000 || fail "after the random input the picture at tick 5000 is not traincmp-cli's"
echo "explorer_wm: after 150 random keys and clicks, tick 5000: the picture is traincmp-cli's"

# Playing, then a close through the manager, as its close button does: it ends with status 0.
xdotool key --window "$id" Home
until_true titled "traincmp-explorer: tick 0 of 5000 (0.0 s) - --length 6 --set spacing_px=14" || fail "Home did not go to tick 0"
xdotool key --window "$id" space
playing() { [[ "$(title)" != "traincmp-explorer: tick 0 of"* ]]; }
until_true playing || fail "Space did not start playing: '$(title)'"
wmctrl -i -c "$id"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 0 ] || { cat "$work/out.log" >&2; fail "exit status $status"; }
echo "explorer_wm: ok"
