#include "explorer/diagram_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "figures/diagram.h"
#include "figures/figure.h"
#include "sim/lanes.h"
#include "sim/units.h"

TDiagramView::TDiagramView(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(160);
  setObjectName("diagram");
}

void TDiagramView::SetDiagram(const TSpaceTimeData& data) {
  Data_ = data;
  Figure_ = RenderImage(SpaceTimeSize(data), [&](QPainter& painter) { DrawSpaceTime(painter, data); });
  update();
}

void TDiagramView::SetCursor(int32_t tick, std::optional<std::pair<int32_t, float>> mark) {
  Tick_ = tick;
  Mark_ = mark;
  update();
}

QRectF TDiagramView::Target() const {
  if (Figure_.isNull()) return {};
  const double scale = std::min(width() / static_cast<double>(Figure_.width()), height() / static_cast<double>(Figure_.height()));
  const QSizeF size(Figure_.width() * scale, Figure_.height() * scale);
  return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TDiagramView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (Figure_.isNull() || Data_.Rows.empty()) return;
  const QRectF target = Target();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, Figure_);
  const double scale = target.width() / Figure_.width();
  const TSpaceTimeRange& range = Data_.Rows[0];
  const double seconds = std::max(range.TimeTo - range.TimeFrom, 1e-9);
  for (int lane = 0; lane < LaneCount; ++lane) {
    const QRect panel = SpaceTimePanel(Data_, 0, lane);
    const double s = Tick_ * static_cast<double>(SecondsPerTick);
    const double x = target.left() + (panel.left() + (s - range.TimeFrom) / seconds * panel.width()) * scale;
    painter.setPen(QPen(QColor(200, 0, 0), 1));
    painter.drawLine(QPointF(x, target.top() + panel.top() * scale), QPointF(x, target.top() + panel.bottom() * scale));
    if (Mark_ && Mark_->first == lane) {
      const double metres = std::max(range.DistanceTo - range.DistanceFrom, 1e-9);
      const double y = target.top() + (panel.bottom() - (Mark_->second - range.DistanceFrom) / metres * panel.height()) * scale;
      painter.setBrush(Qt::black);
      painter.drawEllipse(QPointF(x, y), 3, 3);
    }
  }
}

std::optional<int32_t> TDiagramView::TickAt(QPoint at) const {
  if (Figure_.isNull() || Data_.Rows.empty()) return std::nullopt;
  const QRectF target = Target();
  const double scale = target.width() / Figure_.width();
  const QPointF inFigure((at.x() - target.left()) / scale, (at.y() - target.top()) / scale);
  const TSpaceTimeRange& range = Data_.Rows[0];
  for (int lane = 0; lane < LaneCount; ++lane) {
    const QRect panel = SpaceTimePanel(Data_, 0, lane);
    if (!QRectF(panel).contains(inFigure)) continue;
    const double s = range.TimeFrom + (inFigure.x() - panel.left()) / panel.width() * (range.TimeTo - range.TimeFrom);
    return static_cast<int32_t>(std::lround(s / static_cast<double>(SecondsPerTick)));
  }
  return std::nullopt;
}

void TDiagramView::mousePressEvent(QMouseEvent* event) {
  if (const auto tick = TickAt(event->position().toPoint())) emit Clicked(*tick);
}
