/*
 * Draws the run's panels into a cached image and lays the selected vehicle and the tick cursor
 * over it at each paint, while mouse, wheel and keys change the window of time and distance shown.
 * Changes of window go through SetWindow, which keeps it within the run, shows or hides the reset
 * button and marks the image stale; the next paint then calls Render. Moving the cursor or
 * selecting a vehicle only asks for a repaint, so the costlier panels are not drawn again. All
 * lanes share one window, so a zoom or pan in one panel moves the others too.
 */
#include "explorer/diagram_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "figures/diagram.h"
#include "sim/lanes.h"
#include "sim/units.h"

namespace {

constexpr double TickSeconds = static_cast<double>(SecondsPerTick);
// Room around each panel for what the figure draws there: the distance axis's numbers and name
// on the left, the heading above, the time axis's numbers and name below; the legend under all.
// The legend only where the dock is tall enough to spare it (the Legend dock has it too).
constexpr int Left = 72, Right = 18, Top = 30, Below = 54, LegendStrip = 26, LegendFrom = 300;
// The closest zoom: a few samples of the run across, a few metres up.
constexpr double LeastSeconds = 40 * TickSeconds, LeastMetres = 10.0;
// Each notch of the wheel shows this share of the time or distance shown before.
constexpr double NotchShare = 0.8;

// `from`..`to` moved, and cut to `most` long, to lie within `lo`..`hi`.
void Within(double& from, double& to, double lo, double hi) {
  // The span is cut first, so that hi - span is the last start that fits. For example, 50..80
  // within 0..60 keeps its span of 30 and becomes 30..60.
  const double span = std::min(to - from, hi - lo);
  from = std::clamp(from, lo, hi - span);
  to = from + span;
}

}  // namespace

TDiagramView::TDiagramView(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(160);
  setObjectName("diagram");
  setFocusPolicy(Qt::ClickFocus);
  setStatusTip("Click: go to that time. Wheel: zoom in time around the pointer, Ctrl+wheel: in distance. "
               "Drag: pan. Double-click or R: the whole run.");
  Reset_ = new QToolButton(this);
  Reset_->setObjectName("diagram_reset");
  Reset_->setText("Whole run");
  Reset_->setToolTip("show the whole run again (R, or a double-click on the diagram)");
  // Without focus of its own, the button leaves the keyboard with the diagram, so R and the zoom
  // keys go on working after it is clicked.
  Reset_->setFocusPolicy(Qt::NoFocus);
  Reset_->hide();
  connect(Reset_, &QToolButton::clicked, this, [this] { ResetZoom(); });
}

void TDiagramView::SetDiagram(const TSpaceTimeData& data) {
  // The data must be replaced before SetWindow runs, since the limits it applies come from
  // Whole(), which reads Data_.
  Data_ = data;
  SetWindow(Window_);  // within the new run
  Stale_ = true;
  update();
}

void TDiagramView::SetBaseline(std::optional<TSpaceTimeData> baseline) {
  Baseline_ = std::move(baseline);
  Stale_ = true;
  update();
}

void TDiagramView::SetCursor(int32_t tick, std::optional<std::pair<int32_t, float>> mark) {
  // The cursor is painted over the cached image, so Stale_ is left alone here; this keeps playback
  // from redrawing the panels at every tick.
  if (tick == Tick_ && mark == Mark_) return;
  Tick_ = tick;
  Mark_ = mark;
  update();
}

void TDiagramView::SetVehicle(std::optional<std::pair<int32_t, int32_t>> vehicle) {
  if (vehicle == Vehicle_) return;
  Vehicle_ = vehicle;
  update();
}

TSpaceTimeRange TDiagramView::Whole() const {
  TSpaceTimeRange whole;
  // The first row's range stands for the whole run. With no rows, the range comes from the tick
  // count and the track's end, so that Window() still has an extent.
  if (!Data_.Rows.empty()) {
    whole = Data_.Rows[0];
  } else {
    whole.TimeTo = Data_.Ticks * TickSeconds;
    whole.DistanceTo = static_cast<double>(TrackEndMetres);
  }
  whole.Name.clear();  // the heading names the lane and its rule only
  return whole;
}

TSpaceTimeRange TDiagramView::Window() const { return Window_ ? *Window_ : Whole(); }

