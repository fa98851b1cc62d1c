#pragma once
// The explorer's time slider: one tick a notch of the wheel, and a click puts the handle where
// it is clicked (a press on the groove, not a page step towards it), then drags on from there.
#include <QSlider>

class TTickSlider : public QSlider {
  Q_OBJECT
 public:
  explicit TTickSlider(QWidget* parent);
  // The value at a point of the slider, as its style places the handle.
  int ValueAt(QPoint at) const;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int Wheel_ = 0;  // eighths of a degree not yet made into a notch
};
