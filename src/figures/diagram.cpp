#include "figures/diagram.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QVector>

#include "figures/figure.h"
#include "sim/units.h"

namespace {

constexpr double TickSeconds = static_cast<double>(SecondsPerTick);
constexpr int32_t PanelPitch = 800;   // each lane's panel, side by side
constexpr int32_t RowHeight = 740;    // a row of panels with its heading and axes
constexpr int32_t Top = 50;           // a title of one line
constexpr int32_t LegendHeight = 60;
constexpr int32_t TitleMostLines = 3;  // longer lists of lane 2's changes are only counted

// One colour per state, in state order, from a palette that stays apart for the common
// kinds of colour blindness and in greyscale (the cruising lines are dark grey).
const QColor StateColors[StateCount] = {QColor(0, 158, 115), QColor(213, 94, 0), QColor(64, 64, 64),
                                        QColor(86, 180, 233), QColor(204, 121, 167)};
const char* const StateLabels[StateCount] = {"forming", "accelerating", "cruising (42 m/s)", "braking",
                                             "splitting"};

// A tick spacing of 1, 2 or 5 times a power of ten that gives at most `most` intervals.
double NiceStep(double span, int most) {
  double step = 1e-3;
  while (span / step > most) {
    if (span / (step * 2) <= most) return step * 2;
    if (span / (step * 5) <= most) return step * 5;
    step *= 10;
  }
  return step;
}

QString Number(double value) { return QString::number(value, 'g', 6); }

// The vehicles of a lane within a range: one segment between consecutive samples, coloured by
// the state at the later one, while the vehicle is on the track, cut to the frame.
struct TSegments {
  QVector<QLineF> Of[StateCount];
};

TSegments SegmentsOf(const TSpaceTimeData& data, const TSpaceTimeScale& scale, int lane, TSpaceTimeDrawn& drawn) {
  TSegments segments;
  const TSpaceTimeRange& range = scale.Range;
  const QRectF inside = InsideFrame(scale.Area);
  const TSampleSet& set = SpaceTimeSamples(data, range);
  const std::vector<float>& positions = set.Metres[lane];
  const std::vector<uint8_t>& states = set.States[lane];
  const int32_t n = set.Vehicles;
  for (size_t i = 1; i < set.Ticks.size(); ++i) {
    const double t0 = set.Ticks[i - 1] * TickSeconds, t1 = set.Ticks[i] * TickSeconds;
    if (t1 < range.TimeFrom || t0 > range.TimeTo) continue;
    for (int32_t v = 0; v < n; ++v) {
      const float a = positions[(i - 1) * n + v], b = positions[i * n + v];
      if (a < 0.0f || b < 0.0f || a > TrackEndMetres) continue;
      if (std::max(a, b) < range.DistanceFrom || std::min(a, b) > range.DistanceTo) continue;
      const std::optional<QLineF> shown =
          LineWithin(QLineF(scale.X(t0), scale.Y(a), scale.X(t1), scale.Y(b)), inside);
      if (!shown) continue;
      const uint8_t state = std::min<uint8_t>(states[i * n + v], StateCount - 1);
      segments.Of[state].append(*shown);
      drawn.States[state] = true;
    }
  }
  return segments;
}

QFont TitleFont() {
  QFont font("DejaVu Sans");
  font.setPixelSize(18);
  font.setBold(true);
  return font;
}

// The title's text, wrapped to the figure's width, and its number of lines: the run and lane
// 2's length changes, listed while they fit in a few lines, else counted.
struct TTitle {
  QString Text;
  int Lines = 1;
};

TTitle TitleOf(const TSpaceTimeData& data, int width) {
  const QFontMetrics metrics(TitleFont());
  const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
  const auto lay = [&](const QString& text) {
    const int height = metrics.boundingRect(QRect(0, 0, width, 100000), flags, text).height();
    return TTitle{text, std::max(1, (height + metrics.lineSpacing() / 2) / metrics.lineSpacing())};
  };
  QString run = QString::fromStdString("Time-distance diagram: " + data.Title);
  QString listed = run;
  // No break within a change.
  for (const auto& [tick, length] : data.LengthChanges)
    listed += "; " + QString("lane 2 length %1 from tick %2").arg(length).arg(tick).replace(' ', QChar::Nbsp);
  const TTitle full = lay(listed);
  if (full.Lines <= TitleMostLines) return full;
  return lay(run + QString("; lane 2's length changed %1 times (dashed lines)").arg(data.LengthChanges.size()));
}

constexpr int TitleMargin = 20;  // left and right of the title

int TopOf(const TSpaceTimeData& data) {
  const int lines = TitleOf(data, PanelPitch * LaneCount - 2 * TitleMargin).Lines;
  return Top + (lines - 1) * QFontMetrics(TitleFont()).lineSpacing();
}

}  // namespace