void TDiagramView::SetWindow(std::optional<TSpaceTimeRange> window) {
  if (window) {
    const TSpaceTimeRange whole = Whole();
    TSpaceTimeRange& w = *window;
    // No closer than the least span, nor wider than the run, and within it.
    const double seconds = std::max(w.TimeTo - w.TimeFrom, std::min(LeastSeconds, whole.TimeTo - whole.TimeFrom));
    // A window below the least span grows from its lower end and is then moved inside the run:
    // 95..97 m of a 0..100 m track becomes 95..105, then 90..100. A run shorter than the least
    // span limits it instead.
    const double metres =
        std::max(w.DistanceTo - w.DistanceFrom, std::min(LeastMetres, whole.DistanceTo - whole.DistanceFrom));
    w.TimeTo = w.TimeFrom + seconds;
    w.DistanceTo = w.DistanceFrom + metres;
    Within(w.TimeFrom, w.TimeTo, whole.TimeFrom, whole.TimeTo);
    Within(w.DistanceFrom, w.DistanceTo, whole.DistanceFrom, whole.DistanceTo);
    w.Name.clear();
    // Zooming out reaches the whole run only up to rounding, so a near match counts as whole.
    // Dropping the window then hides the button and makes Zoomed() false.
    const double near = 1e-9;
    if (std::abs(w.TimeFrom - whole.TimeFrom) < near && std::abs(w.TimeTo - whole.TimeTo) < near &&
        std::abs(w.DistanceFrom - whole.DistanceFrom) < near && std::abs(w.DistanceTo - whole.DistanceTo) < near)
      window.reset();
  }
  Window_ = window;
  Reset_->setVisible(Window_.has_value());
  Stale_ = true;
  update();
}

void TDiagramView::ResetZoom() { SetWindow(std::nullopt); }

// At 900 by 280 with two lanes, the pitch is 450 and the panel 360 wide; the height is under
// LegendFrom, so no legend strip is taken off and 196 remains. A panel too small to be useful
// comes back as an empty rectangle, which callers must check before scaling by its size.
QRect TDiagramView::Panel(int lane) const {
  const int pitch = width() / LaneCount;
  const int legend = height() >= LegendFrom ? LegendStrip : 0;
  const QRect panel(pitch * lane + Left, Top, pitch - Left - Right, height() - Top - Below - legend);
  return panel.width() >= 40 && panel.height() >= 30 ? panel : QRect();
}

int TDiagramView::LaneAt(QPointF at) const {
  // The divisor is kept at 1 or more for a very narrow widget. The clamp gives the pixels left
  // over by the integer division to the last lane.
  return std::clamp(static_cast<int>(at.x() / std::max(1, width() / LaneCount)), 0, LaneCount - 1);
}

std::optional<int32_t> TDiagramView::TickAt(QPoint at) const {
  if (Data_.Rows.empty()) return std::nullopt;
  for (int lane = 0; lane < LaneCount; ++lane) {
    const QRect panel = Panel(lane);
    if (!panel.contains(at)) continue;
    // The time at the middle of the pixel, to the nearest tick.
    const double s = TSpaceTimeScale{panel, Window()}.SecondsAt(at.x() + 0.5);
    return std::clamp(static_cast<int32_t>(std::lround(s / TickSeconds)), 0, Data_.Ticks);
  }
  return std::nullopt;
}

void TDiagramView::ZoomAt(QPointF at, double notches, bool distance) {
  const QRect panel = Panel(LaneAt(at));
  if (Data_.Rows.empty() || panel.isEmpty()) return;
  TSpaceTimeRange w = Window();
  const TSpaceTimeRange whole = Whole();
  const TSpaceTimeScale scale{panel, w};
  // Two notches in show 0.64 of the span, one notch out 1.25 times it; fractions of a notch work
  // the same way.
  const double share = std::pow(NotchShare, notches);
  // The time or distance under the pointer stays where it is.
  auto zoom = [&](double& from, double& to, double at, double lo, double hi) {
    // The point keeps its relative place in the span. With 0..100 shown and the pointer at 25, one
    // notch gives a span of 80 from 5 to 85, and 25 is still a quarter of the way along. A pointer
    // in the margin counts as the nearest edge.
    at = std::clamp(at, from, to);
    const double span = std::min((to - from) * share, hi - lo);
    from = at - (at - from) * span / (to - from);
    to = from + span;
  };
  if (distance)
    zoom(w.DistanceFrom, w.DistanceTo, scale.MetresAt(at.y()), whole.DistanceFrom, whole.DistanceTo);
  else
    zoom(w.TimeFrom, w.TimeTo, scale.SecondsAt(at.x()), whole.TimeFrom, whole.TimeTo);
  SetWindow(w);
}

