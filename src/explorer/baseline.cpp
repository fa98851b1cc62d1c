// The summary of the run shown, and of a baseline pinned beside it: "Pin as baseline" keeps the
// run shown with its report and diagram; the summary then shows both and each metric's
// difference; "Swap" shows the baseline and keeps the run shown as the baseline; "Clear".
#include "explorer/baseline.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/decimal.h"
#include "explorer/command.h"
#include "explorer/window.h"
#include "sim/lanes.h"

std::vector<TMetric> MetricsOf(const TRunReport& report) { return MetricsFor(report.Detectors, report.Criterion.Active()); }

const TMetric* MetricByKey(const std::vector<TMetric>& metrics, const std::string& key) {
  for (const TMetric& m : metrics)
    if (m.Key == key) return &m;
  return nullptr;
}

std::vector<TMetric> MetricsOfBoth(const std::vector<TMetric>& shown, const std::vector<TMetric>& baseline) {
  std::vector<TMetric> rows = shown;
  // Each of the baseline's own after the row of the one before it in the baseline's order.
  size_t at = 0;
  for (const TMetric& m : baseline) {
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const TMetric& r) { return r.Key == m.Key; });
    if (found != rows.end()) {
      at = static_cast<size_t>(found - rows.begin()) + 1;
    } else {
      rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), m);
      ++at;
    }
  }
  return rows;
}

namespace {
// A value as MetricText writes it ("-12.345") in units of 10^-places.
std::optional<int64_t> ScaledText(const std::string& text, int32_t places) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::optional<TDecimalText> d = DecimalTextOf(negative ? text.substr(1) : text);
  if (!d) return std::nullopt;
  const std::optional<int64_t> scaled = Scaled(*d, places);
  if (!scaled) return std::nullopt;
  return negative ? -*scaled : *scaled;
}
}  // namespace

std::optional<std::string> DifferenceText(const std::string& now, const std::string& then, int32_t places) {
  const std::optional<int64_t> a = ScaledText(now, places), b = ScaledText(then, places);
  if (!a || !b) return std::nullopt;
  const int64_t d = *a - *b;
  return (d > 0 ? "+" : d < 0 ? "-" : "") + Unscaled(d < 0 ? -d : d, places);
}

// The window's side.

QWidget* TExplorerWindow::SummaryPanel() {
  auto* panel = new QWidget(this);
  auto* box = new QVBoxLayout(panel);
  box->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  auto* pin = new QPushButton("Pin as baseline", panel);
  pin->setObjectName("pin_baseline");
  pin->setToolTip("keep the run shown as the baseline: the summary then shows it beside the runs to come, and "
                  "each metric's difference from it");
  SwapButton_ = new QPushButton("Swap", panel);
  SwapButton_->setObjectName("swap_baseline");
  SwapButton_->setToolTip("show the baseline's run, and keep the run shown as the baseline");
  ClearButton_ = new QPushButton("Clear", panel);
  ClearButton_->setObjectName("clear_baseline");
  ClearButton_->setToolTip("no baseline");
  connect(pin, &QPushButton::clicked, this, [this] { PinBaseline(); });
  connect(SwapButton_, &QPushButton::clicked, this, [this] { SwapBaseline(); });
  connect(ClearButton_, &QPushButton::clicked, this, [this] { ClearBaseline(); });
  buttons->addWidget(pin);
  buttons->addWidget(SwapButton_);
  buttons->addWidget(ClearButton_);
  DifferencesOnly_ = new QCheckBox("\u0394 only", panel);
  DifferencesOnly_->setObjectName("differences_only");
  DifferencesOnly_->setToolTip("with a baseline, only the differences (each value in its tooltip), to fit a narrow dock");
  connect(DifferencesOnly_, &QCheckBox::toggled, this, [this] { ShowSummary(); });
  buttons->addStretch(1);
  BaselineNote_ = new QLabel(panel);
  BaselineNote_->setObjectName("baseline_note");
  BaselineNote_->setWordWrap(true);
  BaselineNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // In rows of their own, so that the dock stays as narrow as the others (the picture keeps its width).
  box->addLayout(buttons);
  box->addWidget(DifferencesOnly_);
  box->addWidget(BaselineNote_);
  box->addWidget(Summary_, 1);
  panel->setFocusProxy(Summary_);
  return panel;
}

void TExplorerWindow::PinBaseline() {
  Baseline_ = TBaseline{Run(), Report_, Diagram_, ScenarioFile_};
  DiagramView_->SetBaseline(Baseline_->Diagram);
  ShowSummary();
}

void TExplorerWindow::SwapBaseline() {
  if (!Baseline_) return;
  TBaseline former = std::move(*Baseline_);
  Baseline_ = TBaseline{Run(), Report_, Diagram_, ScenarioFile_};
  DiagramView_->SetBaseline(Baseline_->Diagram);
  ScenarioFile_ = former.ScenarioFile;
  Apply(former.Run);
}

void TExplorerWindow::ClearBaseline() {
  Baseline_.reset();
  DiagramView_->SetBaseline(std::nullopt);
  ShowSummary();
}

