#pragma once
// PNG files of our pictures, written here with zlib rather than through Qt's image writer:
// the settings below take a fraction of the time of libpng's defaults for files about as
// small (bench/README.md), and no image plugin is looked for. The pixels are those of the
// image exactly: 8-bit RGB, no alpha, with the image's resolution.
#include <string>

class QImage;

// How each row is filtered before compression.
enum class TPngFilter {
  None,      // the bytes as they are
  Sub,       // each byte less the one a pixel to the left
  Up,        // each byte less the one above
  Adaptive,  // per row the one of None, Sub, Up, Average and Paeth with the least sum of
             // absolute values, as libpng does by default
};

// Our pictures are flat colours and one-pixel lines: unfiltered rows, whose repeats zlib
// finds as they are, compress better and faster than filtered ones (bench_png).
struct TPngSettings {
  int Level = 4;     // zlib's compression level, 0 to 9
  int Strategy = 0;  // zlib's strategy: Z_DEFAULT_STRATEGY
  TPngFilter Filter = TPngFilter::None;
};

// The file's bytes; empty for a null image or when zlib fails.
std::string PngOf(const QImage& image, const TPngSettings& settings = {});