void TDiagramView::Render() {
  const qreal ratio = devicePixelRatioF();
  // The image is sized in device pixels but painted in widget coordinates: 900 wide at a ratio of
  // 1.5 makes 1350 pixels. The minimum of 1 avoids a null image, which QPainter cannot paint on.
  Drawn_ = QImage(QSize(std::max(1, static_cast<int>(std::ceil(width() * ratio))),
                        std::max(1, static_cast<int>(std::ceil(height() * ratio)))),
                  QImage::Format_ARGB32_Premultiplied);
  Drawn_.setDevicePixelRatio(ratio);
  Drawn_.fill(QColor(248, 248, 248));
  if (Data_.Rows.empty()) return;
  QPainter painter(&Drawn_);
  painter.setFont(SpaceTimeFont());
  const TSpaceTimeRange window = Window();
  const TSpaceTimePanelStyle style{Baseline_ ? &*Baseline_ : nullptr, true};  // fitted to the panels
  TSpaceTimeDrawn drawn;
  for (int lane = 0; lane < LaneCount; ++lane) {
    const QRect panel = Panel(lane);
    // Each panel reports what it drew, so the legend has to wait until the loop is done.
    if (!panel.isEmpty()) drawn.Add(DrawSpaceTimePanel(painter, panel, Data_, window, lane, style));
  }
  // The legend beside the button that shows the whole run again.
  if (height() >= LegendFrom)
    DrawSpaceTimeLegend(painter, width() - Reset_->sizeHint().width() - 8, height() - LegendStrip / 2, drawn);
}

void TDiagramView::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  // The ratio is compared as well as the size, because moving the window to another screen can
  // change it without a resize.
  if (Stale_ || Drawn_.devicePixelRatio() != ratio || DrawnSize_ != size()) {
    Render();
    DrawnSize_ = size();
    Stale_ = false;
  }
  QPainter painter(this);
  painter.fillRect(rect(), QColor(248, 248, 248));
  painter.drawImage(QPoint(0, 0), Drawn_);
  if (Data_.Rows.empty()) return;
  const TSpaceTimeRange window = Window();
  for (int lane = 0; lane < LaneCount; ++lane) {
    const QRect panel = Panel(lane);
    if (panel.isEmpty()) continue;
    const TSpaceTimeScale scale{panel, window};
    painter.save();
    painter.setClipRect(panel.adjusted(1, 1, -1, -1));
    // The selected vehicle's line, over a wide light band, where it is on the track.
    if (Vehicle_ && Vehicle_->first == lane) {
      const TSampleSet& set = SpaceTimeSamples(Data_, window);
      // Vehicle numbers start at 1 and columns at 0. Metres holds n values per sampled tick, so
      // vehicle v at sample i is at i * n + v.
      const int32_t v = Vehicle_->second - 1, n = set.Vehicles;
      QPainterPath path;
      bool drawing = false;
      if (v >= 0 && v < n)
        for (size_t i = 0; i < set.Ticks.size(); ++i) {
          const float m = set.Metres[lane][i * n + v];
          const double s = set.Ticks[i] * TickSeconds;
          // A sample off the track ends the current stretch; the next one on the track starts a
          // new one with moveTo, so no line is drawn across the gap.
          if (m < 0.0f || m > TrackEndMetres) {
            drawing = false;
            continue;
          }
          const QPointF p(scale.X(s), scale.Y(m));
          if (drawing) path.lineTo(p);
          else path.moveTo(p);
          drawing = true;
        }
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(QColor(255, 190, 0, 170), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPath(path);
      painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPath(path);
    }
    // The tick shown: a line one pixel wide, in the column that holds its time.
    const double x = scale.X(Tick_ * TickSeconds);
    if (x >= panel.left() && x < panel.left() + panel.width()) {
      // With x at 140.7, the line fills column 140, without antialiasing that would spread it over
      // two, and the mark is centred on it at 140.5.
      const int column = static_cast<int>(std::floor(x));
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setPen(QPen(QColor(200, 0, 0), 1));
      painter.drawLine(QLine(column, panel.top(), column, panel.bottom()));
      if (Mark_ && Mark_->first == lane) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(Qt::black);
        painter.drawEllipse(QPointF(column + 0.5, scale.Y(Mark_->second)), 3.5, 3.5);
      }
    }
    painter.restore();
  }
}

