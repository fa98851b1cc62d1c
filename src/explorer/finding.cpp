// Finding things in the explorer: the vehicle under the pointer and its tooltip, "find vehicle
// N", the run's moments to jump to grouped by kind, and the summary's cells that hold a tick.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "analysis/metrics.h"
#include "display/picture.h"
#include "explorer/legend.h"
#include "explorer/window.h"
#include "sim/lanes.h"
#include "sim/state.h"
#include "sim/units.h"

namespace {

// Where a summary cell keeps the tick it holds.
constexpr int SummaryTickRole = Qt::UserRole + 1;

QString TimeOf(int32_t tick) { return QString::number(static_cast<double>(tick * SecondsPerTick), 'f', 1); }

// Braking starts are listed in menus of this many trains where a lane has more.
constexpr int TrainsPerMenu = 25;

}  // namespace

std::optional<TSelection> TExplorerWindow::VehicleAt(QPoint at) {
  // The nearest vehicle whose dot holds the point; later vehicles cover earlier ones, so of
  // two at the same distance the later is the one seen.
  Timeline_.Seek(Shown());
  std::optional<TSelection> best;
  int64_t bestDistance = INT64_MAX;
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    for (int32_t k = 1; k <= FleetSize; ++k) {
      int32_t x, y;
      if (!PositionToPoint(Lanes[lane].Vehicles[k].Pos, Lanes[lane].Offset, x, y)) continue;
      const int64_t dx = x - at.x(), dy = y - at.y();
      if (std::abs(dx) > DotRadius || std::abs(dy) > DotRadius) continue;
      const int64_t d = dx * dx + dy * dy;
      if (d > static_cast<int64_t>(DotRadius) * DotRadius) continue;
      if (d <= bestDistance) {
        bestDistance = d;
        best = TSelection{Lanes[lane].Number, k};
      }
    }
  return best;
}

QString TExplorerWindow::DotTip(QPoint at) {
  const std::optional<TSelection> hit = VehicleAt(at);
  if (!hit) return {};
  const TVehicle& v = Lanes[hit->Lane - 1].Vehicles[hit->Vehicle];
  // Its train as the events number them: the one of its last change up to the tick shown.
  int32_t train = 0;
  for (const TExplorerEvent& e : Events_) {
    if (e.Tick > Shown()) break;
    if (e.Lane == hit->Lane && e.Vehicle == hit->Vehicle) train = e.Train;
  }
  return QString("lane %1, vehicle %2\n%3, %4")
      .arg(hit->Lane)
      .arg(hit->Vehicle)
      .arg(StateName(StateOf(v)))
      .arg(train > 0 ? QString("train %1").arg(train) : QString("no train started yet"));
}

void TExplorerWindow::ShowDotTip(QPoint at, QPoint global) {
  const QString tip = DotTip(at);
  if (tip.isEmpty()) QToolTip::hideText();
  else QToolTip::showText(global, tip, PictureView_);
}

