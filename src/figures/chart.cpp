#include "figures/chart.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "figures/figure.h"
#include "analysis/capacity.h"
#include "analysis/scenario.h"
#include "analysis/spacetime.h"

namespace {

constexpr int Width = 1200, Height = 900;

// Lane 1 and lane 2: blue, solid, circles; vermillion, dashed, squares. They stay apart for
// the common kinds of colour blindness and in greyscale.
const QColor SeriesColors[] = {QColor(0, 114, 178), QColor(213, 94, 0), QColor(0, 158, 115)};
const Qt::PenStyle SeriesStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};

struct TPanel {
  const char* Title;
  const char* Unit;
  std::optional<double> (*Of)(const TLaneSummary&);
  // A reference drawn as a grey dashed line with its name (none without a name), and
  // whether the range starts at 0, so that a small difference looks small.
  std::optional<double> (*Reference)(const TLaneSummary&) = nullptr;
  const char* ReferenceName = nullptr;
  bool FromZero = false;
};

// The flow at the detector at the end of the track, or at the farthest one.
std::optional<double> EndFlow(const TLaneSummary& s) {
  if (s.DetectorCount == 0) return std::nullopt;
  return s.Detectors[s.DetectorCount - 1].Flow;
}

// The vehicle-ticks of a row's lane that conflict: under the run's criterion, or those whose gap
// is below 0 (overlaps) without one. A row with any is drawn with filled markers.
int64_t ConflictsOf(const TLaneSummary& s) { return s.Conflicts; }

// The criterion's bounds as the charts name them: "a gap below 2.00 m", "a time gap below 0.50 s".
QString CriterionText(const TCriterion& criterion) {
  QStringList parts;
  if (criterion.MinGapM > 0.0L) parts << QString("a gap below %1 m").arg(static_cast<double>(criterion.MinGapM), 0, 'f', 2);
  if (criterion.MinTimeGapS > 0.0L)
    parts << QString("a time gap below %1 s").arg(static_cast<double>(criterion.MinTimeGapS), 0, 'f', 2);
  return parts.join(" or ");
}

// What the filled markers mean, said under the legend.
QString ConflictNote(const TCriterion& criterion) {
  if (!criterion.Active()) return "Filled marker: vehicles overlapped in that run (a gap below 0 m); open: none did.";
  return QString("Filled marker: a conflict in that run (%1, or an overlap); open: none.").arg(CriterionText(criterion));
}

// A circle for the first series, a square for the others, within `frame`.
void DrawMarker(QPainter& painter, QPointF p, int series, const QRectF& frame) {
  QPainterPath shape;
  if (series == 0)
    shape.addEllipse(p, 4.5, 4.5);
  else
    shape.addRect(QRectF(p - QPointF(4, 4), QSizeF(8, 8)));
  DrawShapeWithin(painter, shape, frame);
}

// What runs across: train length for compare, a scenario parameter for a sweep.
struct TAxis {
  QString Label;
  double (*Of)(const TRunReport&, const std::string& parameter);
  std::string Parameter;
};
double LengthOf(const TRunReport& r, const std::string&) { return r.Length; }
double ParameterOf(const TRunReport& r, const std::string& parameter) {
  return QString::fromStdString(ScenarioValueText(r.Scenario, parameter)).toDouble();
}
const TAxis LengthAxis{"train length (vehicles)", LengthOf, ""};

