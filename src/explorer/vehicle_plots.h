#pragma once
// The selected vehicle's own figures: its record at the tick shown, each to the digits that mean
// something (the trace row's value in the tooltip and in a copy), and its speed, acceleration,
// jerk and gap over the run as four small plots with the tick shown as a cursor; the rows and
// the plots as files.
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/formats.h"
#include "analysis/records.h"

class QTableWidget;

// The rows as `run --trace` writes them: its header, then a line a record.
std::string VehicleRowsCsv(const std::vector<TTraceRecord>& rows);

// A figure of a record shown in the panel: its label, the trace's column, the unit and the
// decimals shown.
struct TVehicleFigure {
  const char* Label;
  const char* Column;
  const char* Unit;
  int32_t Places;
  std::optional<long double> (*Of)(const TTraceRecord& record);
};
extern const std::vector<TVehicleFigure> VehicleFigures;

// The value of a column of a trace row as the row writes it: "8.0000"; empty where it has none.
std::string TraceColumn(const std::string& row, const char* column);

// The panel's table of figures, which copies (Ctrl+C, its menu) the trace row's values of the
// rows selected, and the whole row with its header.
QTableWidget* NewVehicleFigures(QWidget* parent);
// Shows a record's figures (none: the table emptied).
void ShowVehicleFigures(QTableWidget* table, const std::optional<TTraceRecord>& record);
// The figures as the panel shows them, a line each: "speed: 8.00 m/s<br>".
QString VehicleFigureLines(const TTraceRecord& record);

// The four plots, of `ticks` ticks, with the cursor at a tick; in a widget or in a figure.
class TVehiclePlots : public QWidget {
  Q_OBJECT
 public:
  explicit TVehiclePlots(QWidget* parent);
  // `title` names the vehicle; no rows: nothing selected.
  void SetRows(const std::vector<TTraceRecord>* rows, int32_t ticks, const QString& title);
  void SetCursor(int32_t tick);
  int32_t Cursor() const { return Cursor_; }
  // Whether it draws a vehicle's rows.
  bool Plotted() const { return Rows_ != nullptr; }
  // The tick at a point of the widget, when it falls in a plot.
  std::optional<int32_t> TickAt(QPoint at) const;
  // The figure of the plots shown, through the companion's figure writer.
  std::string Figure(TFigureFormat format) const;
 signals:
  void Clicked(int32_t tick);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  const std::vector<TTraceRecord>* Rows_ = nullptr;
  int32_t Ticks_ = 1, Cursor_ = 0;
  QString Title_;
};