bool TExplorerWindow::FindVehicle(int32_t lane, int32_t vehicle) {
  if (lane < 1 || lane > LaneCount || vehicle < 1 || vehicle > Run().Scenario.Vehicles) {
    statusBar()->showMessage(QString("no vehicle %1 in lane %2: lanes 1 to %3, vehicles 1 to %4")
                                 .arg(vehicle).arg(lane).arg(LaneCount).arg(Run().Scenario.Vehicles), 5000);
    return false;
  }
  const TLane& l = Lanes[lane - 1];
  // Where it is at a tick: still queued (-1), on the picture (0), or past its last row (1).
  // A vehicle never moves back, so each holds for one stretch of ticks.
  auto place = [&](int32_t tick) {
    Timeline_.Seek(tick);
    const long double pos = SettledPos(l, vehicle);
    if (!(pos >= 0.0L)) return -1;
    int32_t x, y;
    PositionToPoint(pos, l.Offset, x, y);
    return y < PictureHeight ? 0 : 1;
  };
  const int32_t from = Shown();
  const int where = place(from);
  std::optional<int32_t> target = from;
  if (where != 0) {
    // The first tick on the picture after `from`, or the last before it: the diagram's samples
    // (every few ticks) narrow the search, the run itself decides each tick.
    const TSampleSet& set = Diagram_.Coarse;
    int32_t lo = where < 0 ? from : 0, hi = where < 0 ? Run().Ticks : from;
    if (vehicle <= set.Vehicles)
      for (size_t i = 0; i < set.Ticks.size(); ++i) {
        const float m = set.Metres[lane - 1][i * static_cast<size_t>(set.Vehicles) + static_cast<size_t>(vehicle - 1)];
        const int32_t t = set.Ticks[i];
        if (where < 0 && m < 0.0f && t > lo && t < hi) lo = t;
        if (where < 0 && m > 1.0f && t > lo && t < hi) hi = t;
        if (where > 0 && m < 4990.0f && t > lo && t < hi) lo = t;
        if (where > 0 && m > static_cast<float>(TrackEndMetres) + 10.0f && t > lo && t < hi) hi = t;
      }
    if (where < 0) {
      // The least tick in lo..hi on the picture or past it.
      if (place(hi) < 0) {
        target.reset();
      } else {
        while (hi - lo > 1) {
          const int32_t mid = lo + (hi - lo) / 2;
          (place(mid) < 0 ? lo : hi) = mid;
        }
        target = hi;
      }
    } else {
      // The greatest tick in lo..hi not past the picture.
      if (place(lo) > 0) {
        target.reset();
      } else {
        while (hi - lo > 1) {
          const int32_t mid = lo + (hi - lo) / 2;
          (place(mid) > 0 ? hi : lo) = mid;
        }
        target = lo;
      }
    }
  }
  if (target) ShowTick(*target);
  else ShowTick(from);
  Select(TSelection{lane, vehicle});
  if (!target)
    statusBar()->showMessage(QString("lane %1, vehicle %2 is not on the track in this run").arg(lane).arg(vehicle), 5000);
  else if (*target != from)
    statusBar()->showMessage(QString("lane %1, vehicle %2: %3 at tick %4, shown there")
                                 .arg(lane).arg(vehicle)
                                 .arg(where < 0 ? "on the track from" : "last on the picture").arg(*target), 5000);
  return target.has_value();
}

void TExplorerWindow::OpenFind() {
  QDialog dialog(this);
  dialog.setWindowTitle("Find vehicle");
  auto* form = new QFormLayout(&dialog);
  auto* lane = new QComboBox(&dialog);
  for (int32_t l = 0; l < LaneCount; ++l) lane->addItem(QString("lane %1").arg(Lanes[l].Number), Lanes[l].Number);
  auto* number = new QSpinBox(&dialog);
  number->setRange(1, Run().Scenario.Vehicles);
  number->setToolTip(QString("the vehicle's number in its lane's queue, 1 to %1").arg(Run().Scenario.Vehicles));
  if (Selection_) {
    lane->setCurrentIndex(Selection_->Lane - 1);
    number->setValue(Selection_->Vehicle);
  }
  form->addRow("lane", lane);
  form->addRow("vehicle", number);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText("Find");
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  number->setFocus();
  number->selectAll();
  if (dialog.exec() == QDialog::Accepted) FindVehicle(lane->currentData().toInt(), number->value());
}

