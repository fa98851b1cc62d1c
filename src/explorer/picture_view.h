#pragma once
// The explorer's track picture with the selected vehicle ringed over it, at a whole zoom of the
// screen's own pixels: at 100 % each pixel of the picture is one pixel of the screen, whatever
// the scale factor of the desktop.
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <optional>
#include <vector>

class TPictureView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int MaxZoom = 4;

  explicit TPictureView(QWidget* parent);
  void Show(const QImage& picture, std::optional<QPoint> ring);
  // Rings over the picture where vehicles are in conflict (`rear`) and at the vehicles ahead of
  // them (`ahead`), in the picture's pixels; shown with the next Show.
  void SetMarks(std::vector<QPoint> rear, std::vector<QPoint> ahead);
  // Screen pixels per pixel of the picture, 1 to MaxZoom.
  void SetZoom(int zoom);
  int Zoom() const { return Zoom_; }
  // The zoom at which the picture is as large as a 1:1 picture on a desktop without scaling.
  int NaturalZoom() const;
  // The picture's pixel under a point of the widget.
  QPoint PicturePoint(QPointF at) const;
 signals:
  void Clicked(QPoint at);  // in the picture's pixels
  void Hovered(QPoint at, QPoint global);  // the pointer over the picture: its pixel, and on the screen

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Resize();
  QImage Picture_;
  std::optional<QPoint> Ring_;
  std::vector<QPoint> Rear_, Ahead_;
  int Zoom_ = 1;
};
