#pragma once
// The energy chart of compare --plot-energy: each rule's energy per vehicle-km against the
// train length, with and without drafting, and the share drafting saves.
#include <vector>

#include <QSize>

class QPainter;
struct TRunReport;

QSize EnergyPlotSize();
void DrawEnergyPlot(QPainter& painter, const std::vector<TRunReport>& reports);
