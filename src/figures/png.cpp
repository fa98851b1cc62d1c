#include "figures/png.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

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
