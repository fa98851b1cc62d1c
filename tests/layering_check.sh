#!/usr/bin/env bash
# The layers hold: nothing in the base, the tables or the simulation core includes a Qt
# header or a file of a layer above it; the companion's analysis includes no Qt header and
# nothing of the display, the figures or a front end; its figures nothing of a front end;
# neither the companion tool nor the core test loads any Qt or FFmpeg library, the
# companion's drawing program loads Qt Gui but no Qt Widgets and nothing of FFmpeg or its
# codecs, and its video program loads FFmpeg.
set -euo pipefail
src=$1 cli=$2 draw=$3 video=$4 core=$5
status=0
if grep -rnE '#include[[:space:]]*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/)|#include[[:space:]]*"(platform|display|app|cli)/' \
     "$src/base" "$src/kinematics" "$src/sim"; then
  echo "layering: the lines above reach above the core" >&2
  status=1
fi
qt='#include[[:space:]]*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/)'
if grep -rnE "$qt|#include[[:space:]]*\"(platform|display|app|figures|cli)/" "$src/analysis"; then
  echo "layering: the lines above reach out of the analysis" >&2
  status=1
fi
if grep -rnE '#include[[:space:]]*"(app|cli)/' "$src/figures"; then
  echo "layering: the lines above reach from the figures into a front end" >&2
  status=1
fi
# The libraries each program loads, read whole (grep -q on a pipe could cut ldd short).
cli_libraries=$(ldd "$cli") draw_libraries=$(ldd "$draw") video_libraries=$(ldd "$video")
core_libraries=$(ldd "$core")
if grep -E 'libQt|libav|libsw' <<<"$cli_libraries"; then
  echo "layering: traincmp-cli loads the libraries above" >&2
  status=1
fi
if ! grep -q 'libQt6Gui' <<<"$draw_libraries" || grep -q 'libQt6Widgets' <<<"$draw_libraries"; then
  echo "layering: traincmp-cli-draw does not load Qt Gui, or loads Qt Widgets" >&2
  status=1
fi
if grep -E 'libav|libsw|libx264|libvpx|libjxl' <<<"$draw_libraries"; then
  echo "layering: traincmp-cli-draw loads the libraries above, which only videos need" >&2
  status=1
fi
if ! grep -q 'libavcodec' <<<"$video_libraries" || grep -q 'libQt6Widgets' <<<"$video_libraries"; then
  echo "layering: traincmp-cli-video does not load FFmpeg, or loads Qt Widgets" >&2
  status=1
fi
if grep -q 'libQt' <<<"$core_libraries"; then
  echo "layering: test_core loads Qt" >&2
  status=1
fi
exit $status