// The frame of a panel: white within, grid lines with their values up the side, a tick with
// its value under each x, the title above and the label of what runs across below.
template <class X, class Y>
void DrawFrame(QPainter& painter, const QRect& area, const QString& title, const QString& xLabel,
               const std::vector<double>& xs, double lo, double hi, X xOf, Y yOf) {
  const QFontMetrics metrics(painter.font());
  painter.fillRect(area, Qt::white);
  painter.setPen(QColor(225, 225, 225));
  const double step = NiceCeiling((hi - lo) / 6);
  for (double v = std::ceil(lo / step) * step; v <= hi; v += step)
    painter.drawLine(QPointF(area.left(), yOf(v)), QPointF(area.right(), yOf(v)));
  painter.setPen(Qt::black);
  for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
    const QString text = QString::number(v, 'g', 6);
    painter.drawText(QPointF(area.left() - 8 - metrics.horizontalAdvance(text), yOf(v) + metrics.ascent() / 2.0 - 1),
                     text);
  }
  for (const double x : xs) {
    const QString text = QString::number(x, 'g', 6);
    painter.drawLine(QPointF(xOf(x), area.bottom()), QPointF(xOf(x), area.bottom() + 4));
    painter.drawText(QPointF(xOf(x) - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 6 + metrics.ascent()),
                     text);
  }
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  QFont bold = painter.font();
  bold.setBold(true);
  painter.save();
  painter.setFont(bold);
  painter.drawText(QPointF(area.left(), area.top() - 10), title);
  painter.restore();
  painter.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(xLabel) / 2.0,
                           area.bottom() + 10 + 2 * metrics.height()),
                   xLabel);
}

void DrawPanel(QPainter& painter, const QRect& area, const TPanel& panel, const std::vector<TRunReport>& reports,
               const TAxis& axis) {
  double lo = 1e300, hi = -1e300;
  std::optional<double> reference;
  for (const TRunReport& r : reports)
    for (int lane = 0; lane < LaneCount; ++lane) {
      const TLaneSummary& s = r.Lanes[lane];
      if (const auto v = panel.Of(s)) {
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
      }
      if (panel.Reference && !reference) reference = panel.Reference(s);
    }
  if (lo > hi) lo = 0, hi = 1;
  if (reference) lo = std::min(lo, *reference), hi = std::max(hi, *reference);
  if (panel.FromZero && lo >= 0) lo = 0;
  // A little room above and below; a flat series keeps a visible span.
  const double pad = std::max((hi - lo) * 0.15, std::max(std::abs(hi) * 0.02, 1e-3));
  if (!panel.FromZero || lo < 0) lo -= pad;
  hi += pad;
  double first = reports.empty() ? 1 : axis.Of(reports.front(), axis.Parameter);
  double last = reports.empty() ? 10 : axis.Of(reports.back(), axis.Parameter);
  for (const TRunReport& r : reports) first = std::min(first, axis.Of(r, axis.Parameter)), last = std::max(last, axis.Of(r, axis.Parameter));
  const double span = last - first < 1 ? (last > first ? last - first : 1) : last - first;
  auto xOf = [&](double n) { return area.left() + (n - first) / span * area.width(); };
  auto yOf = [&](double v) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };

  std::vector<double> xs;
  for (const TRunReport& r : reports) xs.push_back(axis.Of(r, axis.Parameter));
  DrawFrame(painter, area, QString("%1 (%2)").arg(panel.Title).arg(panel.Unit), axis.Label, xs, lo, hi, xOf, yOf);
  const QFontMetrics metrics(painter.font());

  // The series, cut to the frame (the clip alone would not hold in SVG).
  const QRectF inside = InsideFrame(area);
  painter.save();
  painter.setClipRect(area);
  if (reference) {
    painter.setPen(QPen(QColor(110, 110, 110), 1.5, Qt::DashLine));
    painter.drawLine(QPointF(area.left(), yOf(*reference)), QPointF(area.right(), yOf(*reference)));
    const QString text = QString("%1 %2").arg(panel.ReferenceName).arg(*reference, 0, 'f', 1);
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(QPointF(area.right() - 6 - metrics.horizontalAdvance(text), yOf(*reference) + metrics.ascent() + 3),
                     text);
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (int lane = 0; lane < LaneCount; ++lane) {
    const int series = lane % 3;
    QPainterPath path;
    std::optional<QPointF> previous;  // the last point of an unbroken run
    std::vector<std::pair<QPointF, bool>> points;  // and whether its run had conflicts
    for (const TRunReport& r : reports) {
      const auto v = panel.Of(r.Lanes[lane]);
      if (!v) {
        previous.reset();
        continue;
      }
      const QPointF p(xOf(axis.Of(r, axis.Parameter)), yOf(*v));
      if (previous)
        if (const std::optional<QLineF> shown = LineWithin(QLineF(*previous, p), inside)) {
          if (path.elementCount() == 0 || path.currentPosition() != shown->p1()) path.moveTo(shown->p1());
          path.lineTo(shown->p2());
        }
      previous = p;
      points.emplace_back(p, ConflictsOf(r.Lanes[lane]) > 0);
    }
    painter.setPen(QPen(SeriesColors[series], 2.0, SeriesStyles[series]));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(QPen(SeriesColors[series], 1.5));
    for (const auto& [p, conflicts] : points) {
      painter.setBrush(conflicts ? QBrush(SeriesColors[series]) : QBrush(Qt::white));
      DrawMarker(painter, p, series, inside);
    }
  }
  painter.restore();
}

}  // namespace

