/*
 * Draws and fills the vehicle panel and plots from the trace records of one selected vehicle. The
 * plots, on screen or in a figure file, share one layout and one drawing routine, and a click is
 * turned back into a tick through that same layout. The table shows rounded figures, while its
 * tooltips and copies take their text from the record's CSV row, looked up by column name. The
 * widget only borrows the rows: the window owns them and hands them over again whenever they
 * change, then moves the cursor to the tick shown.
 */
#include "explorer/vehicle_plots.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "analysis/run.h"
#include "analysis/spacetime.h"
#include "explorer/window.h"
#include "figures/figure.h"
#include "sim/state.h"
#include "sim/units.h"

namespace {

// The four plots: what each draws, from the record, in which unit.
struct TPlot {
  const char* Title;
  // Gives no value where the record has none, which breaks the curve there. A plain function
  // pointer, so the lambdas below can capture nothing.
  std::optional<long double> (*Of)(const TTraceRecord&);
};
const TPlot Plots[] = {
    {"speed (m/s)", [](const TTraceRecord& r) -> std::optional<long double> { return r.SpeedMps; }},
    {"acceleration (m/s\u00b2)", [](const TTraceRecord& r) { return r.AccelMps2; }},
    {"jerk (m/s\u00b3)", [](const TTraceRecord& r) { return r.JerkMps3; }},
    {"gap to the vehicle ahead (m)", [](const TTraceRecord& r) { return r.GapMetres; }},
};
// Must match the entries of Plots, and divide evenly by the 4, 2 or 1 columns LayoutOf chooses, or
// plots would be left without a row.
constexpr int PlotCount = 4;

// Where the title and each plot's frame lie in a picture of `size`: four across where it is wide,
// two by two where it is about square, one above the other where it is tall.
struct TPlotLayout {
  QRect Title;
  // The plotting areas alone: the value labels, titles and time labels lie outside them.
  QRect Frames[PlotCount];
};
// Both the drawing and TickAt call this, so a click lands on the tick drawn there as long as both
// pass the same size and font metrics.
TPlotLayout LayoutOf(QSize size, const QFontMetrics& metrics) {
  TPlotLayout layout;
  const int line = metrics.height();
  layout.Title = QRect(0, 0, size.width(), line + 6);
  const double aspect = static_cast<double>(size.width()) / std::max(1, size.height());
  // 1200 x 300 has aspect 4 and gives four columns in one row; 1200 x 800 has 1.5 and gives two by
  // two; 300 x 800 has 0.375 and gives one column of four.
  const int columns = aspect >= 3 ? 4 : aspect >= 0.75 ? 2 : 1;
  const int rows = PlotCount / columns;
  // Room for the widest value label expected, left of each frame.
  const int left = metrics.horizontalAdvance("-000.00") + 10;
  const int cellWidth = size.width() / columns, cellHeight = (size.height() - layout.Title.height()) / rows;
  for (int i = 0; i < PlotCount; ++i) {
    const int column = i % columns, row = i / columns;
    const QRect cell(column * cellWidth, layout.Title.height() + row * cellHeight, cellWidth, cellHeight);
    // A text line and 8 pixels are kept above the frame for its title, and as much below for the
    // time labels, hence the two lines and 16 taken off the height. In a small cell the size can
    // come out negative.
    layout.Frames[i] = QRect(cell.left() + left, cell.top() + line + 8, cell.width() - left - 10,
                             cell.height() - 2 * line - 16);
  }
  return layout;
}

// Tick 0 falls on the frame's first pixel column and the last tick on its last. In a frame 101
// pixels wide, tick 50 of 200 lies 25 pixels from the left. TickAt is the inverse, so change the
// two together.
double XOf(const QRect& frame, int32_t tick, int32_t ticks) {
  return frame.left() + static_cast<double>(tick) / std::max(1, ticks) * (frame.width() - 1);
}

// Null rows still give the frames, grid and cursor, with the hint in place of an empty title. It
// keeps no state, so the widget and the exported figure get the same drawing.
void DrawPlots(QPainter& painter, QSize size, const std::vector<TTraceRecord>* rows, int32_t ticks, int32_t cursor,
               const QString& title) {
  const QFontMetrics metrics(painter.font());
  const TPlotLayout layout = LayoutOf(size, metrics);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  painter.setPen(Qt::black);
  painter.drawText(layout.Title.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   title.isEmpty() ? QString("Click a dot to plot its vehicle's speed, acceleration, jerk and gap.") : title);
  for (int i = 0; i < PlotCount; ++i) {
    const QRect frame = layout.Frames[i];
    // Also passes over the negative sizes LayoutOf can give, before anything divides by or scales
    // to them.
    if (frame.width() < 20 || frame.height() < 20) continue;
    // The range of its values over the run, from 0.
    double lo = 0, hi = 0;
    if (rows)
      for (const TTraceRecord& r : *rows)
        if (const auto v = Plots[i].Of(r)) lo = std::min(lo, static_cast<double>(*v)), hi = std::max(hi, static_cast<double>(*v));
    // With no rows, no values or only zeros the range is empty; a range of 1 keeps the step and
    // yOf from dividing by zero.
    if (hi - lo < 1e-9) hi = lo + 1;
    // As many grid lines as their labels have room for, up to four.
    const double step = NiceCeiling((hi - lo) / std::clamp(frame.height() / (2 * metrics.height()), 1, 4));
    // Both ends move outwards to whole steps, so 0 is itself a grid line: with a step of 1, a
    // range of -1.3 to 2.1 becomes -2 to 3.
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    // Painter coordinates grow downwards, so lo maps to the frame's bottom row and hi to its top
    // row.
    auto yOf = [&](double v) { return frame.bottom() - (v - lo) / (hi - lo) * (frame.height() - 1); };
    painter.setPen(Qt::black);
    painter.drawText(QRect(frame.left(), frame.top() - metrics.height() - 4, frame.width(), metrics.height()),
                     Qt::AlignLeft | Qt::AlignBottom, Plots[i].Title);
    // Adding step repeatedly gathers rounding error; the half step of slack keeps the top line
    // from being missed.
    for (double v = lo; v <= hi + step / 2; v += step) {
      // A value within half a step of 0 is the zero line, drawn darker. Its label below is forced
      // to 0, or rounding could print something like 1e-17.
      painter.setPen(std::abs(v) < step / 2 ? QColor(150, 150, 150) : QColor(228, 228, 228));
      painter.drawLine(QPointF(frame.left(), yOf(v)), QPointF(frame.right(), yOf(v)));
      painter.setPen(Qt::black);
      painter.drawText(QRectF(0, yOf(v) - metrics.height() / 2.0, frame.left() - 4, metrics.height()),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(std::abs(v) < step / 2 ? 0.0 : v, 'g', 4));
    }
    painter.drawText(QRect(frame.left(), frame.bottom() + 2, frame.width(), metrics.height()), Qt::AlignLeft | Qt::AlignTop, "0 s");
    painter.drawText(QRect(frame.left(), frame.bottom() + 2, frame.width(), metrics.height()), Qt::AlignRight | Qt::AlignTop,
                     QString::number(ticks * static_cast<double>(SecondsPerTick), 'f', 1) + " s");
    // The line, broken where the vehicle has no value (queued, no vehicle ahead).
    if (rows) {
      QPainterPath path;
      bool open = false;
      for (const TTraceRecord& r : *rows) {
        const auto v = Plots[i].Of(r);
        if (!v) {
          open = false;
          continue;
        }
        const QPointF p(XOf(frame, r.Tick, ticks), yOf(static_cast<double>(*v)));
        // The first value after a gap starts a new piece of the path, so no line is drawn across
        // ticks without a value.
        if (open) path.lineTo(p);
        else path.moveTo(p);
        open = true;
      }
      // Smoothing is on for the curve alone; the straight grid, cursor and frame lines are drawn
      // without it.
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(QPen(QColor(0, 114, 178), 1.2));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(path);
      painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // The tick shown.
    painter.setPen(QPen(QColor(213, 94, 0), 1));
    painter.drawLine(QPointF(XOf(frame, cursor, ticks), frame.top()), QPointF(XOf(frame, cursor, ticks), frame.bottom()));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // An outline with a one-pixel pen covers one pixel more than its rectangle each way, so the
    // rectangle is shrunk to end on the frame's last pixels.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
  }
}

// The value as the trace row writes it, not rounded to the panel's decimals as in ShownText. A
// column that is empty or not in the header gives "-".
QString FullText(const TTraceRecord& record, const TVehicleFigure& f) {
  char row[CsvRowSize];
  // TraceCsv's count includes the line's newline, which the -1 drops; left in, it would cling to
  // the last column's value. The call fills the buffer before the string copies from it, as
  // arguments are evaluated first.
  const std::string line(row, TraceCsv(record, row) - 1);
  const std::string value = TraceColumn(line, f.Column);
  return value.empty() ? QString("-") : QString::fromStdString(value) + " " + QString::fromUtf8(f.Unit);
}

QString ShownText(const TTraceRecord& record, const TVehicleFigure& f) {
  const auto v = f.Of(record);
  return v ? QString::fromStdString(FixedText(*v, f.Places)) + " " + QString::fromUtf8(f.Unit) : QString("-");
}

}  // namespace

std::string VehicleRowsCsv(const std::vector<TTraceRecord>& rows) {
  std::string text = TraceHeader;
  char row[CsvRowSize];
  // The full count is used here, so each row keeps its newline.
  for (const TTraceRecord& r : rows) text.append(row, TraceCsv(r, row));
  return text;
}

// The order here is the order of the table's rows and of VehicleFigureLines. Each column name must
// be spelt as in TraceHeader, or the tooltip and copy lose their value while the cell still shows
// one. Lambdas over plain numbers state their return type because a function returning a bare
// number would not convert to the pointer type of Of.
const std::vector<TVehicleFigure> VehicleFigures = {
    {"position", "pos_m", "m", 3, [](const TTraceRecord& r) -> std::optional<long double> { return r.PosMetres; }},
    {"position in the picture", "pos_px", "px", 2, [](const TTraceRecord& r) -> std::optional<long double> { return r.PosPx; }},
    {"speed", "speed_mps", "m/s", 2, [](const TTraceRecord& r) -> std::optional<long double> { return r.SpeedMps; }},
    {"acceleration", "accel_mps2", "m/s\u00b2", 3, [](const TTraceRecord& r) { return r.AccelMps2; }},
    {"jerk", "jerk_mps3", "m/s\u00b3", 3, [](const TTraceRecord& r) { return r.JerkMps3; }},
    {"gap to the vehicle ahead", "gap_m", "m", 2, [](const TTraceRecord& r) { return r.GapMetres; }},
    {"time gap", "time_gap_s", "s", 2, [](const TTraceRecord& r) { return r.TimeGapSeconds; }},
    {"closing speed", "closing_mps", "m/s", 2, [](const TTraceRecord& r) { return r.ClosingMps; }},
    {"power", "power_kw", "kW", 2,
     [](const TTraceRecord& r) -> std::optional<long double> {
       return r.PowerKw ? std::optional<long double>(*r.PowerKw) : std::nullopt;
     }},
    {"energy so far", "energy_kj", "kJ", 2,
     [](const TTraceRecord& r) -> std::optional<long double> { return static_cast<long double>(r.EnergyKj); }},
};

// Walks the header and the row side by side, a field at a time. With header "a,b,c" and row
// "1,,3", "b" gives an empty text and "c" gives "3". Names are compared whole, so a prefix does
// not match. An unknown column, or a row that ends early, gives an empty text too.
std::string TraceColumn(const std::string& row, const char* column) {
  // The header's names and the row's values, both separated by commas, none holding one.
  std::string header = TraceHeader;
  // Drops the header's newline, which would otherwise be part of the last column's name.
  header.pop_back();
  size_t name = 0, value = 0;
  for (;;) {
    // find gives npos at the last field; min turns that into the end of the text.
    const size_t nameEnd = std::min(header.find(',', name), header.size());
    const size_t valueEnd = std::min(row.find(',', value), row.size());
    if (header.compare(name, nameEnd - name, column) == 0) return row.substr(value, valueEnd - value);
    if (nameEnd == header.size() || valueEnd == row.size()) return "";
    name = nameEnd + 1;
    value = valueEnd + 1;
  }
}

QTableWidget* NewVehicleFigures(QWidget* parent) {
  auto* table = new QTableWidget(0, 2, parent);
  table->setObjectName("vehicle_figures");
  table->horizontalHeader()->hide();
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The actions added to the table below become its context menu.
  table->setContextMenuPolicy(Qt::ActionsContextMenu);
  table->setToolTip("each figure to the digits that mean something; its tooltip and Copy give the trace row's value");
  // A copy gives the trace row's values of the rows selected, "column,value" a line.
  auto* copy = new QAction("Copy", table);
  copy->setShortcut(QKeySequence::Copy);
  // The copy key acts only while the table itself has the focus, leaving it to other widgets
  // elsewhere.
  copy->setShortcutContext(Qt::WidgetShortcut);
  QObject::connect(copy, &QAction::triggered, table, [table] {
    QString text;
    // Relies on ShowVehicleFigures having put an item in both cells of every row; item() would
    // give null for an empty cell.
    for (int row = 0; row < table->rowCount(); ++row)
      if (table->item(row, 0)->isSelected() || table->item(row, 1)->isSelected())
        text += table->item(row, 1)->data(Qt::UserRole).toString() + "\n";
    QApplication::clipboard()->setText(text);
  });
  auto* copyRow = new QAction("Copy the trace row", table);
  QObject::connect(copyRow, &QAction::triggered, table, [table] {
    QApplication::clipboard()->setText(table->property("trace_row").toString());
  });
  table->addAction(copy);
  table->addAction(copyRow);
  return table;
}

void ShowVehicleFigures(QTableWidget* table, const std::optional<TTraceRecord>& record) {
  if (!record) {
    table->setRowCount(0);
    // Cleared with the rows, so that copying the trace row cannot give the record shown before.
    table->setProperty("trace_row", QString());
    return;
  }
  char row[CsvRowSize];
  const std::string line(row, TraceCsv(*record, row) - 1);
  table->setProperty("trace_row", QString::fromUtf8(TraceHeader) + QString::fromStdString(line) + "\n");
  table->setRowCount(static_cast<int>(VehicleFigures.size()));
  for (size_t i = 0; i < VehicleFigures.size(); ++i) {
    const TVehicleFigure& f = VehicleFigures[i];
    auto* label = new QTableWidgetItem(QString::fromUtf8(f.Label));
    auto* value = new QTableWidgetItem(ShownText(*record, f));
    const QString full = FullText(*record, f);
    value->setToolTip(QString("%1 = %2, as the trace writes it").arg(f.Column, full));
    label->setToolTip(value->toolTip());
    // What Copy puts on the clipboard for this row, such as "speed_mps,8.0000". The visible text
    // is rounded and carries its unit, so it is not used for that.
    value->setData(Qt::UserRole, QString("%1,%2").arg(f.Column, QString::fromStdString(TraceColumn(line, f.Column))));
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The table takes ownership of the items and deletes those they replace, so refilling it at
    // each tick leaks nothing.
    table->setItem(static_cast<int>(i), 0, label);
    table->setItem(static_cast<int>(i), 1, value);
  }
  table->resizeColumnToContents(0);
  table->resizeRowsToContents();
}

QString VehicleFigureLines(const TTraceRecord& record) {
  QString text;
  for (const TVehicleFigure& f : VehicleFigures) text += QString::fromUtf8(f.Label) + ": " + ShownText(record, f) + "<br>";
  return text;
}

TVehiclePlots::TVehiclePlots(QWidget* parent) : QWidget(parent) {
  setObjectName("vehicle_plots");
  setMinimumSize(240, 160);
  setToolTip("the selected vehicle's speed, acceleration, jerk and gap over the run; a click jumps to that time");
  setFocusPolicy(Qt::ClickFocus);  // a click leaves a field being edited, and the time keys act
}

// Keeps the pointer, not a copy: the vector must outlive its use here, and a change to its
// contents needs another call to be drawn. Ticks is at least 1, so a run of no ticks still has a
// time axis.
void TVehiclePlots::SetRows(const std::vector<TTraceRecord>* rows, int32_t ticks, const QString& title) {
  Rows_ = rows;
  Ticks_ = std::max(1, ticks);
  Title_ = title;
  update();
}

void TVehiclePlots::SetCursor(int32_t tick) {
  // The window sets the cursor from several places for one tick; the repeats cost no repaint.
  if (tick == Cursor_) return;
  Cursor_ = tick;
  update();
}

std::optional<int32_t> TVehiclePlots::TickAt(QPoint at) const {
  const TPlotLayout layout = LayoutOf(size(), fontMetrics());
  for (const QRect& frame : layout.Frames)
    if (frame.contains(at)) {
      // In a frame 101 pixels wide over 200 ticks, a click 25 pixels in is a share of 0.25, which
      // gives tick 50.
      const double share = static_cast<double>(at.x() - frame.left()) / std::max(1, frame.width() - 1);
      return std::clamp(static_cast<int32_t>(std::lround(share * Ticks_)), 0, Ticks_);
    }
  return std::nullopt;
}

std::string TVehiclePlots::Figure(TFigureFormat format) const {
  // A fixed size, so the file is laid out two by two however the widget is shaped.
  const QSize size(1200, 800);
  const QByteArray bytes = RenderFigure(format, size, Title_, [&](QPainter& painter) {
    DrawPlots(painter, size, Rows_, Ticks_, Cursor_, Title_);
  });
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void TVehiclePlots::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawPlots(painter, size(), Rows_, Ticks_, Cursor_, Title_);
}

void TVehiclePlots::mousePressEvent(QMouseEvent* event) {
  // Clicks on titles, labels or the space between plots give no tick and are ignored.
  if (const auto tick = TickAt(event->position().toPoint())) emit Clicked(*tick);
}

void TExplorerWindow::UpdatePlots() {
  // The selected vehicle's rows as the plots draw them, drawn again when they are other rows.
  const std::vector<TTraceRecord>& rows = SelectedRows();
  // The address and the count alone could match by chance, since the rows of a new run may be
  // allocated where the old ones were; Runs() is compared to tell them apart. The old address is
  // only compared, never read through.
  if (rows.data() != Plotted_ || rows.size() != PlottedSize_ || Runs() != PlottedRuns_) {
    Plotted_ = rows.data();
    PlottedSize_ = rows.size();
    PlottedRuns_ = Runs();
    if (rows.empty())
      Plots_->SetRows(nullptr, Run().Ticks, "");
    else
      Plots_->SetRows(&rows, Run().Ticks,
                      QString("lane %1, vehicle %2: speed, acceleration, jerk and gap over %3 ticks")
                          .arg(rows.front().Lane).arg(rows.front().Vehicle).arg(Run().Ticks));
  }
  // Outside the condition, as the tick moves on while the rows stay the same.
  Plots_->SetCursor(Shown());
}
