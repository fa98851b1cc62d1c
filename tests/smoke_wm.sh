#!/usr/bin/env bash
# Starts the real window program under a window manager (openbox) on a virtual X display and
# checks what only a window manager brings: the outer frame it reports, minimise and restore
# (a restore is a repaint, so FormCreate runs again), and a close through the manager.
# Usage: smoke_wm.sh PROGRAM   (exit 77: a tool is missing, test skipped)
set -euo pipefail
caption="Orbel Train Creation Algoritm Comparisons"
min_client_height=721  # the form keeps the controls, the picture and the logos (to y = 721) in view

. "$(dirname "$0")/xvfb.sh"
if [ "${1:-}" != --inside ]; then
  on_xvfb smoke_wm "openbox xdotool wmctrl xprop xwininfo xwd convert compare" "$0" "$(realpath "$1")"
fi

program=$2
# A failure on a display that no longer answers is the display's, not the program's: it is
# reported as such, and the test runs again on a fresh display.
fail() {
  echo "smoke_wm: $*" >&2
  xdpyinfo >/dev/null 2>&1 || display_lost
  exit 1
}

wm=
pid=
stop() {
  [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [ -z "$wm" ] || { kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; }
}
trap stop EXIT
# The manager is running once it has claimed the screen.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# Starts openbox and waits until it has claimed the screen, however long that takes; three
# tries, as a manager that cannot reach a display which still answers may have met it at a
# bad moment and end.
start_wm() {
  local try
  for try in 1 2 3; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm=$!
    pid=$wm until_true wm_running && return 0
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    wm=
    echo "smoke_wm: openbox did not start (try $try):" >&2
    sed 's/^/  /' "$work/openbox.log" >&2
    until_display_answers || display_lost
  done
  return 1
}
start_wm || { sed 's/^/  Xvfb: /' "$work/xvfb.log" >&2; fail "openbox did not start on a display that answers"; }

"$program" >"$work/out.log" 2>&1 &
pid=$!

# Client area of the window on the screen: left top width height.
client() {
  local info
  info=$(xwininfo -id "$id")
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /^ *Width:/ {w=$2}
       /^ *Height:/ {h=$2} END {print x, y, w, h}' <<<"$info"
}
# Screenshots of the client area only; positions in them are client coordinates.
shot() { xwd -id "$id" -silent | convert xwd:- "$work/$1.png"; }
# Number of colours in a part of a screenshot: crop WIDTH HEIGHT LEFT TOP.
colours() { convert "$work/$1.png" -crop "$2x$3+$4+$5" +repage -format %k info:; }
cut() { convert "$work/$1.png" -crop "$2x$3+$4+$5" +repage "$work/$6.png"; }
differing() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true; }
id=
find_window() {
  kill -0 "$pid" 2>/dev/null || { cat "$work/out.log" >&2; fail "the program ended early"; }
  id=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -1)
  [ -n "$id" ]
}
picture_silver() {
  # Rows 50..647: the picture's last two rows lie beneath the logos.
  shot now
  [ "$(colours now 937 598 0 50)" = 1 ] &&
    [ "$(convert "$work/now.png" -format "%[pixel:p{468,350}]" info:)" = "srgb(192,192,192)" ]
}
until_true find_window || fail "no window titled \"$caption\""
until_true picture_silver || fail "the picture area never became plain silver"

# The frame, measured two ways: the manager's frame window (the client's parent) and the
# client's position with the frame extents the manager announces.
frame_geometry() {
  local parent info
  parent=$(xwininfo -id "$id" -tree | awk '/Parent window id/ {print $4}')
  info=$(xwininfo -id "$parent")
  awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /^ *Width:/ {w=$2}
       /^ *Height:/ {h=$2} END {print w "x" h "+" x "+" y}' <<<"$info"
}
read -r fl fr ft fb < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
# The outer frame is 939 x 750 at (69, 116), unless the manager's decoration is so tall that
# the client area would fall below its minimum height; then the frame grows by the difference.
expected_height=$((min_client_height + ft + fb > 750 ? min_client_height + ft + fb : 750))
expected="939x${expected_height}+69+116"
# The form fits itself to the frame once the manager has reported it: wait for it to settle.
settled() {
  read -r left top width height < <(client)
  announced="$((width + fl + fr))x$((height + ft + fb))+$((left - fl))+$((top - ft))"
  frame=$(frame_geometry)
  [ "$frame" = "$announced" ] && [ "$frame" = "$expected" ]
}
until_true settled || true
echo "smoke_wm: frame $frame (extents left $fl right $fr top $ft bottom $fb, client ${width}x${height})"
[ "$frame" = "$announced" ] || fail "frame window $frame, but client and extents give $announced"
[ "$frame" = "$expected" ] || fail "frame $frame, expected $expected"
[ "$expected_height" = 750 ] ||
  echo "smoke_wm: note: frame height $expected_height, not 750: decoration $((ft + fb)) px + minimum client height $min_client_height"

