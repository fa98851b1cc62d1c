/*
 * Draws sampled vehicle positions into an image with one panel per lane and a shared legend below.
 * RenderSpaceTime prepares the canvas, font and title, then calls DrawPanel per lane, which maps
 * ticks and metres to pixels and paints grid, axes, vehicle lines and captions in that order,
 * later layers over earlier ones. The samples are flat arrays indexed by sample * Vehicles +
 * vehicle, so both arrays of a lane need an entry for every vehicle at every sampled tick.
 * DrawPanel measures its labels with the font already set on the painter.
 */
#include "cli/spacetime.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QVector>

#include "sim/units.h"

namespace {

// The diagram is drawn in double precision.
constexpr int32_t Vehicles = VehicleCount;
constexpr double TrackMetres = static_cast<double>(TrackEndMetres);
constexpr double TickSeconds = static_cast<double>(SecondsPerTick);

// One colour per state, in state order: forming, accelerating, cruising, braking, splitting.
const QColor StateColors[StateCount] = {QColor(46, 139, 87), QColor(214, 39, 40), QColor(64, 64, 64),
                               QColor(31, 119, 180), QColor(255, 127, 14)};
// Indexed by the same state number as StateColors, so the two arrays must keep the same order.
const char* const StateLabels[StateCount] = {"forming", "accelerating", "cruising (42 m/s)", "braking",
                                    "splitting"};

// A tick spacing of 1, 2 or 5 times a power of ten that gives at most `most` intervals.
double NiceStep(double span, int most) {
  // The step starts at 1 and is never smaller. For a span of 300 and at most 8 intervals, 1, 2, 5,
  // 10 and 20 give too many, and 50 gives 6, so 50 is returned.
  double step = 1.0;
  while (span / step > most) {
    if (span / (step * 2) <= most) return step * 2;
    if (span / (step * 5) <= most) return step * 5;
    step *= 10;
  }
  return step;
}

// Up to six significant digits without trailing zeros, so 50.0 is labelled 50.
QString Number(double value) {
  return QString::number(value, 'g', 6);
}

void DrawPanel(QPainter& painter, const QRect& area, const TSpaceTimeSamples& samples, int lane) {
  // At least one tick, since xOf divides by this value and a run of zero ticks would make it zero.
  const double seconds = std::max(1, samples.Ticks) * TickSeconds;
  auto xOf = [&](int32_t tick) { return area.left() + tick * TickSeconds / seconds * area.width(); };
  // Pixel rows count downwards, so the distance is subtracted from the bottom edge to make it grow
  // upwards.
  auto yOf = [&](double metres) { return area.bottom() - metres / TrackMetres * area.height(); };

  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(area, Qt::white);

  // Grid and axis labels.
  const QFontMetrics metrics(painter.font());
  painter.setPen(QColor(225, 225, 225));
  for (int km = 1; km < 5; ++km) painter.drawLine(QPointF(area.left(), yOf(km * 1000.0)), QPointF(area.right(), yOf(km * 1000.0)));
  const double step = NiceStep(seconds, 8);
  for (double s = step; s < seconds; s += step)
    painter.drawLine(QPointF(area.left() + s / seconds * area.width(), area.top()),
                     QPointF(area.left() + s / seconds * area.width(), area.bottom()));
  painter.setPen(Qt::black);
  for (int km = 0; km <= 5; ++km) {
    const QString text = QString::number(km);
    const double y = yOf(km * 1000.0);
    painter.drawLine(QPointF(area.left() - 5, y), QPointF(area.left(), y));
    painter.drawText(QPointF(area.left() - 9 - metrics.horizontalAdvance(text), y + metrics.ascent() / 2.0 - 1), text);
  }
  // The slack keeps the label at the right edge when rounding leaves seconds just below a multiple
  // of the step.
  for (double s = 0; s <= seconds + 1e-9; s += step) {
    const QString text = Number(s);
    const double x = area.left() + s / seconds * area.width();
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 5));
    painter.drawText(QPointF(x - metrics.horizontalAdvance(text) / 2.0, area.bottom() + 8 + metrics.ascent()), text);
  }

  // The vehicles: one segment between consecutive samples, coloured by the state at the
  // later one, while the vehicle is on the track.
  const size_t count = samples.SampleTicks.size();
  const std::vector<float>& metres = samples.Metres[lane];
  const std::vector<uint8_t>& states = samples.States[lane];
  QVector<QLineF> segments[StateCount];
  for (int32_t v = 0; v < Vehicles; ++v) {
    // Starts at the second sample because each segment needs the one before it; with fewer than
    // two samples nothing is drawn.
    for (size_t i = 1; i < count; ++i) {
      const float a = metres[(i - 1) * Vehicles + v];
      const float b = metres[i * Vehicles + v];
      // A negative position at either end drops the segment. Only the earlier end is compared with
      // the track's end, so the segment in which a vehicle leaves is kept and the clip rectangle
      // cuts it at the panel's border.
      if (a < 0.0f || b < 0.0f || a > TrackMetres) continue;
      // Keeps the index inside the arrays: a state number beyond the last takes the last state's
      // colour.
      const uint8_t state = std::min<uint8_t>(states[i * Vehicles + v], StateCount - 1);
      segments[state].append(QLineF(xOf(samples.SampleTicks[i - 1]), yOf(a), xOf(samples.SampleTicks[i]), yOf(b)));
    }
  }
  // Clipping and antialiasing apply to the vehicle lines alone; the restore below undoes both
  // before the frame and the captions, which lie partly outside the area.
  painter.save();
  painter.setClipRect(area);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Segments grouped by state need one pen change per colour. Where lines overlap, the higher
  // state number ends up on top.
  for (int state = 0; state < StateCount; ++state) {
    painter.setPen(QPen(StateColors[state], 1.0));
    painter.drawLines(segments[state]);
  }
  painter.restore();

  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline extends one pixel past the rectangle's width and height, so both are
  // reduced by one to stay inside the area.
  painter.drawRect(area.adjusted(0, 0, -1, -1));
  QFont bold = painter.font();
  bold.setBold(true);
  painter.save();
  painter.setFont(bold);
  const QString heading = QString("Lane %1: %2").arg(Lanes[lane].Number).arg(Lanes[lane].Rule);
  painter.drawText(QPointF(area.left(), area.top() - 8), heading);
  painter.restore();
  const QString timeLabel = "time (s)";
  painter.drawText(QPointF(area.center().x() - metrics.horizontalAdvance(timeLabel) / 2.0,
                           area.bottom() + 12 + 2 * metrics.height()), timeLabel);
  painter.save();
  // The origin moves to the label's place before the rotation, so the text turns about that point
  // and reads upwards; half its width is then subtracted along the rotated axis to centre it.
  painter.translate(area.left() - 38, area.center().y());
  painter.rotate(-90);
  const QString distanceLabel = "distance from the entry (km)";
  painter.drawText(QPointF(-metrics.horizontalAdvance(distanceLabel) / 2.0, 0), distanceLabel);
  painter.restore();
}

}  // namespace

