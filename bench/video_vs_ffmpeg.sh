#!/bin/sh
# A whole-run video of traincmp-cli against the ffmpeg program encoding the very same frames
# with the same settings.
#
#   bench/video_vs_ffmpeg.sh CLI [ROUNDS [RUN OPTIONS...]]
#
# CLI is a built traincmp-cli (traincmp-cli-video beside it); ROUNDS defaults to 3; the run
# options default to "--length 10 --seed 1". First the program makes the video once with
# TRAINCMP_VIDEO_RAW_FRAMES set, which makes its encoder also write every frame it takes,
# raw (yuv420p, or yuv444p with --yuv444), to a file. Then, ROUNDS times, interleaved:
#   (a) traincmp-cli run ... --video ours.mp4        (simulation, drawing, conversion, encoding)
#   (b) ffmpeg -f rawvideo ... -i frames.raw ... ffmpeg.mp4   (reading the frames, encoding)
# each under /usr/bin/time: wall and processor (user + system) seconds, then the medians and
# ours / ffmpeg. Before the rounds it checks that the two H.264 streams are the same bytes,
# which holds only when ffmpeg's encoder got the same frames and settings as ours. With OLD
# set to another traincmp-cli (an older build), each round times its video too, as (c).
# Needs ffmpeg, ffprobe and about 7 GB free in TMPDIR (the raw frames of a whole run).
set -eu
CLI=$1
ROUNDS=${2:-3}
[ $# -ge 2 ] && shift 2 || shift $#
[ $# -gt 0 ] || set -- --length 10 --seed 1
case " $* " in *" --yuv444 "*) PIXFMT=yuv444p ;; *) PIXFMT=yuv420p ;; esac

DIR=$(mktemp -d "${TMPDIR:-/tmp}/video_vs_ffmpeg.XXXXXX")
trap 'rm -rf "$DIR"' EXIT INT TERM
TIME="%e %U %S"

TRAINCMP_VIDEO_RAW_FRAMES="$DIR/frames.raw" "$CLI" run "$@" --video "$DIR/ours.mp4" >/dev/null
SIZE=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$DIR/ours.mp4")
FPS=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$DIR/ours.mp4")
# The settings of figures/video.cpp: x264 superfast at CRF 20, a key frame every 2 s, the
# encoder's own thread count, BT.601 studio range said in the stream, the index first.
FPS_WHOLE=${FPS%/1}
FFMPEG="ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt $PIXFMT -s $SIZE -r $FPS -i $DIR/frames.raw
  -c:v libx264 -preset superfast -crf 20 -g $((2 * FPS_WHOLE)) -pix_fmt $PIXFMT -threads 0
  -color_range tv -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m
  -movflags +faststart -fflags +bitexact $DIR/ffmpeg.mp4"

echo "frames: $(($(stat -c %s "$DIR/frames.raw") / 1024 / 1024)) MiB raw, $SIZE $PIXFMT at $FPS"
$FFMPEG
stream() { ffmpeg -nostdin -loglevel error -i "$1" -map 0:v -c copy -f h264 - | md5sum | cut -c1-32; }
if [ "$(stream "$DIR/ours.mp4")" = "$(stream "$DIR/ffmpeg.mp4")" ]; then
  echo "H.264 streams: the same bytes"
else
  echo "H.264 streams differ: the comparison does not hold" >&2
  exit 1
fi

round=1
while [ "$round" -le "$ROUNDS" ]; do
  echo "round $round, load $(cut -d' ' -f1-3 /proc/loadavg)"
  /usr/bin/time -f "$TIME" -o "$DIR/time.ours.$round" "$CLI" run "$@" --video "$DIR/ours.mp4" >/dev/null
  /usr/bin/time -f "$TIME" -o "$DIR/time.ffmpeg.$round" $FFMPEG
  [ -z "${OLD:-}" ] || /usr/bin/time -f "$TIME" -o "$DIR/time.old.$round" "$OLD" run "$@" --video "$DIR/old.mp4" >/dev/null
  for who in ours ffmpeg ${OLD:+old}; do
    awk -v who="$who" '{ printf "  %-6s wall %6.2f s  processor %6.2f s\n", who, $1, $2 + $3 }' "$DIR/time.$who.$round"
  done
  paste "$DIR/time.ours.$round" "$DIR/time.ffmpeg.$round" |
    awk '{ printf "  ours/ffmpeg wall %.3f  processor %.3f\n", $1 / $4, ($2 + $3) / ($5 + $6) }'
  round=$((round + 1))
done

if [ -n "${OLD:-}" ]; then
  cmp -s "$DIR/ours.mp4" "$DIR/old.mp4" && echo "ours and old: the same bytes" || echo "ours and old: the files differ"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for what in wall processor; do
  column=$([ $what = wall ] && echo '$1' || echo '$2 + $3')
  ours=$(cat "$DIR"/time.ours.* | awk "{ print $column }" | median)
  theirs=$(cat "$DIR"/time.ffmpeg.* | awk "{ print $column }" | median)
  awk -v w="$what" -v a="$ours" -v b="$theirs" \
    'BEGIN { printf "median %-9s ours %6.2f s  ffmpeg %6.2f s  ours/ffmpeg %.3f\n", w, a, b, a / b }'
  if [ -n "${OLD:-}" ]; then
    old=$(cat "$DIR"/time.old.* | awk "{ print $column }" | median)
    awk -v w="$what" -v a="$old" -v b="$theirs" -v n="$ours" \
      'BEGIN { printf "median %-9s old  %6.2f s  old/ffmpeg %.3f  ours/old %.3f\n", w, a, a / b, n / a }'
  fi
done
