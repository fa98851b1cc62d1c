#include "explorer/picture_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "display/picture.h"
#include "sim/units.h"

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName("picture");
  setMouseTracking(true);  // for the dots' tooltips
  Resize();
}

int TPictureView::NaturalZoom() const {
  return std::clamp(static_cast<int>(std::lround(devicePixelRatioF())), 1, MaxZoom);
}

void TPictureView::SetZoom(int zoom) {
  Zoom_ = std::clamp(zoom, 1, MaxZoom);
  Resize();
  update();
}

void TPictureView::Resize() {
  // Logical pixels that hold the picture's screen pixels (the last one partly where the scale
  // factor does not divide them).
  const double ratio = devicePixelRatioF();
  const QSize size(static_cast<int>(std::ceil(PictureWidth * Zoom_ / ratio)), static_cast<int>(std::ceil(PictureHeight * Zoom_ / ratio)));
  if (size != this->size() || minimumSize() != size) setFixedSize(size);
}

void TPictureView::showEvent(QShowEvent* event) {
  Resize();  // on the screen it is shown on
  QWidget::showEvent(event);
}

QPoint TPictureView::PicturePoint(QPointF at) const {
  const double scale = devicePixelRatioF() / Zoom_;
  return QPoint(static_cast<int>(std::floor(at.x() * scale)), static_cast<int>(std::floor(at.y() * scale)));
}

void TPictureView::Show(const QImage& picture, std::optional<QPoint> ring) {
  Picture_ = picture;
  Ring_ = ring;
  repaint();
}

void TPictureView::SetMarks(std::vector<QPoint> rear, std::vector<QPoint> ahead) {
  Rear_ = std::move(rear);
  Ahead_ = std::move(ahead);
}

void TPictureView::paintEvent(QPaintEvent*) {
  Resize();  // the window may have moved to a screen of another scale
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  // At a zoom, each picture pixel a whole square of screen pixels, none smoothed.
  if (Zoom_ == 1 && devicePixelRatioF() == 1.0)
    painter.drawImage(QPoint(0, 0), Picture_);
  else
    painter.drawImage(QRectF(0, 0, PictureWidth * Zoom_ / devicePixelRatioF(), PictureHeight * Zoom_ / devicePixelRatioF()), Picture_);
  if (Ring_ && Zoom_ == 1 && devicePixelRatioF() == 1.0) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(*Ring_, DotRadius + 4, DotRadius + 4);
  } else if (Ring_) {
    const double scale = Zoom_ / devicePixelRatioF();
    painter.setRenderHint(QPainter::Antialiasing, Zoom_ > 1);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF((Ring_->x() + 0.5) * scale - 0.5, (Ring_->y() + 0.5) * scale - 0.5), (DotRadius + 4) * scale, (DotRadius + 4) * scale);
  }
  // The conflicts' rings, two pixels out from the dots, inside the selection's.
  const double scale = Zoom_ / devicePixelRatioF();
  painter.setRenderHint(QPainter::Antialiasing, scale != 1.0);
  painter.setBrush(Qt::NoBrush);
  for (const auto& [points, colour] : {std::pair(&Ahead_, QColor(255, 140, 0)), std::pair(&Rear_, QColor(220, 0, 0))}) {
    painter.setPen(QPen(colour, 2 * scale));
    for (const QPoint& p : *points)
      painter.drawEllipse(QPointF((p.x() + 0.5) * scale - 0.5, (p.y() + 0.5) * scale - 0.5), (DotRadius + 2) * scale,
                          (DotRadius + 2) * scale);
  }
}

void TPictureView::mousePressEvent(QMouseEvent* event) { emit Clicked(PicturePoint(event->position())); }

void TPictureView::mouseMoveEvent(QMouseEvent* event) {
  emit Hovered(PicturePoint(event->position()), event->globalPosition().toPoint());
}
