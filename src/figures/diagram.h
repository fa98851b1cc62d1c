#pragma once
// Draws the time-distance diagram of a run (analysis/spacetime.h) with Qt.
#include <QSize>

#include "analysis/spacetime.h"

class QPainter;

// The figure's size for its rows.
QSize SpaceTimeSize(const TSpaceTimeData& data);
// Draws the figure; text needs a QGuiApplication.
void DrawSpaceTime(QPainter& painter, const TSpaceTimeData& data);