QImage RenderSpaceTime(const TSpaceTimeSamples& samples) {
  QImage image(SpaceTimeWidth, SpaceTimeHeight, QImage::Format_RGB32);
  image.fill(QColor(248, 248, 248));
  QPainter painter(&image);
  QFont font("DejaVu Sans");
  font.setPixelSize(14);
  painter.setFont(font);

  QFont titleFont = font;
  titleFont.setPixelSize(18);
  titleFont.setBold(true);
  painter.save();
  painter.setFont(titleFont);
  painter.setPen(Qt::black);
  painter.drawText(QRect(0, 8, SpaceTimeWidth, 30), Qt::AlignHCenter | Qt::AlignVCenter,
                   QString::fromStdString("Time-distance diagram: " + samples.Title));
  painter.restore();

  // Each panel leaves 90 pixels on its left for the distance labels and 30 on its right within the
  // pitch of 800, so the second one starts at 890.
  for (int lane = 0; lane < LaneCount; ++lane)
    DrawPanel(painter, QRect(90 + SpaceTimePanelPitch * lane, 80, 680, 700), samples, lane);

  // Legend: one swatch per state, centred under the panels.
  const QFontMetrics metrics(font);
  int width = 0;
  // These advances must match those of the drawing loop below, or the legend is no longer centred:
  // a 22-pixel swatch and 6 of gap, the text, then 24 before the next entry.
  for (const char* label : StateLabels) width += 28 + metrics.horizontalAdvance(label) + 24;
  int x = (SpaceTimeWidth - width) / 2;
  const int y = 862;
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int state = 0; state < StateCount; ++state) {
    painter.fillRect(QRect(x, y - 3, 22, 6), StateColors[state]);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(x + 28, y + metrics.ascent() / 2.0 - 1), StateLabels[state]);
    x += 28 + metrics.horizontalAdvance(StateLabels[state]) + 24;
  }
  // Painting ends here so that the painter is no longer active on the image when it is returned.
  painter.end();
  return image;
}
