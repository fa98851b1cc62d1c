#include "explorer/picture_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "display/picture.h"
#include "sim/units.h"

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
  setFixedSize(PictureWidth, PictureHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName("picture");
}

void TPictureView::Show(const QImage& picture, std::optional<QPoint> ring) {
  Picture_ = picture;
  Ring_ = ring;
  repaint();
}

void TPictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), Picture_);
  if (Ring_) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(*Ring_, DotRadius + 4, DotRadius + 4);
  }
}

void TPictureView::mousePressEvent(QMouseEvent* event) { emit Clicked(event->position().toPoint()); }
