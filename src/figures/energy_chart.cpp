#include "figures/energy_chart.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "analysis/report.h"
#include "analysis/spacetime.h"
#include "figures/figure.h"

namespace {

constexpr int ChartWidth = 1200, ChartHeight = 900;  // as the compare chart

// The lanes in the compare chart's colours: blue and vermillion; with drafting solid, without
// dashed (hollow markers).
const QColor EnergyColors[] = {QColor(0, 114, 178), QColor(213, 94, 0), QColor(0, 158, 115)};

struct TEnergySeries {
  int Lane;
  bool Alone;  // without drafting
};

std::optional<double> EnergyOf(const TLaneSummary& s, bool alone) {
  return alone ? s.Energy.AloneWhPerKm : s.Energy.WhPerKm;
}
std::optional<double> SavedShareOf(const TLaneSummary& s, bool) {
  return s.Energy.SavedShare ? std::optional<double>(*s.Energy.SavedShare * 100.0) : std::nullopt;
}

// One panel: its frame with grid lines and values, and a line with markers per series.
void DrawEnergyPanel(QPainter& painter, const QRect& area, const QString& title,
                     const std::vector<TRunReport>& reports, const std::vector<TEnergySeries>& series,
                     std::optional<double> (*of)(const TLaneSummary&, bool)) {
  double lo = 1e300, hi = -1e300;
  int first = 1, last = 1;
  for (const TRunReport& r : reports) {
    first = std::min(first, r.Length), last = std::max(last, r.Length);
    for (const TEnergySeries& s : series)
      if (const auto v = of(r.Lanes[s.Lane], s.Alone)) lo = std::min(lo, *v), hi = std::max(hi, *v);
  }
  if (reports.empty()) first = 1, last = 10;
  if (lo > hi) lo = 0, hi = 1;
  lo = std::min(lo, 0.0);  // from 0: a difference looks as large as it is
  hi += std::max((hi - lo) * 0.1, 1e-3);
  const double span = last > first ? last - first : 1;
  auto xOf = [&](double n) { return area.left() + 20 + (n - first) / span * (area.width() - 40); };
  auto yOf = [&](double v) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };
  const QFontMetrics metrics(painter.font());
  painter.fillRect(area, Qt::white);
  const double step = NiceCeiling((hi - lo) / 6);
  for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
    painter.setPen(QColor(225, 225, 225));
    painter.drawLine(QPointF(area.left(), yOf(v)), QPointF(area.right(), yOf(v)));
    painter.setPen(Qt::black);
    const QString text = QString::number(v, 'g', 6);
    painter.drawText(QPointF(area.left() - 8 - metrics.horizontalAdvance(text), yOf(v) + metrics.ascent() / 2.0 - 1),
                     text);
  }
  for (const TRunReport& r : reports) {
    const QString text = QString::number(r.Length);
    painter.drawLine(QPointF(xOf(r.Length), area.bottom()), QPointF(xOf(r.Length), area.bottom() + 4));
    painter.drawText(QPointF(xOf(r.Length) - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 6 + metrics.ascent()),
                     text);
  }
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  const QString across = "train length (vehicles)";
  painter.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(across) / 2.0,
                           area.bottom() + 10 + 2 * metrics.height()),
                   across);
  QFont bold = painter.font();
  bold.setBold(true);
  painter.save();
  painter.setFont(bold);
  painter.drawText(QPointF(area.left(), area.top() - 10), title);
  painter.restore();

  const QRectF inside = InsideFrame(area);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const TEnergySeries& s : series) {
    const QColor colour = EnergyColors[s.Lane % 3];
    QPainterPath path;
    std::optional<QPointF> previous;
    std::vector<QPointF> points;
    for (const TRunReport& r : reports) {
      const auto v = of(r.Lanes[s.Lane], s.Alone);
      if (!v) {
        previous.reset();
        continue;
      }
      const QPointF p(xOf(r.Length), yOf(*v));
      if (previous)
        if (const std::optional<QLineF> shown = LineWithin(QLineF(*previous, p), inside)) {
          if (path.elementCount() == 0 || path.currentPosition() != shown->p1()) path.moveTo(shown->p1());
          path.lineTo(shown->p2());
        }
      previous = p;
      points.push_back(p);
    }
    painter.setPen(QPen(colour, 2.0, s.Alone ? Qt::DashLine : Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(s.Alone ? QBrush(Qt::white) : QBrush(colour));
    for (const QPointF& p : points) {
      QPainterPath marker;
      if (s.Lane == 0)
        marker.addEllipse(p, 4.5, 4.5);
      else
        marker.addRect(QRectF(p - QPointF(4, 4), QSizeF(8, 8)));
      DrawShapeWithin(painter, marker, inside);
    }
  }
  painter.restore();
}

}  // namespace

QSize EnergyPlotSize() { return QSize(ChartWidth, ChartHeight); }

void DrawEnergyPlot(QPainter& painter, const std::vector<TRunReport>& reports) {
  painter.fillRect(QRect(0, 0, ChartWidth, ChartHeight), QColor(248, 248, 248));
  QFont font("DejaVu Sans");
  font.setPixelSize(14);
  painter.setFont(font);
  QFont heading = font;
  heading.setPixelSize(18);
  heading.setBold(true);
  painter.save();
  painter.setFont(heading);
  const QString text = reports.empty() ? QString("Energy of each rule")
                                       : QString("Energy of each rule by train length: %1 ticks (%2 s) per run")
                                             .arg(reports.front().Ticks)
                                             .arg(reports.front().Ticks * static_cast<double>(SecondsPerTick), 0, 'f', 1);
  painter.drawText(QRect(0, 8, ChartWidth, 30), Qt::AlignHCenter | Qt::AlignVCenter, text);
  painter.restore();

  std::vector<TEnergySeries> energy, saved;
  for (int lane = 0; lane < LaneCount; ++lane) {
    energy.push_back({lane, false});
    energy.push_back({lane, true});
    saved.push_back({lane, false});
  }
  DrawEnergyPanel(painter, QRect(100, 90, 640, 680), "energy per vehicle-km (Wh/km)", reports, energy, EnergyOf);
  DrawEnergyPanel(painter, QRect(840, 90, 320, 680), "saved by drafting (%)", reports, saved, SavedShareOf);

  // The legend: each lane with and without drafting.
  const QFontMetrics metrics(font);
  int x = 100;
  const int y = ChartHeight - 40;
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const TEnergySeries& s : energy) {
    const QColor colour = EnergyColors[s.Lane % 3];
    painter.setPen(QPen(colour, 2.0, s.Alone ? Qt::DashLine : Qt::SolidLine));
    painter.drawLine(QPointF(x, y), QPointF(x + 44, y));
    painter.setPen(Qt::black);
    const QString label =
        QString("lane %1 %2").arg(Lanes[s.Lane].Number).arg(s.Alone ? "without drafting" : "with drafting");
    painter.drawText(QPointF(x + 54, y + metrics.ascent() / 2.0 - 1), label);
    x += 54 + metrics.horizontalAdvance(label) + 40;
  }
}
