#pragma once
// The explorer's time-distance diagram scaled into its place, with a cursor at the tick shown.
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>

#include "analysis/spacetime.h"

// The time-distance diagram scaled into its place, with a cursor at the tick shown.
class TDiagramView : public QWidget {
  Q_OBJECT
 public:
  explicit TDiagramView(QWidget* parent);
  void SetDiagram(const TSpaceTimeData& data);
  void SetCursor(int32_t tick, std::optional<std::pair<int32_t, float>> mark);  // mark: lane index, metres
  // The tick at a point of the widget, when it falls in a panel.
  std::optional<int32_t> TickAt(QPoint at) const;
 signals:
  void Clicked(int32_t tick);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QRectF Target() const;  // where the scaled figure lies in the widget
  TSpaceTimeData Data_;
  QImage Figure_;
  int32_t Tick_ = 0;
  std::optional<std::pair<int32_t, float>> Mark_;
};
