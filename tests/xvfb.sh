# Sourced by the tests that need an X display. on_xvfb reruns the calling script, with
# --inside before its arguments, on a private Xvfb (1280 x 1024, black root window) with a
# private runtime directory and a scratch folder in $work, and exits with its status;
# exit 77 (test skipped) when a tool is missing.
# Usage: on_xvfb NAME "TOOL ..." "$0" ARG ...
on_xvfb() {
  local name=$1 tools=$2 tool
  shift 2
  for tool in xvfb-run $tools; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing, skipped" >&2; exit 77; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -m 700 "$work/runtime"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  local script=$1
  shift
  # Display numbers from a random start, so that two Xvfb started at once do not race for
  # the same free number.
  XDG_RUNTIME_DIR="$work/runtime" work="$work" xvfb-run -a -n $((100 + RANDOM % 800)) \
    -s "-screen 0 1280x1024x24 -br" bash "$script" --inside "$@"
  exit $?
}