void TExplorerWindow::FillJumps() {
  // The run's moments in groups of a kind, each in "Jump to" and in the Go menu: overlaps and
  // conflicts, the smallest gaps (selecting the rear vehicle of the pair), each train's start
  // of braking.
  for (QMenu* group : JumpGroups_) {
    JumpMenu_->removeAction(group->menuAction());
    GoMenu_->removeAction(group->menuAction());
    group->deleteLater();
  }
  JumpGroups_.clear();
  auto group = [&](const QString& title) {
    auto* menu = new QMenu(title, this);
    JumpMenu_->addMenu(menu);
    GoMenu_->addMenu(menu);
    JumpGroups_.push_back(menu);
    return menu;
  };
  auto jump = [&](QMenu* menu, const QString& text, int32_t tick, std::optional<TSelection> vehicle = std::nullopt) {
    QAction* action = menu->addAction(QString("%1, tick %2 (%3 s)").arg(text).arg(tick).arg(TimeOf(tick)));
    action->setData(tick);
    connect(action, &QAction::triggered, this, [this, tick, vehicle] {
      ShowTick(tick);
      if (vehicle) Select(*vehicle);
    });
  };
  auto none = [](QMenu* menu) {
    if (menu->isEmpty()) menu->addAction("none in this run")->setEnabled(false);
  };

  QMenu* overlaps = group("Overlaps and conflicts");
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    const TLaneSummary& s = Report_.Lanes[lane];
    if (s.Overlaps > 0) jump(overlaps, QString("lane %1: first overlap").arg(lane + 1), s.FirstOverlapTick);
    if (Report_.Criterion.Active() && s.Conflicts > 0)
      jump(overlaps, QString("lane %1: first conflict, vehicle %2").arg(lane + 1).arg(s.FirstConflictVehicle),
           s.FirstConflictTick, TSelection{lane + 1, s.FirstConflictVehicle});
  }
  none(overlaps);

  QMenu* gaps = group("Smallest gaps");
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    const TLaneSummary& s = Report_.Lanes[lane];
    const std::pair<const TExtremeSummary*, const char*> extremes[] = {
        {&s.LineGap, "smallest gap at line speed, %1 m"},
        {&s.LineTimeGap, "smallest time gap at line speed, %1 s"},
        {&s.FormingGap, "smallest gap while forming, %1 m"}};
    for (const auto& [extreme, label] : extremes)
      if (extreme->Value && extreme->Vehicle > 0)
        jump(gaps,
             QString("lane %1: ").arg(lane + 1) + QString(label).arg(*extreme->Value, 0, 'f', 4) +
                 QString(", vehicle %1").arg(extreme->Vehicle),
             extreme->Tick, TSelection{lane + 1, extreme->Vehicle});
  }
  none(gaps);

  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    std::vector<const TExplorerEvent*> starts;
    std::vector<int32_t> seen;
    for (const TExplorerEvent& e : Events_)
      if (e.Lane == lane + 1 && e.To == "braking" && e.Train > 0 && std::find(seen.begin(), seen.end(), e.Train) == seen.end()) {
        seen.push_back(e.Train);
        starts.push_back(&e);
      }
    QMenu* braking = group(QString("Braking starts, lane %1 (%2 trains)").arg(lane + 1).arg(starts.size()));
    const bool split = starts.size() > TrainsPerMenu + TrainsPerMenu / 5;
    QMenu* part = braking;
    for (size_t i = 0; i < starts.size(); ++i) {
      if (split && i % TrainsPerMenu == 0) {
        const size_t last = std::min(starts.size(), i + TrainsPerMenu) - 1;
        part = braking->addMenu(QString("trains %1 to %2, ticks %3 to %4")
                                    .arg(starts[i]->Train).arg(starts[last]->Train)
                                    .arg(starts[i]->Tick).arg(starts[last]->Tick));
      }
      jump(part, QString("train %1").arg(starts[i]->Train), starts[i]->Tick);
    }
    none(braking);
  }
}

void TExplorerWindow::MarkSummaryTicks() {
  // A cell of a lane whose metric is a tick goes to that tick when clicked, and looks it.
  // Each row's metric by its key (ShowSummary), a baseline's own rows among them.
  const std::vector<TMetric> metrics = MetricsFor(Report_.Detectors, Report_.Criterion.Active());
  for (int row = 0; row < Summary_->rowCount(); ++row) {
    const QTableWidgetItem* label = Summary_->item(row, 0);
    const TMetric* found = label ? MetricByKey(metrics, label->data(Qt::UserRole).toString().toStdString()) : nullptr;
    if (found == nullptr || !found->AtTick || !found->Of) continue;
    const TMetric& m = *found;
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      QTableWidgetItem* item = Summary_->item(row, 1 + lane);
      const std::optional<double> tick = m.Of(Report_.Lanes[lane], m.Detector);
      if (item == nullptr || !tick) continue;
      item->setData(SummaryTickRole, static_cast<int32_t>(*tick));
      item->setForeground(palette().link());
      QFont font = item->font();
      font.setUnderline(true);
      item->setFont(font);
      item->setToolTip(QString("click to go to tick %1").arg(static_cast<int32_t>(*tick)));
    }
  }
}

bool TExplorerWindow::JumpFromSummary(int row, int column) {
  const QTableWidgetItem* item = Summary_->item(row, column);
  const QVariant tick = item ? item->data(SummaryTickRole) : QVariant();
  if (!tick.isValid()) return false;
  ShowTick(tick.toInt());
  return true;
}

void TExplorerWindow::ShowFindings() {
  FillJumps();
  MarkSummaryTicks();
  Legend_->SetRun(Report_);
}
