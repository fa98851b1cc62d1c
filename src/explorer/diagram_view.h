#pragma once
// The explorer's time-distance diagram, drawn by the companion's diagram code at the widget's
// own size: one panel per lane side by side, with the figure's fonts, zoomed and panned in time
// and distance, the tick shown as a cursor, the selected vehicle's line picked out, and a
// second run (a baseline) faded underneath where one is given.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>

#include "analysis/spacetime.h"

class QToolButton;

class TDiagramView : public QWidget {
  Q_OBJECT
 public:
  explicit TDiagramView(QWidget* parent);
  // A new run's diagram; the zoom stays, within the new run's time and distance.
  void SetDiagram(const TSpaceTimeData& data);
  // A run drawn faded under the diagram's own, or none.
  void SetBaseline(std::optional<TSpaceTimeData> baseline);
  void SetCursor(int32_t tick, std::optional<std::pair<int32_t, float>> mark);  // mark: lane index, metres
  // The vehicle whose line is picked out: lane index and vehicle number, or none.
  void SetVehicle(std::optional<std::pair<int32_t, int32_t>> vehicle);

  // The tick at a point of the widget, when it falls in a panel.
  std::optional<int32_t> TickAt(QPoint at) const;
  // Where a lane's panel lies in the widget, and the time (s) and distance (m) it shows.
  QRect Panel(int lane) const;
  TSpaceTimeRange Window() const;
  bool Zoomed() const { return Window_.has_value(); }
  // Zooms by `notches` of the wheel (more than 0 zooms in) around a point of the widget: in
  // time, or in distance.
  void ZoomAt(QPointF at, double notches, bool distance);
  void ResetZoom();
  QSize sizeHint() const override { return QSize(900, 280); }

 signals:
  void Clicked(int32_t tick);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TSpaceTimeRange Whole() const;  // the run's time and distance
  void SetWindow(std::optional<TSpaceTimeRange> window);
  void Render();  // the panels and the legend into Drawn_
  int LaneAt(QPointF at) const;  // the panel under a point, else the nearest across

  TSpaceTimeData Data_;
  std::optional<TSpaceTimeData> Baseline_;
  std::optional<TSpaceTimeRange> Window_;  // none: the whole run
  QImage Drawn_;        // the panels as last drawn, at the widget's size then
  QSize DrawnSize_;
  bool Stale_ = true;   // Drawn_ is to be drawn again
  int32_t Tick_ = 0;
  std::optional<std::pair<int32_t, float>> Mark_;
  std::optional<std::pair<int32_t, int32_t>> Vehicle_;
  // A drag in progress: where it started and the window then; a press that moves less is a click.
  std::optional<QPointF> PressedAt_;
  TSpaceTimeRange PressedWindow_;
  bool Dragged_ = false;
  QToolButton* Reset_;
};