QSize SpaceTimeSize(const TSpaceTimeData& data) {
  return QSize(PanelPitch * LaneCount, TopOf(data) + RowHeight * static_cast<int>(data.Rows.size()) + LegendHeight);
}

QRect SpaceTimePanel(const TSpaceTimeData& data, int row, int lane) {
  return QRect(100 + PanelPitch * lane, TopOf(data) + 40 + RowHeight * row, 670, 600);
}

QFont SpaceTimeFont() {
  QFont font("DejaVu Sans");
  font.setPixelSize(14);
  return font;
}

QColor SpaceTimeStateColor(int state) { return StateColors[std::clamp(state, 0, StateCount - 1)]; }
const char* SpaceTimeStateLabel(int state) { return StateLabels[std::clamp(state, 0, StateCount - 1)]; }

double TSpaceTimeScale::X(double s) const {
  const double seconds = std::max(Range.TimeTo - Range.TimeFrom, 1e-9);
  return Area.left() + (s - Range.TimeFrom) / seconds * Area.width();
}

double TSpaceTimeScale::Y(double m) const {
  const double metres = std::max(Range.DistanceTo - Range.DistanceFrom, 1e-9);
  return Area.bottom() - (m - Range.DistanceFrom) / metres * Area.height();
}

double TSpaceTimeScale::SecondsAt(double x) const {
  return Range.TimeFrom + (x - Area.left()) / Area.width() * (Range.TimeTo - Range.TimeFrom);
}

double TSpaceTimeScale::MetresAt(double y) const {
  return Range.DistanceFrom + (Area.bottom() - y) / Area.height() * (Range.DistanceTo - Range.DistanceFrom);
}

const TSampleSet& SpaceTimeSamples(const TSpaceTimeData& data, const TSpaceTimeRange& range) {
  const bool fine = !data.Fine.Ticks.empty() && range.TimeFrom >= data.Fine.FromTick * TickSeconds - 1e-9 &&
                    range.TimeTo <= data.Fine.ToTick * TickSeconds + 1e-9;
  return fine ? data.Fine : data.Coarse;
}

void TSpaceTimeDrawn::Add(const TSpaceTimeDrawn& other) {
  for (int state = 0; state < StateCount; ++state) States[state] |= other.States[state];
  Overlaps |= other.Overlaps;
  LengthChanges |= other.LengthChanges;
}

