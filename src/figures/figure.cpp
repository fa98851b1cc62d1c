#include "figures/figure.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSvgGenerator>

#include "figures/png.h"

namespace {
// A picture of `size` on memory of its own, asked for in huge pages where the kernel grants
// them on request: the space-time diagram's 10 MB would otherwise take some 2,500 page faults,
// a fifth of its drawing's processor time. Freed with the last copy of the image.
QImage NewImage(QSize size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const size_t stride = static_cast<size_t>(std::max(0, size.width())) * 4;
  const size_t length = stride * static_cast<size_t>(std::max(0, size.height()));
  constexpr size_t Huge = size_t{2} << 20;
  if (length >= Huge) {
    const size_t mapped = (length + Huge - 1) / Huge * Huge;
    void* memory = mmap(nullptr, mapped + Huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
      // Aligned to a huge page, the rest given back.
      char* const start = static_cast<char*>(memory);
      char* const aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + Huge - 1) / Huge * Huge);
      if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
      const size_t tail = static_cast<size_t>(start + mapped + Huge - (aligned + mapped));
      if (tail > 0) munmap(aligned + mapped, tail);
      madvise(aligned, mapped, MADV_HUGEPAGE);
      struct TMapping {
        void* Start;
        size_t Length;
      };
      auto* mapping = new TMapping{aligned, mapped};
      QImage image(reinterpret_cast<uchar*>(aligned), size.width(), size.height(), static_cast<qsizetype>(stride),
                   QImage::Format_RGB32,
                   [](void* info) {
                     auto* m = static_cast<TMapping*>(info);
                     munmap(m->Start, m->Length);
                     delete m;
                   },
                   mapping);
      if (!image.isNull()) return image;
      munmap(aligned, mapped);
      delete mapping;
    }
  }
#endif
  return QImage(size, QImage::Format_RGB32);
}
}  // namespace

QImage RenderImage(QSize size, const TDraw& draw) {
  QImage image = NewImage(size);
  image.fill(Qt::white);
  QPainter painter(&image);
  draw(painter);
  painter.end();
  return image;
}

QByteArray RenderFigure(TFigureFormat format, QSize size, const QString& title, const TDraw& draw,
                        const TPngEncoding& png) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  switch (format) {
    case TFigureFormat::Png: {
      const std::string file = PngOf(RenderImage(size, draw), png);
      if (file.empty()) return {};
      return QByteArray(file.data(), static_cast<qsizetype>(file.size()));
    }
    case TFigureFormat::Svg: {
      QSvgGenerator svg;
      svg.setOutputDevice(&buffer);
      svg.setSize(size);
      svg.setViewBox(QRect(QPoint(0, 0), size));
      svg.setResolution(96);
      svg.setTitle(title);
      QPainter painter(&svg);
      if (!painter.isActive()) return {};
      draw(painter);
      painter.end();
      break;
    }
    case TFigureFormat::Pdf: {
      QPdfWriter pdf(&buffer);
      pdf.setResolution(96);
      pdf.setPageSize(QPageSize(QSizeF(size.width() * 0.75, size.height() * 0.75), QPageSize::Point,
                                QString(), QPageSize::ExactMatch));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      pdf.setTitle(title);
      pdf.setCreator("traincmp-cli");
      QPainter painter(&pdf);
      if (!painter.isActive()) return {};
      draw(painter);
      painter.end();
      break;
    }
  }
  return bytes;
}

std::optional<QLineF> LineWithin(const QLineF& line, const QRectF& frame) {
  // Both ends inside (most of a figure's segments): the clipping below would keep the whole
  // line, since every quotient it forms of an inside end is at or beyond the range's ends
  // (subtraction and division round monotonically), so it is passed as it is.
  const double left = frame.left(), right = frame.right(), top = frame.top(), bottom = frame.bottom();
  if (line.x1() >= left && line.x1() <= right && line.x2() >= left && line.x2() <= right && line.y1() >= top &&
      line.y1() <= bottom && line.y2() >= top && line.y2() <= bottom)
    return line;
  // Liang and Barsky: the part of the line's parameter range [0, 1] inside each edge.
  const double p[4] = {-line.dx(), line.dx(), -line.dy(), line.dy()};
  const double q[4] = {line.x1() - frame.left(), frame.right() - line.x1(), line.y1() - frame.top(),
                       frame.bottom() - line.y1()};
  double from = 0, to = 1;
  for (int edge = 0; edge < 4; ++edge) {
    if (p[edge] == 0) {
      if (q[edge] < 0) return std::nullopt;  // parallel to the edge and outside it
      continue;
    }
    const double t = q[edge] / p[edge];
    if (p[edge] < 0)
      from = std::max(from, t);
    else
      to = std::min(to, t);
    if (from > to) return std::nullopt;
  }
  if (from == to && !line.isNull()) return std::nullopt;  // it only touches the frame
  return QLineF(from == 0 ? line.p1() : line.pointAt(from), to == 1 ? line.p2() : line.pointAt(to));
}

QRectF InsideFrame(const QRect& area) {
  return QRectF(area.left(), area.top(), area.width() - 1, area.height() - 1);
}

void DrawShapeWithin(QPainter& painter, const QPainterPath& shape, const QRectF& frame) {
  const double pen = painter.pen().style() == Qt::NoPen ? 0.0 : painter.pen().widthF() / 2;
  if (frame.contains(shape.boundingRect().adjusted(-pen, -pen, pen, pen))) {
    painter.drawPath(shape);
    return;
  }
  QPainterPath box;
  box.addRect(frame);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.drawPath(shape.intersected(box));
  painter.restore();
  // The outline without the cut: each edge of the shape as far as it is inside.
  painter.save();
  painter.setBrush(Qt::NoBrush);
  for (const QPolygonF& polygon : shape.toSubpathPolygons())
    for (qsizetype i = 1; i < polygon.size(); ++i)
      if (const std::optional<QLineF> edge = LineWithin(QLineF(polygon[i - 1], polygon[i]), frame)) painter.drawLine(*edge);
  painter.restore();
}