QSize ComparePlotSize() { return QSize(Width, Height); }

QString CaptionOf(int lane, const std::vector<TRunReport>& reports) {
  QString caption = Lanes[lane].Caption;
  for (const TScenarioParameter& p : ScenarioParameters) {
    const QString field = QString("{%1}").arg(p.Name);
    if (!caption.contains(field)) continue;
    const TScenario none;
    const TRunReport* least = nullptr;
    const TRunReport* most = nullptr;
    for (const TRunReport& r : reports) {
      if (least == nullptr || ParameterOf(r, p.Name) < ParameterOf(*least, p.Name)) least = &r;
      if (most == nullptr || ParameterOf(r, p.Name) > ParameterOf(*most, p.Name)) most = &r;
    }
    const std::string low = ScenarioValueText(least ? least->Scenario : none, p.Name);
    const std::string high = ScenarioValueText(most ? most->Scenario : none, p.Name);
    caption.replace(field, QString::fromStdString(low == high ? low : low + " to " + high));
  }
  return caption;
}

namespace {

// The background, the heading and the fonts of a chart.
QFont BeginChart(QPainter& painter, const QString& heading) {
  painter.fillRect(QRect(0, 0, Width, Height), QColor(248, 248, 248));
  QFont font("DejaVu Sans");
  font.setPixelSize(14);
  painter.setFont(font);
  QFont title = font;
  title.setPixelSize(18);
  title.setBold(true);
  painter.save();
  painter.setFont(title);
  painter.drawText(QRect(0, 8, Width, 30), Qt::AlignHCenter | Qt::AlignVCenter, heading);
  painter.restore();
  return font;
}


// The legend: a sample of each series' line and marker.
void DrawLegend(QPainter& painter, const QFont& font, const std::vector<TRunReport>& reports, bool filled = false) {
  const QFontMetrics metrics(font);
  int x = Width / 2 - 220;
  const int y = Height - 40;
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (int lane = 0; lane < LaneCount; ++lane) {
    const int series = lane % 3;
    painter.setPen(QPen(SeriesColors[series], 2.0, SeriesStyles[series]));
    painter.drawLine(QPointF(x, y), QPointF(x + 44, y));
    painter.setPen(QPen(SeriesColors[series], 1.5));
    painter.setBrush(filled ? QBrush(SeriesColors[series]) : QBrush(Qt::white));
    DrawMarker(painter, QPointF(x + 22, y), series, QRectF(0, 0, Width, Height));
    painter.setPen(Qt::black);
    const QString label = QString("lane %1: %2").arg(Lanes[lane].Number).arg(CaptionOf(lane, reports));
    painter.drawText(QPointF(x + 54, y + metrics.ascent() / 2.0 - 1), label);
    x += 54 + metrics.horizontalAdvance(label) + 40;
  }
}

// The six headline panels against the axis, with the legend.
void DrawHeadlines(QPainter& painter, const std::vector<TRunReport>& reports, const QString& heading,
                   const TAxis& axis) {
  const QFont font = BeginChart(painter, heading);

  const std::string flowTitle =
      reports.empty() || reports.front().Detectors.empty()
          ? std::string("flow at the end")
          : "flow at the " + std::to_string(reports.front().Detectors.back()) + " m detector";
  // Flow from 0 with the inflow beside it: both rules carry what arrives, and a difference
  // of a fraction of a percent stays as small as it is.
  const TPanel panels[] = {
      {"time from entry to line speed", "s, mean", [](const TLaneSummary& s) { return s.MeanTimeToLineSpeed; }},
      {"travel time from entry to 5 km", "s, mean", [](const TLaneSummary& s) { return s.TravelMean; }},
      {flowTitle.c_str(), "vehicles/h", EndFlow, [](const TLaneSummary& s) { return s.Inflow; }, "inflow", true},
      {"smallest time gap at line speed", "s", [](const TLaneSummary& s) { return s.LineTimeGap.Value; }},
      {"rms acceleration, forming", "m/s^2", [](const TLaneSummary& s) { return s.Comfort[0].RmsAccel; }, nullptr,
       nullptr, true},
      {"rms acceleration, manoeuvres", "m/s^2", [](const TLaneSummary& s) { return s.Comfort[1].RmsAccel; }, nullptr,
       nullptr, true},
  };
  // Three columns of two panels.
  for (int i = 0; i < 6; ++i)
    DrawPanel(painter, QRect(90 + (i % 3) * 385, 90 + (i / 3) * 370, 300, 270), panels[i], reports, axis);
  DrawLegend(painter, font, reports);
  // Runs with conflicts are told apart by their filled markers, said under the legend; without
  // any the chart has no such line.
  const bool conflicts = std::any_of(reports.begin(), reports.end(), [](const TRunReport& r) {
    return std::any_of(r.Lanes, r.Lanes + LaneCount, [](const TLaneSummary& s) { return ConflictsOf(s) > 0; });
  });
  if (conflicts) {
    painter.setPen(QColor(60, 60, 60));
    painter.drawText(QRect(40, Height - 28, Width - 80, QFontMetrics(font).height() + 2), Qt::AlignHCenter,
                     ConflictNote(reports.front().Criterion));
  }
}

}  // namespace

