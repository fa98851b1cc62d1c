#pragma once
// PNG files of our pictures. Our pictures are opaque, flat colours and one-pixel lines: they
// are written through libpng with no row filter (any filter only adds to such rows) and a fast
// zlib level, which is both faster and smaller than letting libpng try every filter on every
// row as Qt's writer does (the measurements behind the choice are in bench/README.md,
// bench_png). The pixels and the resolution are the
// image's own. Qt's writer, which picks filters row by row, stays for images with
// transparency.
#include <string>

class QImage;

// libpng's settings for one file: the row filters it may choose from (PNG_FILTER_* bits; one
// bit, one fixed filter), zlib's level (0 to 9) and strategy (Z_DEFAULT_STRATEGY, Z_FILTERED,
// Z_RLE...).
struct TPngEncoding {
  int Filters;
  int Level;
  int Strategy;
};

// The encodings of our pictures, all without a filter and with zlib's default strategy: the
// figures at zlib level 3; the track picture, whose few dots and lines level 3 leaves a little
// larger than Qt's writer did, at level 4; the space-time diagram, ten megabytes of pixels
// that even level 1 makes smaller than Qt's writer did, at level 1.
extern const TPngEncoding PngEncoding;
extern const TPngEncoding TrackPngEncoding;
extern const TPngEncoding DiagramPngEncoding;

// The file's bytes; empty for a null image or when the writer fails.
std::string PngOf(const QImage& image, const TPngEncoding& encoding = PngEncoding);

// Through Qt's PNG writer at one of its "qualities" (0 to 100: 0 the smallest file, 100 the
// fastest, -1 libpng's default), for images with transparency and for comparisons.
constexpr int PngQuality = 60;
std::string PngOf(const QImage& image, int quality);
