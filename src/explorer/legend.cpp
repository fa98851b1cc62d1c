#include "explorer/legend.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <initializer_list>

#include "figures/chart.h"
#include "display/picture.h"
#include "figures/diagram.h"
#include "sim/lanes.h"
#include "sim/state.h"

namespace {

QColor ColorOf(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

// Dots as the picture draws them, side by side on its background: filled, or a ring.
QPixmap Dots(std::initializer_list<TColor> colors, bool ring = false) {
  const int d = 2 * DotRadius + 1, pitch = d + 3;
  QPixmap pixmap(static_cast<int>(colors.size()) * pitch + 3, d + 6);
  pixmap.fill(ColorOf(clSilver));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  int x = 3;
  for (TColor c : colors) {
    painter.setPen(ring ? QPen(ColorOf(c), 1) : QPen(Qt::NoPen));
    painter.setBrush(ring ? QBrush(Qt::NoBrush) : QBrush(ColorOf(c)));
    painter.drawEllipse(QRectF(x, 3, d, d));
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
  for (int y : {6, 6 + Lane2Offset - Lane1Offset}) painter.drawLine(0, y, pixmap.width(), y);
  return pixmap;
}

// A line of the diagram in a state's colour, as its own legend shows it.
QPixmap Swatch(const QColor& color) {
  QPixmap pixmap(22, 12);
  pixmap.fill(Qt::transparent);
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
  auto add = [&](const QPixmap& pixmap, const QString& text) {
    auto* sample = new QLabel(this);
    sample->setPixmap(pixmap);
    sample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    grid->addWidget(sample, row, 0);
    grid->addWidget(label, row++, 1);
    return label;
  };
  heading("The picture");
  Lanes_[0] = add(Row(), {});
  Lanes_[1] = new QLabel(this);
  Lanes_[1]->setWordWrap(true);
  grid->addWidget(Lanes_[1], row++, 1);
  // The colours the set-up and the passes give (sim/fleet.cpp, sim/transitions.h).
  add(Dots({clGreen, clBlack, clYellow}), "forming: each vehicle in its own colour, drawn at random");
  add(Dots({clWhite}), "forming and closed up: lane 1's leader and the followers that reached it; lane 2's "
                       "vehicles once slowed down");
  add(Dots({Red}), "accelerating to line speed");
  add(Dots({White}), "cruising at line speed (42 m/s)");
  add(Dots({Blue}), "braking; the train's number is written where it started to brake");
  add(Dots({clOlive, clBlack, clLime}), "splitting, lane 1: each vehicle in its home colour");
  add(Dots({clGreen, clBlack, clYellow}), "splitting, lane 2: each vehicle in its home colour");
  add(Dots({clBlack}, true), "the selected vehicle (a click on a dot; hover for its lane, number, state and train)");
  heading("The diagram");
  for (int state = 0; state < StateCount; ++state)
    add(Swatch(SpaceTimeStateColor(state)), SpaceTimeStateLabel(state));
  add(Swatch(QColor(255, 190, 0, 170)), "the selected vehicle's line; the red line is the tick shown");
  add(QPixmap(), "x: vehicles overlapping; dashed: lane 2's length changed");
  grid->setRowStretch(row, 1);
  SetRun(TRunReport{});
}

void TLegend::SetRun(const TRunReport& report) {
  Lanes_[0]->setText(QString("each row of the picture is %1 px of the track, read left to right and down; its upper "
                             "line is lane 1 (%2)")
                         .arg(RowLength)
                         .arg(CaptionOf(0, {report})));
  Lanes_[1]->setText(QString("its lower line is lane 2 (%1)").arg(CaptionOf(1, {report})));
}

QString TLegend::Text() const {
  QStringList lines;
  for (const QLabel* label : findChildren<QLabel*>())
    if (!label->text().isEmpty()) lines << label->text();
  return lines.join('\n');
}
