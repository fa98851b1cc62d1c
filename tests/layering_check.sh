#!/usr/bin/env bash
# The layers hold: each folder of the source includes only its own files and those of the
# layers below it, so that nothing reaches up a layer and no front end (app, cli, explorer,
# python) includes another; a folder not in the table below fails until it is given its place.
# Nothing in the base, the tables, the simulation core, the analysis or the front ends' common
# ground includes a Qt header. Neither the companion tool nor the core test loads any Qt or
# FFmpeg library, the companion's drawing program loads Qt Gui but no Qt Widgets and nothing of
# FFmpeg or its codecs, and its video program loads FFmpeg. Built with its own C++ runtime
# (STATIC_RUNTIME=1 in the environment), the companion tool loads nothing but the C library.
set -euo pipefail
src=$1 cli=$2 draw=$3 video=$4 core=$5
status=0
# What each folder may include, bottom to top: the core (base, kinematics, sim), the toolkit
# and the track picture (platform, display), the analysis and its figures, the front ends'
# common ground (frontend), and the front ends side by side.
declare -A may=(
  [base]="base"
  [kinematics]="base kinematics"
  [sim]="base kinematics sim"
  [platform]="base platform"
  [display]="base kinematics sim platform display"
  [analysis]="base kinematics sim analysis"
  [figures]="base kinematics sim platform display analysis figures"
  [frontend]="base kinematics sim analysis frontend"
  [app]="base kinematics sim platform display app"
  [cli]="base kinematics sim analysis figures frontend cli"
  [explorer]="base kinematics sim display analysis figures frontend explorer"
  [python]="base kinematics sim analysis frontend python"
)
for folder in "$src"/*/; do
  name=$(basename "$folder")
  if [ -z "${may[$name]+set}" ]; then
    echo "layering: src/$name has no place among the layers (tests/layering_check.sh)" >&2
    status=1
    continue
  fi
  # Every "FOLDER/..." include of the folder's files whose FOLDER it may not include.
  allowed=" ${may[$name]} "
  while IFS= read -r hit; do
    target=$(sed -E 's/.*#include[[:space:]]*"([A-Za-z0-9_]+)\/.*/\1/' <<<"${hit#*:*:}")
    if [[ "$allowed" != *" $target "* ]]; then
      echo "$hit" >&2
      echo "layering: the line above reaches from src/$name into src/$target" >&2
      status=1
    fi
  done < <(grep -rnE '#include[[:space:]]*"[A-Za-z0-9_]+/' "$folder" || true)
done
qt='#include[[:space:]]*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/)'
if grep -rnE "$qt" "$src/base" "$src/kinematics" "$src/sim" "$src/analysis" "$src/frontend" "$src/python"; then
  echo "layering: the lines above include Qt where no Qt may be" >&2
  status=1
fi
# The libraries each program loads, read whole (grep -q on a pipe could cut ldd short): a
# program must load those the pattern names, or must load none of them (printed if it does).
must_load() {  # program libraries pattern
  grep -qE "$3" <<<"$2" || { echo "layering: $1 does not load $3" >&2; status=1; }
}
must_not_load() {  # program libraries pattern
  if grep -E "$3" <<<"$2"; then echo "layering: $1 loads the libraries above" >&2; status=1; fi
}
cli_libraries=$(ldd "$cli") draw_libraries=$(ldd "$draw") video_libraries=$(ldd "$video")
core_libraries=$(ldd "$core")
must_not_load traincmp-cli "$cli_libraries" 'libQt|libav|libsw'
if [ "${STATIC_RUNTIME:-0}" = 1 ]; then
  must_not_load traincmp-cli "$cli_libraries" 'libstdc\+\+|libgcc_s|libtomlplusplus'
fi
must_load traincmp-cli-draw "$draw_libraries" 'libQt6Gui'
# Only videos need FFmpeg and its codecs.
must_not_load traincmp-cli-draw "$draw_libraries" 'libQt6Widgets|libav|libsw|libx264|libvpx|libjxl'
must_load traincmp-cli-video "$video_libraries" 'libavcodec'
must_not_load traincmp-cli-video "$video_libraries" 'libQt6Widgets'
must_not_load test_core "$core_libraries" 'libQt'
exit $status
