#include "cli/figure.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

QImage RenderImage(QSize size, const TDraw& draw) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  draw(painter);
  painter.end();
  return image;
}

QByteArray RenderFigure(TFigureFormat format, QSize size, const QString& title, const TDraw& draw) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  switch (format) {
    case TFigureFormat::Png:
      if (!RenderImage(size, draw).save(&buffer, "PNG")) return {};
      break;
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
