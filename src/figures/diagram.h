#pragma once
// Draws the time-distance diagram of a run (analysis/spacetime.h) with Qt: the companion's
// figure, and the panels one at a time for a view that lays them out at its own size.
#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>

#include "analysis/spacetime.h"

class QPainter;

// The figure's size for its rows.
QSize SpaceTimeSize(const TSpaceTimeData& data);
// Where the panel of a row and a lane lies in the figure: its frame, time across from the
// row's TimeFrom at the left to its TimeTo at the right.
QRect SpaceTimePanel(const TSpaceTimeData& data, int row, int lane);
// Draws the figure; text needs a QGuiApplication.
void DrawSpaceTime(QPainter& painter, const TSpaceTimeData& data);

// The figure's text beside its title: axis numbers and names, headings (bold), the legend.
QFont SpaceTimeFont();
// The colour of a state's lines, and its name in the legend.
QColor SpaceTimeStateColor(int state);
const char* SpaceTimeStateLabel(int state);

// Where a time (s) and a distance (m) of a range fall in a panel's area, and back: time
// across from the area's left edge, distance up from its bottom edge.
struct TSpaceTimeScale {
  QRect Area;
  TSpaceTimeRange Range;
  double X(double seconds) const;
  double Y(double metres) const;
  double SecondsAt(double x) const;
  double MetresAt(double y) const;
};

// The samples a panel of `range` draws: the finer set where it covers the range.
const TSampleSet& SpaceTimeSamples(const TSpaceTimeData& data, const TSpaceTimeRange& range);

// What a panel showed, for the legend.
struct TSpaceTimeDrawn {
  bool States[StateCount] = {};
  bool Overlaps = false, LengthChanges = false;
  void Add(const TSpaceTimeDrawn& other);
};

// What a view changes in the figure's panel: a second run's lines drawn faded under the
// run's (a baseline to compare with), and the text fitted to a panel of any size (the heading
// cut to its width, the distance axis's name shortened to its height, fewer numbers on an
// axis where they would crowd). A range without a name leaves it out of the heading.
struct TSpaceTimePanelStyle {
  const TSpaceTimeData* Under = nullptr;
  bool Fit = false;
};

// One lane's panel of `range` in `area` as the figure draws it: frame, grid, axes with their
// numbers and names, heading, the vehicles' lines and the marks, in the painter's font.
TSpaceTimeDrawn DrawSpaceTimePanel(QPainter& painter, const QRect& area, const TSpaceTimeData& data,
                                   const TSpaceTimeRange& range, int lane, const TSpaceTimePanelStyle& style = {});
// The legend of what panels drew, on the line at `y`, centred across 0..width, in the
// painter's font.
void DrawSpaceTimeLegend(QPainter& painter, int width, int y, const TSpaceTimeDrawn& drawn);
