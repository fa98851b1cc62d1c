#include "explorer/tick_slider.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

TTickSlider::TTickSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setSingleStep(1);
  setPageStep(100);
}

int TTickSlider::ValueAt(QPoint at) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  // The handle's middle under the point: the groove less the handle's width is the range.
  const int span = groove.width() - handle.width();
  const int x = at.x() - groove.left() - handle.width() / 2;
  return QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, option.upsideDown);
}

void TTickSlider::wheelEvent(QWheelEvent* event) {
  // A notch is 120 eighths of a degree; finer wheels add up to one.
  const QPoint delta = event->angleDelta();
  Wheel_ += delta.y() != 0 ? delta.y() : delta.x();
  const int notches = Wheel_ / 120;
  Wheel_ -= notches * 120;
  if (notches != 0) setValue(value() + (invertedControls() ? -notches : notches));
  event->accept();
}

void TTickSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // Off the handle: the handle comes to the point first, so the press then drags it.
    if (!handle.contains(event->position().toPoint())) setValue(ValueAt(event->position().toPoint()));
  }
  QSlider::mousePressEvent(event);
}
