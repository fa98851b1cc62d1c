#pragma once
// compare's chart: small multiples of the headline metrics against train length, lane 1
// and lane 2 as two series that differ in colour, line style and marker.
#include <vector>

#include <QSize>

#include "analysis/report.h"

class QPainter;

QSize ComparePlotSize();
// Draws the chart; text needs a QGuiApplication.
void DrawComparePlot(QPainter& painter, const std::vector<TRunReport>& reports);
