#pragma once
// compare's chart: small multiples of the headline metrics against train length, lane 1
// and lane 2 as two series that differ in colour, line style and marker.
#include <string>
#include <vector>

#include <QSize>
#include <QString>

#include "analysis/report.h"

struct TCapacity;
struct TCapacityChart;

class QPainter;

QSize ComparePlotSize();
// A lane's caption for a legend. A caption may name a scenario parameter in braces ("slow
// to {slow_mps} m/s"): it shows the value of the runs drawn, or the least to the largest of
// them where they differ (a sweep of it), or the default without runs.
QString CaptionOf(int lane, const std::vector<TRunReport>& reports);
// Draws the chart; text needs a QGuiApplication.
void DrawComparePlot(QPainter& painter, const std::vector<TRunReport>& reports);
// A sweep's chart: the same panels against the swept parameter's values.
void DrawSweepPlot(QPainter& painter, const std::vector<TRunReport>& reports, const std::string& parameter);
// capacity's chart: the frontier, each lane's capacity inflow against train length, or against
// the swept parameter with a line per train length; each capacity with its interval up to the
// inflow that overlapped, an open marker with an arrow up where the scan ended first.
void DrawCapacityPlot(QPainter& painter, const std::vector<TCapacity>& capacities, const TCapacityChart& chart);