void TExplorerWindow::ShowSummary() {
  // Both lanes of the run shown; with a baseline, both of its lanes and each lane's difference
  // (shown - baseline) beside them, in each metric's own units and places.
  const bool both = Baseline_.has_value();
  const std::vector<TMetric> mine = MetricsOf(Report_);
  const std::vector<TMetric> theirs = both ? MetricsOf(Baseline_->Report) : std::vector<TMetric>();
  const std::vector<TMetric> rows = both ? MetricsOfBoth(mine, theirs) : mine;
  QStringList headers{"metric"};
  for (int32_t lane = 0; lane < LaneCount; ++lane) headers << QString("lane %1").arg(Lanes[lane].Number);
  if (both) {
    for (int32_t lane = 0; lane < LaneCount; ++lane) headers << QString("baseline lane %1").arg(Lanes[lane].Number);
    for (int32_t lane = 0; lane < LaneCount; ++lane) headers << QString("\u0394 lane %1").arg(Lanes[lane].Number);
  }
  Summary_->clear();
  Summary_->setColumnCount(static_cast<int>(headers.size()));
  Summary_->setHorizontalHeaderLabels(headers);
  Summary_->setRowCount(static_cast<int>(rows.size()));
  for (size_t row = 0; row < rows.size(); ++row) {
    const int r = static_cast<int>(row);
    const TMetric& m = rows[row];
    auto* label = new QTableWidgetItem(QString::fromStdString(m.Label));
    label->setData(Qt::UserRole, QString::fromStdString(m.Key));  // the row's metric, for what reads the table
    Summary_->setItem(r, 0, label);
    // Each report's values by its own metric of the key (a detector's index is its own).
    const TMetric* now = MetricByKey(mine, m.Key);
    const TMetric* then = both ? MetricByKey(theirs, m.Key) : nullptr;
    std::string texts[MaxLaneCount], baseTexts[MaxLaneCount];
    std::optional<double> values[MaxLaneCount];
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      texts[lane] = now ? MetricText(*now, Report_.Lanes[lane], "-") : "-";
      if (now && now->Of) values[lane] = now->Of(Report_.Lanes[lane], now->Detector);
      Summary_->setItem(r, 1 + lane, new QTableWidgetItem(QString::fromStdString(texts[lane])));
    }
    // The lane that does better is marked, when both have a value and they differ as shown.
    if (m.Better != TBetter::Neither && values[0] && values[1] && texts[0] != texts[1]) {
      const int better = (*values[0] > *values[1]) == (m.Better == TBetter::More) ? 0 : 1;
      QTableWidgetItem* item = Summary_->item(r, 1 + better);
      item->setText(item->text() + " \u2713");
      item->setBackground(QColor(210, 240, 210));
      item->setToolTip("the better lane on this row");
    }
    if (!both) continue;
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      baseTexts[lane] = then ? MetricText(*then, Baseline_->Report.Lanes[lane], "-") : "-";
      Summary_->setItem(r, 1 + LaneCount + lane, new QTableWidgetItem(QString::fromStdString(baseTexts[lane])));
      const std::optional<std::string> d = DifferenceText(texts[lane], baseTexts[lane], m.Decimals);
      auto* item = new QTableWidgetItem(d ? QString::fromStdString(*d) : QString("-"));
      item->setToolTip(QString("shown %1, baseline %2").arg(QString::fromStdString(texts[lane]), QString::fromStdString(baseTexts[lane])));
      // Better or worse than the baseline, where more or less is better.
      if (d && m.Better != TBetter::Neither && (*d)[0] != '0') {
        const bool better = ((*d)[0] == '+') == (m.Better == TBetter::More);
        item->setBackground(better ? QColor(210, 240, 210) : QColor(245, 215, 215));
        item->setToolTip(item->toolTip() + (better ? ": better than the baseline" : ": worse than the baseline"));
      }
      Summary_->setItem(r, 1 + 2 * LaneCount + lane, item);
    }
  }
  for (int column = 1; column <= 2 * LaneCount; ++column)
    Summary_->setColumnHidden(column, both && DifferencesOnly_->isChecked());
  // The labels wrap in a column of their own width, so that the numbers stay in view.
  Summary_->resizeColumnsToContents();
  Summary_->setColumnWidth(0, 150);
  Summary_->resizeRowsToContents();
  MarkSummaryTicks();  // the cells that go to their tick
  SwapButton_->setEnabled(both);
  ClearButton_->setEnabled(both);
  DifferencesOnly_->setEnabled(both);
  if (!both) {
    BaselineNote_->setText("No baseline: Pin as baseline keeps the run shown to compare the next ones with.");
    return;
  }
  // The baseline as the command line gives its run.
  std::string line = CommandLineFor(Baseline_->Run, 0, "-");
  line = line.substr(0, line.find(" --picture "));
  BaselineNote_->setText("Baseline: " + QString::fromStdString(line) + "; \u0394 = shown - baseline.");
}
