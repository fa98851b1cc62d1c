#!/usr/bin/env bash
# Processor time (perf stat's task-clock, whole process with its children) of the
# companion's commands that the goals name, for two builds of traincmp-cli taking turns, so
# that both see the same load: a run, a picture at tick 2500, a space-time diagram, compare
# with its chart, and the drawing program's start. Prints the median of each, in ms.
# Usage: bench/commands_cpu.sh OLD_CLI NEW_CLI [ROUNDS]
set -euo pipefail
old=$1 new=$2 rounds=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
cpu_ms() { (cd "$work" && perf stat -x, -e task-clock "$@" 2>&1 >/dev/null | awk -F, '/task-clock/ {print $1}'); }
names=("run --length 10" "run --length 4 --picture --at 2500" "run --length 4 --space-time" "compare --plot"
       "traincmp-cli-draw --version")
command_of() {  # index cli
  case $1 in
    0) echo "$2 run --length 10 --seed 1" ;;
    1) echo "$2 run --length 4 --seed 1 --picture p.png --at 2500" ;;
    2) echo "$2 run --length 4 --seed 1 --space-time st.png" ;;
    3) echo "$2 compare --plot c.png" ;;
    4) echo "$(dirname "$2")/traincmp-cli-draw --version" ;;
  esac
}
declare -A values
for round in $(seq "$rounds"); do
  echo "round $round of $rounds, load $(cut -d' ' -f1 /proc/loadavg)" >&2
  for i in "${!names[@]}"; do
    for cli in "$old" "$new"; do
      # shellcheck disable=SC2046
      values["$i|$cli"]+="$(cpu_ms $(command_of "$i" "$cli")) "
    done
  done
done
printf '%-40s %10s %10s %8s\n' "median of $rounds, CPU ms" old new new/old
for i in "${!names[@]}"; do
  a=$(tr ' ' '\n' <<<"${values["$i|$old"]}" | grep . | median)
  b=$(tr ' ' '\n' <<<"${values["$i|$new"]}" | grep . | median)
  printf '%-40s %10.1f %10.1f %8.3f\n' "${names[$i]}" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN {print b / a}')"
done
