/*
 * Builds a two-column grid of small samples and their captions, first for the track picture, then
 * for the diagram. The constructor lays the rows out once and leaves empty what depends on the
 * run: the dot samples, remembered in Dots_ with their colours, and the captions of the two lanes.
 * SetRun fills these in, first from an empty report at the end of construction, then again for
 * each report it is handed. The samples use the drawing code's own radius, offsets and state
 * colours where it offers them.
 */
#include "explorer/legend.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "figures/chart.h"
#include "display/picture.h"
#include "figures/diagram.h"
#include "sim/lanes.h"
#include "sim/state.h"

namespace {

QColor ColorOf(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

// Dots as the picture draws them, side by side on its background; with `ring`, one dot in the
// ring the picture draws around the selected vehicle.
QPixmap Dots(const std::vector<TColor>& colors, bool ring) {
  // A dot is its centre pixel and a radius on both sides, and a ring adds 4 pixels all round. With
  // a radius of 3, three plain dots have d 7 and pitch 10, a pixmap of 33 by 13; one ringed dot
  // has pitch 18 and takes 21 by 21. Either way 3 pixels of background stay at the edges.
  const int d = 2 * DotRadius + 1, around = ring ? 4 : 0, pitch = d + 2 * around + 3;
  QPixmap pixmap(static_cast<int>(colors.size()) * pitch + 3, d + 2 * around + 6);
  pixmap.fill(ColorOf(clSilver));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  int x = 3 + around;
  for (TColor c : colors) {
    // Set afresh for each dot, because the ring below leaves its pen on the painter and would
    // outline the next dot.
    painter.setPen(Qt::NoPen);
    // With a ring, the colour given is the ring's and the dot itself is filled with Red.
    painter.setBrush(ColorOf(ring ? Red : c));
    painter.drawEllipse(QRectF(x, 3 + around, d, d));
    if (ring) {
      painter.setPen(QPen(ColorOf(c), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(QRectF(x - around, 3, d + 2 * around, d + 2 * around));
    }
    x += pitch;
  }
  return pixmap;
}

// A row of the track: lane 1's line over lane 2's, as far apart as in the picture.
QPixmap Row() {
  QPixmap pixmap(44, Lane2Offset - Lane1Offset + 12);
  pixmap.fill(ColorOf(clSilver));
  QPainter painter(&pixmap);
  painter.setPen(ColorOf(clBlack));
  // The 12 spare pixels of height are split about the lines: with offsets 10 apart the pixmap is
  // 22 high and the lines lie at 6 and 16.
  for (int y : {6, 6 + Lane2Offset - Lane1Offset}) painter.drawLine(0, y, pixmap.width(), y);
  return pixmap;
}

// A line of the diagram in a state's colour, as its own legend shows it.
QPixmap Swatch(const QColor& color) {
  QPixmap pixmap(22, 12);
  pixmap.fill(Qt::transparent);
  // The painter is a temporary, so it has finished with the pixmap before the return.
  QPainter(&pixmap).fillRect(QRect(0, 3, 22, 6), color);
  return pixmap;
}

}  // namespace

TLegend::TLegend(QWidget* parent) : QWidget(parent) {
  setObjectName("legend");
  auto* grid = new QGridLayout(this);
  grid->setColumnStretch(1, 1);
  grid->setVerticalSpacing(4);
  int row = 0;
  auto heading = [&](const QString& text) {
    auto* label = new QLabel("<b>" + text + "</b>", this);
    grid->addWidget(label, row++, 0, 1, 2);
  };
  // Puts a sample and its caption in one row and moves to the next. A null pixmap leaves the
  // sample's label in place but empty.
  auto add = [&](const QPixmap& pixmap, const QString& text) {
    auto* sample = new QLabel(this);
    if (!pixmap.isNull()) sample->setPixmap(pixmap);
    sample->setObjectName("sample");
    sample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    grid->addWidget(sample, row, 0);
    grid->addWidget(label, row++, 1);
    return label;
  };
  auto dots = [&](std::vector<TColor> colors, const QString& text, bool ring = false) {
    add(QPixmap(), text);
    // add has already moved on, so the label just made is in row - 1. Its pixmap waits for SetRun,
    // as the dots' size belongs to the run.
    Dots_.push_back({static_cast<QLabel*>(grid->itemAtPosition(row - 1, 0)->widget()), std::move(colors), ring});
  };
  heading("The picture");
  Lanes_[0] = add(Row(), {});
  // Lane 2's caption gets no sample of its own: the one beside lane 1's shows both lines.
  Lanes_[1] = new QLabel(this);
  Lanes_[1]->setWordWrap(true);
  grid->addWidget(Lanes_[1], row++, 1);
  // The colours the set-up and the passes give (sim/fleet.cpp, sim/transitions.h).
  dots({clGreen, clBlack, clYellow}, "forming: each vehicle in its own colour, drawn at random");
  dots({clWhite}, "forming and closed up: lane 1's leader and the followers that reached it; lane 2's "
                       "vehicles once slowed down");
  dots({Red}, "accelerating to line speed");
  dots({White}, "cruising at line speed (42 m/s)");
  dots({Blue}, "braking; the train's number is written where it started to brake");
  dots({clOlive, clBlack, clLime}, "splitting, lane 1: each vehicle in its home colour");
  dots({clGreen, clBlack, clYellow}, "splitting, lane 2: each vehicle in its home colour");
  dots({clBlack}, "the selected vehicle (a click on a dot; hover for its lane, number, state and train)", true);
  heading("The diagram");
  for (int state = 0; state < StateCount; ++state)
    add(Swatch(SpaceTimeStateColor(state)), SpaceTimeStateLabel(state));
  add(Swatch(QColor(255, 190, 0, 170)), "the selected vehicle's line; the red line is the tick shown");
  add(QPixmap(), "x: vehicles overlapping; dashed: lane 2's length changed");
  // row is now one past the last row used; giving it the stretch keeps the rows together at the
  // top of a tall dock.
  grid->setRowStretch(row, 1);
  // Must stay last, as it goes through Dots_ and both labels in Lanes_.
  SetRun(TRunReport{});
}

void TLegend::SetRun(const TRunReport& report) {
  for (const TDots& d : Dots_) d.Sample->setPixmap(Dots(d.Colors, d.Ring));
  Lanes_[0]->setText(QString("each row of the picture is %1 px of the track, read left to right and down; its upper "
                             "line is lane 1 (%2)")
                         .arg(RowLength)
                         .arg(CaptionOf(0, {report})));
  Lanes_[1]->setText(QString("its lower line is lane 2 (%1)").arg(CaptionOf(1, {report})));
}

QString TLegend::Text() const {
  QStringList lines;
  // The samples are labels too, but hold a pixmap and no text, so they drop out. Headings keep
  // their bold tags.
  for (const QLabel* label : findChildren<QLabel*>())
    if (!label->text().isEmpty()) lines << label->text();
  return lines.join('\n');
}