TSpaceTimeDrawn DrawSpaceTimePanel(QPainter& painter, const QRect& area, const TSpaceTimeData& data,
                                   const TSpaceTimeRange& range, int lane, const TSpaceTimePanelStyle& style) {
  const TSpaceTimeScale scale{area, range};
  const double seconds = std::max(range.TimeTo - range.TimeFrom, 1e-9);
  const double metres = std::max(range.DistanceTo - range.DistanceFrom, 1e-9);

  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(area, Qt::white);

  // Grid and axis labels: distance in km when the range is long, else in m.
  const bool km = metres > 2000;
  const double unit = km ? 1000.0 : 1.0;
  const QFontMetrics metrics(painter.font());
  // The figure's eight intervals, or as many as leave room for the numbers.
  const int mostUp = style.Fit ? std::clamp(area.height() / (2 * metrics.height()), 1, 8) : 8;
  const int mostAcross = style.Fit ? std::clamp(area.width() / (metrics.horizontalAdvance("0000.0") + 16), 1, 8) : 8;
  const double dStep = NiceStep(metres / unit, mostUp) * unit, tStep = NiceStep(seconds, mostAcross);
  const double dFirst = std::ceil(range.DistanceFrom / dStep - 1e-9) * dStep;
  const double tFirst = std::ceil(range.TimeFrom / tStep - 1e-9) * tStep;
  painter.setPen(QColor(225, 225, 225));
  for (double d = dFirst; d <= range.DistanceTo + 1e-9; d += dStep)
    painter.drawLine(QPointF(area.left(), scale.Y(d)), QPointF(area.right(), scale.Y(d)));
  for (double s = tFirst; s <= range.TimeTo + 1e-9; s += tStep)
    painter.drawLine(QPointF(scale.X(s), area.top()), QPointF(scale.X(s), area.bottom()));
  painter.setPen(Qt::black);
  for (double d = dFirst; d <= range.DistanceTo + 1e-9; d += dStep) {
    const QString text = Number(d / unit);
    painter.drawLine(QPointF(area.left() - 5, scale.Y(d)), QPointF(area.left(), scale.Y(d)));
    painter.drawText(
        QPointF(area.left() - 9 - metrics.horizontalAdvance(text), scale.Y(d) + metrics.ascent() / 2.0 - 1), text);
  }
  for (double s = tFirst; s <= range.TimeTo + 1e-9; s += tStep) {
    const QString text = Number(s);
    painter.drawLine(QPointF(scale.X(s), area.bottom()), QPointF(scale.X(s), area.bottom() + 5));
    painter.drawText(
        QPointF(scale.X(s) - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 8 + metrics.ascent()), text);
  }

  // The vehicles, the finer samples where they cover the range; a run drawn under them faded.
  TSpaceTimeDrawn drawn, under;
  const QRectF inside = InsideFrame(area);
  const TSegments segments = SegmentsOf(data, scale, lane, drawn);
  const TSegments faded = style.Under ? SegmentsOf(*style.Under, scale, lane, under) : TSegments{};
  painter.save();
  painter.setClipRect(area);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (style.Under)
    for (int state = 0; state < StateCount; ++state) {
      QColor color = StateColors[state];
      color.setAlpha(60);
      painter.setPen(QPen(color, 1.0));
      painter.drawLines(faded.Of[state]);
    }
  for (int state = 0; state < StateCount; ++state) {
    painter.setPen(QPen(StateColors[state], 1.0));
    painter.drawLines(segments.Of[state]);
  }
  // Vehicles passing through each other: small black crosses where it happens.
  painter.setPen(QPen(Qt::black, 1.2));
  for (const TSpaceTimeMark& mark : data.Overlaps[lane]) {
    const QPointF p(scale.X(mark.Tick * TickSeconds), scale.Y(mark.Metres));
    if (!area.contains(p.toPoint())) continue;
    for (const QLineF& arm : {QLineF(p + QPointF(-3, -3), p + QPointF(3, 3)), QLineF(p + QPointF(-3, 3), p + QPointF(3, -3))})
      if (const std::optional<QLineF> shown = LineWithin(arm, inside)) painter.drawLine(*shown);
    drawn.Overlaps = true;
  }
  // The length changes of a lane that follows them: a dashed line at each, with the new
  // length beside it, on its left where the right would leave the frame.
  if (Lanes[lane].LengthFollowed)
    for (const auto& [tick, length] : data.LengthChanges) {
      const double x = scale.X(tick * TickSeconds);
      if (x < area.left() || x > area.right()) continue;
      painter.setPen(QPen(Qt::black, 1.5, Qt::DashLine));
      painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
      painter.setPen(Qt::black);
      const QString text = QString("length %1").arg(length);
      const int width = metrics.horizontalAdvance(text);
      const double textX = x + 4 + width <= area.right() - 2 ? x + 4 : x - 4 - width;
      painter.drawText(QPointF(textX, area.top() + metrics.ascent() + 4), text);
      drawn.LengthChanges = true;
    }
  painter.restore();

  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  QFont bold = painter.font();
  bold.setBold(true);
  painter.save();
  painter.setFont(bold);
  QString heading = QString("Lane %1: %2").arg(Lanes[lane].Number).arg(Lanes[lane].Rule);
  if (!range.Name.empty()) heading += QString(" - %1").arg(range.Name.c_str());
  if (style.Fit) heading = QFontMetrics(bold).elidedText(heading, Qt::ElideRight, area.width());
  painter.drawText(QPointF(area.left(), area.top() - 8), heading);
  painter.restore();
  const QString timeLabel = "time (s)";
  painter.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(timeLabel) / 2.0,
                           area.bottom() + 12 + 2 * metrics.height()),
                   timeLabel);
  painter.save();
  painter.translate(area.left() - 48, area.center().y());
  painter.rotate(-90);
  QString distanceLabel = km ? "distance from the entry (km)" : "distance from the entry (m)";
  // Shorter where the panel is not as tall as the name.
  for (const char* shorter : {"distance (km)", "km"})
    if (style.Fit && metrics.horizontalAdvance(distanceLabel) > area.height())
      distanceLabel = km ? shorter : QString(shorter).replace("km", "m");
  painter.drawText(QPointF(-metrics.horizontalAdvance(distanceLabel) / 2.0, 0), distanceLabel);
  painter.restore();
  return drawn;
}

