#pragma once
// Draws the time-distance diagram of a run (analysis/spacetime.h) with Qt.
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