void TDiagramView::resizeEvent(QResizeEvent*) {
  const QSize button = Reset_->sizeHint();
  // Puts the button's middle 13 pixels above the bottom edge, the height at which Render centres
  // the legend.
  Reset_->setGeometry(width() - button.width() - 6, height() - std::min(LegendStrip, Below) / 2 - button.height() / 2,
                      button.width(), button.height());
  Stale_ = true;
}

void TDiagramView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  PressedAt_ = event->position();
  PressedWindow_ = Window();
  Dragged_ = false;
}

void TDiagramView::mouseMoveEvent(QMouseEvent* event) {
  if (!PressedAt_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPointF moved = event->position() - *PressedAt_;
  // Movement below the system's drag distance still counts as a click. Once the drag has begun,
  // returning to the start does not turn it back into one.
  if (!Dragged_ && moved.manhattanLength() < QApplication::startDragDistance()) return;
  const QRect panel = Panel(LaneAt(*PressedAt_));
  if (Data_.Rows.empty() || panel.isEmpty()) return;
  Dragged_ = true;
  setCursor(Qt::ClosedHandCursor);
  // What was under the pointer stays under it.
  TSpaceTimeRange w = PressedWindow_;
  // Worked out from the window at the press, not the current one, so that rounding and stops at
  // the run's ends do not add up. Dragging 36 pixels right in a 360 pixel panel showing 60 s moves
  // the window 6 s earlier. Distance has the opposite sign because it grows upwards while y grows
  // downwards.
  const double seconds = (w.TimeTo - w.TimeFrom) * moved.x() / panel.width();
  const double metres = (w.DistanceTo - w.DistanceFrom) * moved.y() / panel.height();
  const TSpaceTimeRange whole = Whole();
  w.TimeFrom -= seconds, w.TimeTo -= seconds;
  w.DistanceFrom += metres, w.DistanceTo += metres;
  Within(w.TimeFrom, w.TimeTo, whole.TimeFrom, whole.TimeTo);
  Within(w.DistanceFrom, w.DistanceTo, whole.DistanceFrom, whole.DistanceTo);
  SetWindow(w);
}

void TDiagramView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !PressedAt_) return;
  PressedAt_.reset();
  unsetCursor();
  if (Dragged_) return;
  if (const auto tick = TickAt(event->position().toPoint())) emit Clicked(*tick);
}

void TDiagramView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class is not called, as it would handle this as another press; PressedAt_ stays empty
  // and the release that follows emits no second Clicked. The first click of the pair has already
  // moved the tick.
  if (event->button() == Qt::LeftButton) ResetZoom();
}

void TDiagramView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Qt gives 120 units for a usual wheel notch, and finer devices send less: 30 becomes a quarter
  // notch. The sideways delta serves when there is no vertical one.
  const int notch = delta.y() != 0 ? delta.y() : delta.x();
  if (notch == 0) return;
  ZoomAt(event->position(), notch / 120.0, event->modifiers() & Qt::ControlModifier);
  event->accept();
}

void TDiagramView::keyPressEvent(QKeyEvent* event) {
  const QPointF middle = Panel(0).center();
  switch (event->key()) {
    case Qt::Key_R: case Qt::Key_0: ResetZoom(); break;
    case Qt::Key_Plus: case Qt::Key_Equal: ZoomAt(middle, 1, event->modifiers() & Qt::ControlModifier); break;
    case Qt::Key_Minus: ZoomAt(middle, -1, event->modifiers() & Qt::ControlModifier); break;
    // Other keys go to the base class and skip the accept below, so that parent widgets can still
    // handle them.
    default: QWidget::keyPressEvent(event); return;
  }
  event->accept();
}