void DrawSpaceTimeLegend(QPainter& painter, int width, int y, const TSpaceTimeDrawn& drawn) {
  // A swatch for each state drawn, and the marks drawn, centred.
  const QFontMetrics metrics(painter.font());
  QStringList marks;
  if (drawn.Overlaps) marks << "x vehicles overlapping";
  if (drawn.LengthChanges) marks << "- - lane 2's length changed";
  const QString marksText = marks.join(", ");
  int used = 0;
  for (int state = 0; state < StateCount; ++state)
    if (drawn.States[state]) used += 28 + metrics.horizontalAdvance(StateLabels[state]) + 24;
  if (!marks.isEmpty()) used += 28 + metrics.horizontalAdvance(marksText);
  int x = (width - used) / 2;
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int state = 0; state < StateCount; ++state) {
    if (!drawn.States[state]) continue;
    painter.fillRect(QRect(x, y - 3, 22, 6), StateColors[state]);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x + 28, y + metrics.ascent() / 2.0 - 1), StateLabels[state]);
    x += 28 + metrics.horizontalAdvance(StateLabels[state]) + 24;
  }
  if (!marks.isEmpty()) painter.drawText(QPointF(x, y + metrics.ascent() / 2.0 - 1), marksText);
}

void DrawSpaceTime(QPainter& painter, const TSpaceTimeData& data) {
  const QSize size = SpaceTimeSize(data);
  painter.fillRect(QRect(QPoint(0, 0), size), QColor(248, 248, 248));
  painter.setFont(SpaceTimeFont());

  const TTitle title = TitleOf(data, size.width() - 2 * TitleMargin);
  const int top = TopOf(data);
  painter.save();
  painter.setFont(TitleFont());
  painter.setPen(Qt::black);
  painter.drawText(QRect(TitleMargin, 8, size.width() - 2 * TitleMargin, 30 + top - Top),
                   Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, title.Text);
  painter.restore();

  TSpaceTimeDrawn drawn;
  for (size_t row = 0; row < data.Rows.size(); ++row)
    for (int lane = 0; lane < LaneCount; ++lane)
      drawn.Add(DrawSpaceTimePanel(painter, SpaceTimePanel(data, static_cast<int>(row), lane), data, data.Rows[row], lane));
  // The legend centred under the panels.
  DrawSpaceTimeLegend(painter, size.width(), size.height() - LegendHeight / 2, drawn);
}
