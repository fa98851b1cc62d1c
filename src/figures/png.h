#pragma once
// PNG files of our pictures, through Qt's PNG writer (built into Qt Gui: no image plugin is
// looked for) at a compression chosen for speed. Our pictures are flat colours and one-pixel
// lines, which zlib's faster levels compress almost as well as its default; the measurements
// behind the choice are in bench/README.md (bench_png). The pixels and the resolution are the
// image's own.
#include <string>

class QImage;

// Qt's PNG "quality" (0 to 100: 0 the smallest file, 100 the fastest, -1 libpng's default).
constexpr int PngQuality = 60;

// The file's bytes; empty for a null image or when the writer fails.
std::string PngOf(const QImage& image, int quality = PngQuality);
