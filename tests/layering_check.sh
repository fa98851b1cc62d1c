#!/usr/bin/env bash
# The layers hold: nothing in the base, the tables or the simulation core includes a Qt
# header or a file of a layer above it; the companion's analysis includes no Qt header and
# nothing of the display, the figures or a front end; its figures nothing of a front end;
# neither the companion tool nor the core test loads any Qt or FFmpeg library, the
# companion's drawing program loads Qt Gui but no Qt Widgets and nothing of FFmpeg or its
# codecs, and its video program loads FFmpeg. Built with its own C++ runtime
# (STATIC_RUNTIME=1 in the environment), the companion tool loads nothing but the C library.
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
if grep -rnE '#include[[:space:]]*"(app|platform)/' "$src/explorer"; then
  echo "layering: the lines above reach from the explorer into the window or its toolkit" >&2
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