void DrawComparePlot(QPainter& painter, const std::vector<TRunReport>& reports) {
  const QString heading = reports.empty() ? QString("Lane 1 against lane 2")
                                          : QString("Lane 1 against lane 2 by train length: %1 ticks (%2 s) per run")
                                                .arg(reports.front().Ticks)
                                                .arg(reports.front().Ticks * static_cast<double>(SecondsPerTick), 0, 'f', 1);
  DrawHeadlines(painter, reports, heading, LengthAxis);
}

void DrawSweepPlot(QPainter& painter, const std::vector<TRunReport>& reports, const std::string& parameter) {
  const QString heading = reports.empty() ? QString("Lane 1 against lane 2")
                                          : QString("Lane 1 against lane 2 by %1: trains of %2, %3 ticks per run")
                                                .arg(QString::fromStdString(parameter))
                                                .arg(reports.front().Length)
                                                .arg(reports.front().Ticks);
  DrawHeadlines(painter, reports, heading, TAxis{QString::fromStdString(parameter), ParameterOf, parameter});
}

namespace {

double InflowAt(int32_t spacing) {
  TScenario s;
  s.SpacingPx = spacing;
  return static_cast<double>(InflowOf(s));
}

// An open marker with an arrow from it, `length` pixels long: up (below 0) where the scan ended
// before an overlap, so that the capacity is this inflow or more; down where even the largest
// spacing scanned overlapped, so that the capacity is below that inflow. `offset` moves the arrow
// aside, so that the arrows of lanes at the same point both show.
void DrawArrowed(QPainter& painter, QPointF p, int series, const QColor& colour, const QRectF& frame, double offset,
                 double length) {
  painter.setPen(QPen(colour, 1.5));
  painter.setBrush(Qt::white);
  DrawMarker(painter, p, series, frame);
  const double away = length < 0 ? -1.0 : 1.0;
  const QPointF foot = p + QPointF(offset, away * 6), tip = foot + QPointF(0, length);
  if (!frame.contains(tip)) return;
  painter.drawLine(foot, tip);
  QPainterPath head;
  head.moveTo(tip);
  head.lineTo(tip + QPointF(-4.5, -away * 8));
  head.lineTo(tip + QPointF(4.5, -away * 8));
  head.closeSubpath();
  painter.fillPath(head, colour);
}

// What limits a capacity, in a word, from the first conflict at the next smaller spacing: the
// states of its rear vehicle and of the vehicle ahead.
QString LimitWord(const TCapacity& c) {
  const TState rear = c.ConflictState, ahead = c.ConflictAheadState;
  if (rear == TState::Splitting || ahead == TState::Splitting) return "split";
  if (rear == TState::Braking || ahead == TState::Braking) return "braking";
  return StateName(rear);
}
// The words and what each means, in the order the note gives them.
const std::pair<QString, QString> LimitWords[] = {
    {"forming", "a vehicle closing up on the one ahead while its train forms in the queue"},
    {"accelerating", "a vehicle of a train accelerating to line speed"},
    {"cruising", "a vehicle at line speed"},
    {"braking", "a train braking to the slow speed, or a vehicle behind one"},
    {"split", "a train's leader catching the train ahead as it splits at the end of the line"},
};

// Train lengths as a line's name: runs of three or more consecutive lengths as "3-6", the
// others listed, then "vehicles" ("1 vehicle" alone).
QString LengthsText(std::vector<int32_t> lengths) {
  std::sort(lengths.begin(), lengths.end());
  QStringList parts;
  for (size_t i = 0; i < lengths.size();) {
    size_t j = i;
    while (j + 1 < lengths.size() && lengths[j + 1] == lengths[j] + 1) ++j;
    if (j >= i + 2) {
      parts << QString("%1%2%3").arg(lengths[i]).arg(QChar(0x2013)).arg(lengths[j]);
    } else {
      for (size_t k = i; k <= j; ++k) parts << QString::number(lengths[k]);
    }
    i = j + 1;
  }
  return parts.join(", ") + (lengths.size() == 1 && lengths[0] == 1 ? " vehicle" : " vehicles");
}

}  // namespace

