#!/usr/bin/env bash
# The sweep pool's use of its processors: for sweeps of 100, 1,000 and 10,000 runs on 2, 4, 8
# and 15 processors (taskset), the processor time of the command and its workers over wall
# time x processors, and the peak memory of the largest process.
# Usage: bench/sweep_pool.sh CLI [CPU_LIST [TICKS [SIZES]]]
#   CPU_LIST: the processors to take the first 2, 4, 8, 15 of (default: 0 to nproc-1), e.g.
#   "1,2,3,5,6,7,8,9,10,11,12,13,14,0,4" with the idlest first; TICKS per run (default 5000);
#   SIZES: which sweeps, default "100 1000 10000".
set -euo pipefail
cli=$1
cpus=${2:-$(seq -s, 0 $(($(nproc --all) - 1)))}
ticks=${3:-5000}
sizes=${4:-100 1000 10000}
IFS=, read -r -a list <<<"$cpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sweep_of() {  # runs: 10 lengths at each point
  case $1 in
    100) echo "--sweep spacing_px=8:17" ;;
    1000) echo "--sweep spacing_px=6:30 --sweep slow_mps=2:3.5:0.5" ;;
    10000) echo "--sweep spacing_px=6:45 --sweep slow_mps=2:2.48:0.02" ;;
  esac
}
printf '%6s %5s %9s %9s %9s %10s %8s\n' runs procs wall_s cpu_s runs/s efficiency peak_MB
for n in 2 4 8 15; do
  [ "$n" -le "${#list[@]}" ] || continue
  mask=$(IFS=,; echo "${list[*]:0:$n}")
  for runs in $sizes; do
    # shellcheck disable=SC2046
    /usr/bin/time -o "$work/t" -f '%e %U %S %M' taskset -c "$mask" "$cli" compare --ticks "$ticks" \
      $(sweep_of "$runs") --csv "$work/s.csv" >/dev/null
    read -r wall user sys peak <"$work/t"
    awk -v r="$runs" -v n="$n" -v w="$wall" -v u="$user" -v s="$sys" -v m="$peak" \
      'BEGIN {printf "%6d %5d %9.2f %9.2f %9.1f %10.3f %8.1f\n", r, n, w, u + s, r / w, (u + s) / (w * n), m / 1024}'
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
