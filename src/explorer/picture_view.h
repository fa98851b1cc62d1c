#pragma once
// The explorer's track picture at its own size, 1:1, with the selected vehicle ringed over it.
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <optional>

// The picture at its own size, 1:1, with the selected vehicle ringed over it.
class TPictureView : public QWidget {
  Q_OBJECT
 public:
  explicit TPictureView(QWidget* parent);
  void Show(const QImage& picture, std::optional<QPoint> ring);
 signals:
  void Clicked(QPoint at);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QImage Picture_;
  std::optional<QPoint> Ring_;
};