# Edit1 (client 272, 16, 25 x 25) as the layout shows it: "10".
edit1() { cut "$1" 25 25 272 16 "$2"; }
shot start
edit1 start edit1-10

# A short run and STOP leave the track and the dots in the picture: STOP once the run shows.
xdotool mousemove $((left + 44)) $((top + 28)) click 1
ran() { shot ran; [ "$(colours ran 937 598 0 50)" -gt 1 ]; }
until_true ran || fail "RUN did not start a run"
xdotool mousemove $((left + 884)) $((top + 28)) click 1
ran || fail "RUN and STOP left a plain picture"

# Seven clicks on the left arrow of ScrollBar1 (client 304, 16) move it from 10 to 3.
xdotool mousemove $((left + 310)) $((top + 28))
for _ in 1 2 3 4 5 6 7; do xdotool click 1; sleep 0.15; done
xdotool mousemove 5 5
moved() { shot moved; edit1 moved edit1-moved; [ "$(differing edit1-10 edit1-moved)" != 0 ]; }
until_true moved || fail "Edit1 did not change when ScrollBar1 moved"

# Minimise: the manager unmaps the window and marks it iconic.
xdotool windowminimize "$id"
iconic() { xwininfo -id "$id" | grep -q 'Map State: IsUnMapped'; }
until_true iconic || fail "the window did not minimise"
echo "smoke_wm: minimised"

# Restore: the window is mapped again and exposed, which runs FormCreate: a blank silver
# picture and "10" in Edit1 again, although ScrollBar1 stays where it was moved.
wmctrl -i -a "$id"
restored() {
  xwininfo -id "$id" | grep -q 'Map State: IsViewable' && picture_silver &&
    edit1 now edit1-now && [ "$(differing edit1-10 edit1-now)" = 0 ]
}
until_true restored || fail "after restoring: picture not plain silver or Edit1 not back to 10"
[ "$(frame_geometry)" = "$frame" ] || fail "restored at $(frame_geometry), not $frame"
echo "smoke_wm: restored; FormCreate ran again"

# Maximise, as a double click on the title bar does: the frame fills the screen and stays
# maximised; the picture and Edit1 stay where the layout puts them. Restoring through the
# manager's own request brings back the frame and client area of the first placement.
read -r screen_width screen_height < <(xwininfo -root | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')
client_size="${width}x${height}"
maximised() {
  local state
  state=$(xprop -id "$id" _NET_WM_STATE)
  [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]] &&
    [ "$(frame_geometry)" = "${screen_width}x${screen_height}+0+0" ]
}
xdotool mousemove $((left + width / 2)) $((top - ft / 2)) click --repeat 2 --delay 80 1
xdotool mousemove 5 5
until_true maximised || fail "a double click on the title did not maximise: frame $(frame_geometry), $(xprop -id "$id" _NET_WM_STATE)"
for _ in $(seq 1 15); do
  sleep 0.1
  maximised || fail "the window did not stay maximised: frame $(frame_geometry), $(xprop -id "$id" _NET_WM_STATE)"
done
until_true restored || fail "maximised: picture not plain silver or Edit1 not as laid out"
echo "smoke_wm: maximised to $(frame_geometry) and stayed so"
wmctrl -i -r "$id" -b remove,maximized_vert,maximized_horz
unmaximised() {
  read -r _ _ width height < <(client)
  ! xprop -id "$id" _NET_WM_STATE | grep -q MAXIMIZED &&
    [ "$(frame_geometry)" = "$frame" ] && [ "${width}x${height}" = "$client_size" ]
}
until_true unmaximised || fail "restored from maximised to frame $(frame_geometry), client ${width}x${height}; expected $frame, client $client_size"
echo "smoke_wm: restored from maximised to frame $frame, client $client_size"

# Close through the manager, as its close button does, in the middle of a run: the run ends,
# then the program, with status 0. A whole run is paced to 5000 ticks of at least 4 ms, 20 s
# from its RUN click on any machine: a program that ends sooner did not run to the end first.
# The time from the request to the end of the process is shown (window_close checks from
# inside that a close ends the run at the tick it came in).
clicked=$(date +%s%N)
xdotool mousemove $((left + 44)) $((top + 28)) click 1
running() { shot running; [ "$(colours running 937 598 0 50)" -gt 1 ]; }
until_true running || fail "RUN did not start a run"
requested=$(date +%s%N)
wmctrl -i -c "$id"
status=0
wait_ended "$pid" || status=$?
ended=$(date +%s%N)
pid=
[ "$status" = 0 ] || { cat "$work/out.log" >&2; fail "exit status $status"; }
echo "smoke_wm: closed during a run, exit status 0, $(((ended - requested) / 1000000)) ms after the request"
[ $(((ended - clicked) / 1000000)) -lt 20000 ] || fail "the program ended only after a whole run's time"
echo "smoke_wm: ok"
