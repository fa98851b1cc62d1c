#!/usr/bin/env bash
# Runs the same commands with two builds of traincmp-cli and compares every output they
# write, byte for byte: the summary, events, traces (every tick, so every position of every
# vehicle of both lanes, queued ones included), pictures and space-time diagrams of several
# runs, the crossings, the annotated picture, compare with its chart and the profiles. For
# changes meant to leave every output as it was. PNG files are compared by their size and
# decoded pixels (ffmpeg), so that the same picture compressed otherwise counts as the same;
# the JSON summaries without their provenance.
# Give both programs as absolute paths.
# Usage: bench/same_outputs.sh OLD_CLI NEW_CLI
set -euo pipefail
old=$1 new=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
check() {
  local name=$1
  shift
  local sums=()
  for cli in "$old" "$new"; do
    local dir="$work/$(basename "$(dirname "$(dirname "$(dirname "$cli")")")")-$RANDOM"
    mkdir -p "$dir"
    (cd "$dir" && "$cli" "$@" > stdout 2> stderr) || { echo "FAILED ($cli): $name" >&2; status=1; return; }
    # The JSON's provenance (the last member, on one line) names the program's version and is
    # left out, so that a build that adds it or a later version compares with the one before.
    perl -0pi -e 's/,\n *"provenance": [^\n]*//g' "$dir/stdout"
    for png in "$dir"/*.png; do
      [ -e "$png" ] || continue
      { head -c 24 "$png" | tail -c 8; ffmpeg -v error -i "$png" -f rawvideo -pix_fmt rgb24 -; } > "$png.pixels"
      rm "$png"
    done
    sums+=("$(cd "$dir" && sha256sum stdout $(ls | grep -v '^std') | sha256sum | cut -c1-16)")
    rm -rf "$dir"
  done
  if [ "${sums[0]}" = "${sums[1]}" ]; then echo "same       $name"; else echo "DIFFERENT  $name"; status=1; fi
}
for length in 1 2 5 10; do
  check "run length $length, every tick traced" run --length "$length" --seed "$length" --json --events ev.csv --trace tr.csv --every 1
done
check "length 3, lane 2 lengths changed, every tick traced" run --length 3 --seed 9 --set-length2 40:7 --set-length2 900:1 \
  --set-length2 2222:10 --json --events ev.csv --trace tr.csv --every 1
check "length 8, lane 2 lowered at tick 1" run --length 8 --seed 4 --set-length2 1:2 --events ev.csv --trace tr.csv --every 7
for at in 0 1 17 18 19 500 2500 4999 5000; do
  check "length 6, picture at $at" run --length 6 --seed 6 --picture p.png --at "$at"
done
check "length 4, space-time" run --length 4 --seed 1 --space-time st.png --trace tr.csv --every 333
check "length 10, short run" run --length 10 --seed 3 --ticks 250 --json --trace tr.csv --every 1 --picture p.png
check "length 5, crossings, filtered trace, annotated picture, CSV" run --length 5 --seed 2 --crossings x.csv \
  --detector 300 --detector 4200 --trace tr.csv --every 1 --on-track --lane 2 --vehicles 10:60 --from 400 --to 1400 \
  --picture p.png --at 1300 --annotate --csv s.csv
check "length 7, ranges of the space-time diagram" run --length 7 --seed 5 --space-time st.png --time 10:90 --distance 0:600
check "compare with its chart" compare --lengths 2,5,9 --ticks 1500 --plot c.png
check "compare" compare --json --csv c.csv
check "compare, 700 ticks" compare --ticks 700
check "profiles" profiles
check "profiles csv" profiles --csv p.csv
check "profiles checksum" profiles --checksum
exit $status
