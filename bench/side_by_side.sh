#!/usr/bin/env bash
# Measures the performance goals with two builds side by side, taking turns, so that both
# see the same load on a shared machine: the lane passes of a whole run, the window's
# repaint, the table build, the companion's start-up, run and compare as whole processes,
# their peak memory, and (with --window, under xvfb-run) 500 paced ticks of the real window
# with a repaint every 100 ms. Prints the median of each.
# Usage: bench/side_by_side.sh OLD_BUILD NEW_BUILD [--window] [ROUNDS]
# Both builds need the benchmarks and the window driver; a build of an older tree may take
# bench/bench_window.cpp and tests/window_driver.cpp from this one.
set -euo pipefail
old=$1 new=$2
window=false
[ "${3:-}" = --window ] && { window=true; shift; }
rounds=${3:-5}
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
bench() {  # build benchmark filter: median CPU time of its repetitions, in its own unit
  "$1/bench/$2" --benchmark_filter="$3" 2>/dev/null | awk '/_median/ {print $4}'
}
cpu_ms() {  # build args...: processor time of one run of traincmp-cli, in ms
  local b=$1
  shift
  perf stat -x, -e task-clock "$b/src/cli/traincmp-cli" "$@" 2>&1 >/dev/null | awk -F, '/task-clock/ {print $1}'
}
wall_ms() {
  local b=$1 start end
  shift
  start=$(date +%s%N)
  "$b/src/cli/traincmp-cli" "$@" >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN {printf "%.1f\n", ns / 1e6}'
}
rss_kb() { local b=$1; shift; /usr/bin/time -f %M "$b/src/cli/traincmp-cli" "$@" 2>&1 >/dev/null | tail -1; }
pace() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -br -noreset" env -u QT_QPA_PLATFORM \
    "$1/tests/window_driver" pace --repaints 2>/dev/null | sed -n 's/^pace: 500 ticks at speed 100 in \([0-9.]*\) s$/\1/p'
}

declare -A values
measure() {  # name build command...
  local name=$1 build=$2
  shift 2
  values["$name|$build"]+="$("$@") "
}
for round in $(seq "$rounds"); do
  echo "round $round of $rounds, load $(cut -d' ' -f1 /proc/loadavg)" >&2
  for b in "$old" "$new"; do
    measure "lane passes, whole run, length 10 (ms)" "$b" bench "$b" bench_lanes 'BM_WholeRunBothLanes/10'
    measure "FormCreate of a repaint, offscreen (us)" "$b" bench "$b" bench_window BM_FormCreate
    measure "BuildProfiles, every table (ms)" "$b" bench "$b" bench_profiles BM_BuildProfiles
    for i in 1 2 3; do
      measure "traincmp-cli --version, CPU (ms)" "$b" cpu_ms "$b" --version
      measure "run --length 10, CPU (ms)" "$b" cpu_ms "$b" run --length 10
      measure "run --length 10, wall (ms)" "$b" wall_ms "$b" run --length 10
    done
    measure "compare, wall (ms)" "$b" wall_ms "$b" compare
    measure "run --length 10, peak RSS (KB)" "$b" rss_kb "$b" run --length 10
    if $window; then measure "window: 500 ticks with repaints (s)" "$b" pace "$b"; fi
  done
done
printf '%-44s %12s %12s %8s\n' "median of $rounds rounds" old new new/old
for name in "lane passes, whole run, length 10 (ms)" "FormCreate of a repaint, offscreen (us)" \
            "BuildProfiles, every table (ms)" "traincmp-cli --version, CPU (ms)" "run --length 10, CPU (ms)" \
            "run --length 10, wall (ms)" "compare, wall (ms)" "run --length 10, peak RSS (KB)" \
            "window: 500 ticks with repaints (s)"; do
  [ -n "${values["$name|$old"]:-}" ] || continue
  a=$(tr ' ' '\n' <<<"${values["$name|$old"]}" | grep . | median)
  b=$(tr ' ' '\n' <<<"${values["$name|$new"]}" | grep . | median)
  printf '%-44s %12s %12s %8.3f\n' "$name" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN {print b / a}')"
done
