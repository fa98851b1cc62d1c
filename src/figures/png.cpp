#include "figures/png.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QImage>

#include <zlib.h>

namespace {

void PutBigEndian(std::string& out, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                         static_cast<char>(value)};
  out.append(bytes, 4);
}

// A chunk: its length, its type, its data and the CRC of type and data.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.append(type, 4);
  out += data;
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
  PutBigEndian(out, static_cast<uint32_t>(crc));
}

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Row `row` (RGB bytes, `prior` those of the row above, zeros above the first) filtered
// with filter type `type` (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth) into `out`, the type
// byte first. One loop per type, which the compiler vectorises where it can.
void Filter(int type, const uint8_t* row, const uint8_t* prior, size_t size, uint8_t* out) {
  *out++ = static_cast<uint8_t>(type);
  const size_t first = std::min<size_t>(3, size);
  switch (type) {
    case 0: std::copy(row, row + size, out); break;
    case 1:
      std::copy(row, row + first, out);
      for (size_t i = 3; i < size; ++i) out[i] = static_cast<uint8_t>(row[i] - row[i - 3]);
      break;
    case 2:
      for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(row[i] - prior[i]);
      break;
    case 3:
      for (size_t i = 0; i < first; ++i) out[i] = static_cast<uint8_t>(row[i] - prior[i] / 2);
      for (size_t i = 3; i < size; ++i) out[i] = static_cast<uint8_t>(row[i] - (row[i - 3] + prior[i]) / 2);
      break;
    default:
      for (size_t i = 0; i < first; ++i) out[i] = static_cast<uint8_t>(row[i] - prior[i]);
      for (size_t i = 3; i < size; ++i) out[i] = static_cast<uint8_t>(row[i] - Paeth(row[i - 3], prior[i], prior[i - 3]));
      break;
  }
}

// The sum of the filtered bytes taken as signed, libpng's measure for choosing a filter.
uint64_t Cost(const uint8_t* filtered, size_t size) {
  uint64_t sum = 0;
  for (size_t i = 1; i <= size; ++i) sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(filtered[i])));
  return sum;
}

// Row `row` filtered as `filter` says into `out`.
void FilterRow(TPngFilter filter, const uint8_t* row, const uint8_t* prior, size_t size, uint8_t* out,
               std::vector<uint8_t>& trial) {
  switch (filter) {
    case TPngFilter::None: return Filter(0, row, prior, size, out);
    case TPngFilter::Sub: return Filter(1, row, prior, size, out);
    case TPngFilter::Up: return Filter(2, row, prior, size, out);
    case TPngFilter::Adaptive: break;
  }
  Filter(0, row, prior, size, out);
  uint64_t best = Cost(out, size);
  for (int type = 1; type <= 4; ++type) {
    Filter(type, row, prior, size, trial.data());
    const uint64_t cost = Cost(trial.data(), size);
    if (cost < best) {
      best = cost;
      std::copy(trial.begin(), trial.end(), out);
    }
  }
}

// Compresses what `z` is given into `out`, a block at a time, as far as it can
// (`flush` Z_FINISH: to the end of the stream); false on an error of zlib's.
bool Deflate(z_stream& z, int flush, std::string& out) {
  char block[1 << 16];
  do {
    z.next_out = reinterpret_cast<Bytef*>(block);
    z.avail_out = sizeof block;
    const int status = deflate(&z, flush);
    if (status == Z_STREAM_ERROR || (status == Z_BUF_ERROR && flush == Z_FINISH)) return false;
    out.append(block, sizeof block - z.avail_out);
    if (status == Z_STREAM_END) return true;
  } while (z.avail_out == 0 || (flush == Z_FINISH));
  return true;
}

}  // namespace

std::string PngOf(const QImage& image, const TPngSettings& settings) {
  if (image.isNull()) return {};
  const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
  const int width = rgb.width(), height = rgb.height();
  const size_t rowBytes = static_cast<size_t>(width) * 3;

  z_stream z{};
  if (deflateInit2(&z, settings.Level, Z_DEFLATED, 15, 8, settings.Strategy) != Z_OK) return {};
  // Row by row: its pixels as RGB bytes, filtered (its filter type in front), compressed.
  std::vector<uint8_t> row(rowBytes), prior(rowBytes, 0), filtered(rowBytes + 1), trial(rowBytes + 1);
  std::string compressed;
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    const QRgb* pixels = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<uint8_t>(qRed(pixels[x]));
      row[3 * x + 1] = static_cast<uint8_t>(qGreen(pixels[x]));
      row[3 * x + 2] = static_cast<uint8_t>(qBlue(pixels[x]));
    }
    FilterRow(settings.Filter, row.data(), prior.data(), rowBytes, filtered.data(), trial);
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    ok = Deflate(z, y + 1 == height ? Z_FINISH : Z_NO_FLUSH, compressed);
    row.swap(prior);
  }
  deflateEnd(&z);
  if (!ok) return {};

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBigEndian(header, static_cast<uint32_t>(width));
  PutBigEndian(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, filtered per row, not interlaced
  PutChunk(png, "IHDR", header);
  if (rgb.dotsPerMeterX() > 0 && rgb.dotsPerMeterY() > 0) {
    std::string resolution;
    PutBigEndian(resolution, static_cast<uint32_t>(rgb.dotsPerMeterX()));
    PutBigEndian(resolution, static_cast<uint32_t>(rgb.dotsPerMeterY()));
    resolution += '\x01';  // per metre
    PutChunk(png, "pHYs", resolution);
  }
  PutChunk(png, "IDAT", compressed);
  PutChunk(png, "IEND", {});
  return png;
}
