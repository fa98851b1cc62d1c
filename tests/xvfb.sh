# Sourced by the tests that need an X display. on_xvfb reruns the calling script, with
# --inside before its arguments, on a private Xvfb (1280 x 1024, black root window, no reset
# when the last client leaves, so that probing the display does not restart it) with a
# private runtime directory and a scratch folder in $work, and exits with its status;
# exit 77 (test skipped) when a tool is missing.
#
# An inner script that takes its own display down on purpose writes its exit status to
# $work/status, since xvfb-run then fails whatever the script did.
#
# The inner script starts once the display answers. Should the display stop answering (the
# inner script then calls display_lost), the script runs again on a fresh Xvfb, at most three
# times in all; Xvfb's own messages are shown when that happens.
# Usage: on_xvfb NAME "TOOL ..." "$0" ARG ...

on_xvfb() {
  local name=$1 tools=$2 tool
  shift 2
  for tool in xvfb-run xdpyinfo $tools; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing, skipped" >&2; exit 77; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -m 700 "$work/runtime"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  local script=$1 attempt status
  shift
  for attempt in 1 2 3; do
    status=0
    rm -f "$work/display-lost" "$work/status"
    # Display numbers from a random start, so that two Xvfb started at once do not race for
    # the same free number.
    XDG_RUNTIME_DIR="$work/runtime" work="$work" xvfb-run -a -n $((100 + RANDOM % 800)) \
      -e "$work/xvfb.log" -s "-screen 0 1280x1024x24 -br -noreset" \
      bash -c '. "$1"; until_display_answers || display_lost; shift; exec bash "$@"' \
      on_xvfb "${BASH_SOURCE[0]}" "$script" --inside "$@" || status=$?
    # xvfb-run itself fails when its server has gone, so the inner script leaves a mark.
    [ ! -e "$work/status" ] || status=$(cat "$work/status")
    [ -e "$work/display-lost" ] || exit "$status"
    echo "$name: the X display stopped answering (attempt $attempt); Xvfb said:" >&2
    sed 's/^/  /' "$work/xvfb.log" >&2 || true
  done
  exit 1
}

# How long, in seconds, one wait for what a test awaits (a display, a window, a title, a
# picture) may last: far beyond what a busy machine takes, so that only what never comes (a
# wrong picture, a window that never shows) reaches it, and the test then fails at once with
# what it awaited instead of hanging until ctest's timeout.
wait_limit_s=${TRAINCMP_WAIT_LIMIT_S:-120}

# Waits until the X server on $DISPLAY accepts a client, however long that takes on a busy
# machine, up to the wait limit; fails once the server is gone (its lock file holds its
# process id).
until_display_answers() {
  local lock="/tmp/.X${DISPLAY#:}-lock" server waited=0 start=$SECONDS
  until xdpyinfo >/dev/null 2>&1; do
    server=$(tr -d ' ' <"$lock" 2>/dev/null) || server=
    if [ -z "$server" ] || ! kill -0 "$server" 2>/dev/null; then
      echo "no X server answers on $DISPLAY" >&2
      return 1
    fi
    if [ $((SECONDS - start)) -ge "$wait_limit_s" ]; then
      echo "the X server on $DISPLAY did not answer within $wait_limit_s s" >&2
      return 1
    fi
    waited=$((waited + 1))
    [ "$waited" != 100 ] || echo "still waiting for the X server on $DISPLAY" >&2
    sleep 0.1
  done
}

# Runs a check until it passes, however long that takes on a busy machine, up to the wait
# limit: then it fails, and the note says what was awaited. Fails at once when the process
# $pid (if set) has ended, since nothing will change then.
until_true() {
  local waited=0 start=$SECONDS
  until "$@"; do
    if [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    if [ $((SECONDS - start)) -ge "$wait_limit_s" ]; then
      echo "$(basename "$0" .sh): gave up after $wait_limit_s s waiting until $*" >&2
      return 1
    fi
    waited=$((waited + 1))
    [ "$waited" != 100 ] || echo "$(basename "$0" .sh): still waiting until $*" >&2
    sleep 0.1
  done
}

# Waits until the process $1, a child of this shell, has ended, up to the wait limit, and
# returns its exit status. A process still running then is killed and the script fails, saying
# so, instead of waiting for ctest's timeout.
wait_ended() {
  local process=$1 start=$SECONDS state
  while state=$(sed 's/.*) //' "/proc/$process/stat" 2>/dev/null | cut -c1) && [ -n "$state" ] && [ "$state" != Z ]; do
    if [ $((SECONDS - start)) -ge "$wait_limit_s" ]; then
      echo "$(basename "$0" .sh): the program did not end within $wait_limit_s s" >&2
      kill -9 "$process" 2>/dev/null || true
      wait "$process" 2>/dev/null || true
      exit 1
    fi
    sleep 0.1
  done
  wait "$process"
}

# Ends the inner script, asking on_xvfb for a fresh display.
display_lost() {
  touch "$work/display-lost"
  exit 1
}
