#include "figures/png.h"

#include <png.h>
#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <vector>

namespace {

void Append(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void Flush(png_structp) {}

// The whole file through libpng, rows of 8-bit RGB as Qt's writer writes an opaque image,
// with its resolution; false where libpng fails (its errors come back here by longjmp, so
// nothing with a destructor lives between the setjmp and the writing).
bool WriteRgb(const QImage& image, const TPngEncoding& encoding, std::string& out, std::vector<png_byte>& row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(image.dotsPerMeterX()),
                 static_cast<png_uint_32>(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, encoding.Filters);
  png_set_compression_level(png, encoding.Level);
  png_set_compression_strategy(png, encoding.Strategy);
  png_write_info(png, info);
  const int width = image.width();
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    png_byte* to = row.data();
    for (int x = 0; x < width; ++x) {
      *to++ = static_cast<png_byte>(qRed(pixels[x]));
      *to++ = static_cast<png_byte>(qGreen(pixels[x]));
      *to++ = static_cast<png_byte>(qBlue(pixels[x]));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string PngOf(const QImage& image, int quality) {
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  QImageWriter writer(&buffer, "png");
  writer.setQuality(quality);
  if (!writer.write(image)) return {};
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::string PngOf(const QImage& image, const TPngEncoding& encoding) {
  if (image.isNull()) return {};
  // Images with transparency (none of ours) go through Qt's writer, which keeps it.
  if (image.hasAlphaChannel()) return PngOf(image, PngQuality);
  const QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                         ? image
                         : image.convertToFormat(QImage::Format_RGB32);
  std::string out;
  // Our pictures compress to a tenth or less of their pixels: room for that from the start.
  out.reserve(static_cast<size_t>(rgb.width()) * static_cast<size_t>(rgb.height()) * 3 / 8 + 4096);
  std::vector<png_byte> row(static_cast<size_t>(rgb.width()) * 3);
  if (!WriteRgb(rgb, encoding, out, row)) return {};
  return out;
}

const TPngEncoding PngEncoding{PNG_FILTER_NONE, 3, Z_DEFAULT_STRATEGY};
const TPngEncoding DiagramPngEncoding{PNG_FILTER_NONE, 1, Z_DEFAULT_STRATEGY};
const TPngEncoding TrackPngEncoding{PNG_FILTER_NONE, 4, Z_DEFAULT_STRATEGY};