void DrawCapacityPlot(QPainter& painter, const std::vector<TCapacity>& capacities, const TCapacityChart& chart) {
  const bool swept = !chart.Parameter.empty();
  // Held to a criterion, the capacity is free of conflicts rather than of overlaps.
  const TCriterion criterion = capacities.empty() ? TCriterion() : capacities.front().Criterion;
  const bool held = criterion.Active();
  const QString without = held ? "without a conflict" : "without an overlap";
  const QString heading =
      swept ? QString("Capacity of each rule by %1: the largest inflow it forms trains from %2")
                  .arg(QString::fromStdString(chart.Parameter), without)
            : QString("Capacity of each rule: the largest inflow it forms trains from %1").arg(without);
  const QFont font = BeginChart(painter, heading);
  const QFontMetrics metrics(font);
  auto across = [&](const TCapacity& c) {
    return swept ? QString::fromStdString(ScenarioValueText(c.Scenario, chart.Parameter)).toDouble()
                 : static_cast<double>(c.Length);
  };
  // The lines: one per lane, or one per lane and length against a swept parameter, each in
  // the order of what runs across.
  std::vector<int32_t> lengths;
  for (const TCapacity& c : capacities)
    if (std::find(lengths.begin(), lengths.end(), c.Length) == lengths.end()) lengths.push_back(c.Length);
  if (!swept) lengths = {0};
  struct TLine {
    int Lane;
    int32_t Length;
    std::vector<const TCapacity*> Points;
  };
  std::vector<TLine> lines;
  for (int lane = 0; lane < LaneCount; ++lane)
    for (const int32_t length : lengths) {
      TLine& line = lines.emplace_back(TLine{lane, length, {}});
      for (const TCapacity& c : capacities)
        if (c.Lane == Lanes[lane].Number && (length == 0 || c.Length == length)) line.Points.push_back(&c);
      std::sort(line.Points.begin(), line.Points.end(),
                [&](const TCapacity* a, const TCapacity* b) { return across(*a) < across(*b); });
    }

  // Against a parameter, each line is named by its train length beside its right end; the
  // lines of a lane that end together share one name. The frame leaves room for the longest.
  struct TLineName {
    int Lane;
    double Inflow;
    std::vector<int32_t> Lengths;
    QString Text;
  };
  std::vector<TLineName> names;
  if (swept)
    for (const TLine& line : lines) {
      if (line.Points.empty() || line.Points.back()->Capacity == 0) continue;
      const double inflow = InflowAt(line.Points.back()->Capacity);
      auto same = [&](const TLineName& n) { return n.Lane == line.Lane && n.Inflow == inflow; };
      const auto named = std::find_if(names.begin(), names.end(), same);
      if (named == names.end())
        names.push_back({line.Lane, inflow, {line.Length}, {}});
      else
        named->Lengths.push_back(line.Length);
    }
  int nameWidth = 0;
  for (TLineName& n : names) {
    n.Text = LengthsText(n.Lengths);
    nameWidth = std::max(nameWidth, metrics.horizontalAdvance(n.Text));
  }
  const int right = std::max(120, 8 + nameWidth + 16);
  const QRect area(120, 90, Width - 120 - right, Height - 290);

  // The inflow of the default spacing, drawn for reference; where no spacing scanned was free
  // of an overlap, the capacity is below the inflow of the largest one scanned.
  const int32_t defaultSpacing = TScenario().SpacingPx;
  const double reference = InflowAt(defaultSpacing);
  const double below = chart.Spacings.empty() ? 0.0 : InflowAt(chart.Spacings.back());
  double first = 1e300, last = -1e300, hi = std::max(1.0, reference);
  std::vector<double> xs;
  bool anyNone = false;
  for (const TCapacity& c : capacities) {
    const double x = across(c);
    first = std::min(first, x);
    last = std::max(last, x);
    if (std::find(xs.begin(), xs.end(), x) == xs.end()) xs.push_back(x);
    if (c.Capacity > 0) hi = std::max(hi, InflowAt(c.Capacity));
    if (c.Overlapping > 0 && c.Capacity > 0) hi = std::max(hi, InflowAt(c.Overlapping));
    anyNone |= c.Capacity == 0;
  }
  if (first > last) first = 1, last = 10;
  // Room above for the arrows of the points at the edge of the scan.
  hi += std::max(hi * 0.12, 1.0);
  const double lo = 0;
  // A margin either side, so that the intervals beside the markers stay inside.
  const double span = last > first ? last - first : 1, margin = span * 0.04;
  auto xOf = [&](double x) { return area.left() + (x - first + margin) / (span + 2 * margin) * area.width(); };
  auto yOf = [&](double v) { return area.bottom() - (v - lo) / (hi - lo) * area.height(); };
  DrawFrame(painter, area, "capacity (vehicles/h)",
            swept ? QString::fromStdString(chart.Parameter) : LengthAxis.Label, xs, lo, hi, xOf, yOf);

  const QRectF inside = InsideFrame(area);
  painter.save();
  painter.setClipRect(area);
  {
    painter.setPen(QPen(QColor(110, 110, 110), 1.5, Qt::DashLine));
    painter.drawLine(QPointF(area.left(), yOf(reference)), QPointF(area.right(), yOf(reference)));
    const QString text = QString("inflow at the default spacing, %1 px: %2 veh/h").arg(defaultSpacing).arg(reference, 0, 'f', 1);
    painter.setPen(QColor(90, 90, 90));
    painter.drawText(QPointF(area.right() - 6 - metrics.horizontalAdvance(text), yOf(reference) + metrics.ascent() + 3),
                     text);
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The points without a capacity, gathered where they fall together: lane and x.
  struct TNone {
    int Lane;
    double X;
    std::vector<int32_t> Lengths;
  };
  std::vector<TNone> nones;
  // The words that say what limits the points drawn, for the note; in a smaller type.
  std::set<QString> words;
  QFont small = font;
  small.setPixelSize(11);
  const QFontMetrics smallMetrics(small);
  for (const TLine& line : lines) {
    const int lane = line.Lane, series = lane % 3;
    const QColor colour = SeriesColors[series];
    // Each interval a bar beside its marker, lane 1 left of it and lane 2 right.
    const double offset = (lane - (LaneCount - 1) / 2.0) * 12.0;
    QPainterPath path;
    std::optional<QPointF> previous;
    for (const TCapacity* c : line.Points) {
      if (c->Capacity == 0) {
        previous.reset();
        continue;
      }
      const QPointF p(xOf(across(*c)), yOf(InflowAt(c->Capacity)));
      if (previous)
        if (const std::optional<QLineF> shown = LineWithin(QLineF(*previous, p), inside)) {
          if (path.elementCount() == 0 || path.currentPosition() != shown->p1()) path.moveTo(shown->p1());
          path.lineTo(shown->p2());
        }
      previous = p;
    }
    painter.setPen(QPen(colour, 2.0, SeriesStyles[series]));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    QColor band = colour;
    band.setAlpha(90);
    for (const TCapacity* c : line.Points) {
      if (c->Capacity == 0 || c->Overlapping == 0) continue;
      const double x = xOf(across(*c)) + offset;
      const double top = yOf(InflowAt(c->Overlapping)), bottom = yOf(InflowAt(c->Capacity));
      painter.fillRect(QRectF(x - 2.5, top, 5, bottom - top), band);
      painter.setPen(QPen(colour, 1.5));
      painter.drawLine(QPointF(x - 4, top), QPointF(x + 4, top));
      // What limits it, beside the bar's top: lane 1's to the left, the other lanes' to the right
      // (lane 1's too where the frame's edge would cut it).
      const QString limit = LimitWord(*c);
      words.insert(limit);
      painter.save();
      painter.setFont(small);
      const double width = smallMetrics.horizontalAdvance(limit);
      const double left = lane == 0 && x - 7 - width >= inside.left() + 2 ? x - 7 - width : x + 7;
      painter.drawText(QPointF(left, top + smallMetrics.ascent() / 2.0 - 1), limit);
      painter.restore();
    }
    for (const TCapacity* c : line.Points) {
      if (c->Capacity == 0) {
        const double x = across(*c);
        auto same = [&](const TNone& n) { return n.Lane == lane && n.X == x; };
        const auto none = std::find_if(nones.begin(), nones.end(), same);
        if (none == nones.end())
          nones.push_back({lane, x, {c->Length}});
        else
          none->Lengths.push_back(c->Length);
        continue;
      }
      const QPointF p(xOf(across(*c)), yOf(InflowAt(c->Capacity)));
      if (c->Overlapping == 0) {
        DrawArrowed(painter, p, series, colour, inside, offset, -22);
      } else {
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(colour);
        DrawMarker(painter, p, series, inside);
      }
    }
  }
  // Below the range: an open marker with an arrow down under the inflow of the largest spacing
  // scanned, each lane's beside the other's, and its label under them, a line a lane: the
  // lengths it stands for against a parameter, and the inflow the capacity is below.
  for (const TNone& n : nones) {
    const int series = n.Lane % 3;
    const QColor colour = SeriesColors[series];
    const double offset = (n.Lane - (LaneCount - 1) / 2.0) * 12.0;
    const QPointF p(xOf(n.X) + offset, yOf(below) + 14);
    DrawArrowed(painter, p, series, colour, inside, 0, 16);
    const QString text =
        (swept ? LengthsText(n.Lengths) + ": " : QString()) + QString("below %1").arg(below, 0, 'f', 0);
    const double width = metrics.horizontalAdvance(text);
    const double x = std::clamp(xOf(n.X) - width / 2, inside.left() + 2, inside.right() - 2 - width);
    painter.setPen(colour);
    painter.drawText(QPointF(x, yOf(below) + 40 + n.Lane * metrics.height() + metrics.ascent()), text);
  }
  painter.restore();
  // The names, in the margin at the right, moved apart where they would touch.
  std::sort(names.begin(), names.end(), [](const TLineName& a, const TLineName& b) { return a.Inflow > b.Inflow; });
  double above = -1e300;
  for (const TLineName& n : names) {
    const double y = std::max(yOf(n.Inflow), above + metrics.height());
    above = y;
    painter.setPen(SeriesColors[n.Lane % 3]);
    painter.drawText(QPointF(area.right() + 8, y + metrics.ascent() / 2.0 - 1), n.Text);
  }

  // The note: what was scanned, and how to read the marks.
  painter.setPen(QColor(60, 60, 60));
  std::vector<QString> notes = {
      QString("Spacings %1 px scanned, inflows %2 to %3 veh/h.")
          .arg(QString::fromStdString(SpacingsText(chart.Spacings)))
          .arg(InflowAt(chart.Spacings.back()), 0, 'f', 1)
          .arg(InflowAt(chart.Spacings.front()), 0, 'f', 1),
      held ? QString("Filled marker: the next smaller spacing had a conflict (%1, or an overlap); the capacity lies on "
                     "the bar, up to that inflow.")
                 .arg(CriterionText(criterion))
           : QString("Filled marker: the next smaller spacing overlapped; the capacity lies on the bar, up to that inflow."),
      QString("Open marker, arrow up: no %1 down to %2 px, the least scanned; the capacity is that inflow or more.")
          .arg(held ? "conflict" : "overlap")
          .arg(chart.Spacings.front()),
  };
  if (anyNone)
    notes.push_back(QString("Marker below the range, arrow down: %1 even at %2 px, the largest scanned; the "
                            "capacity is below its inflow.")
                        .arg(held ? "a conflict" : "an overlap")
                        .arg(chart.Spacings.back()));
  if (!words.empty()) {
    // Each word that appears, in a fixed order, with what it means.
    QStringList meant;
    for (const auto& [word, meaning] : LimitWords)
      if (words.count(word)) meant << QString("\"%1\": %2").arg(word, meaning);
    for (qsizetype i = 0; i < meant.size(); ++i) {
      const QString line = meant[i] + (i + 1 < meant.size() ? ";" : ".");
      notes.push_back(i > 0 ? line
                            : QString("Beside a bar, the first %1 at the next smaller spacing: ")
                                      .arg(held ? "conflict" : "overlap") +
                                  line);
    }
  }
  int noteTop = area.bottom() + 10 + 2 * metrics.height() + 14;
  for (const QString& line : notes) {
    painter.drawText(QRect(40, noteTop, Width - 80, metrics.height() + 2), Qt::AlignHCenter, line);
    noteTop += metrics.height() + 2;
  }

  // The legend names the lanes with the scenario's values, a swept one as its range.
  std::vector<TRunReport> runs;
  for (const TCapacity& c : capacities) runs.emplace_back().Scenario = c.Scenario;
  DrawLegend(painter, font, runs, true);
}
