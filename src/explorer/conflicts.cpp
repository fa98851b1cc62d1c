// The conflicts of the tick shown and "play until": the safety criterion as two controls of the
// scenario, its conflicts ringed over the picture (by the picture's view, never drawn into the
// picture), the jump to the run's first conflict, and the search forward for the next conflict,
// gap below a value or state change.
#include "explorer/conflicts.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

#include "analysis/decimal.h"
#include "display/picture.h"
#include "explorer/command.h"
#include "explorer/controls.h"
#include "explorer/window.h"
#include "sim/state.h"

void HoldPositions(TLanePositions& held, int32_t tick) {
  held.Tick = tick;
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    const TLane& l = Lanes[lane];
    std::vector<long double>& pos = held.Pos[lane];
    pos.resize(static_cast<size_t>(FleetSize) + 1);
    // The deferred queue stands below 0 wherever it is settled to: off the track, and behind
    // every vehicle that is on it.
    const int32_t queue = QueueFrom(l);
    pos[0] = l.Vehicles[0].Pos;
    for (int32_t v = 1; v <= FleetSize; ++v) pos[static_cast<size_t>(v)] = v < queue ? SettledPos(l, v) : l.Vehicles[v].Pos;
  }
}

std::vector<TConflict> ConflictsOf(const TLanePositions& before, const TLanePositions& now, const TCriterion& criterion) {
  std::vector<TConflict> conflicts;
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    const std::vector<long double>& pos = now.Pos[lane];
    const std::vector<long double>& prior = before.Pos[lane];
    const int32_t last = static_cast<int32_t>(std::min(pos.size(), prior.size())) - 1;
    // As the summary's sweep: a vehicle on the track behind another, its gap in pixels and its
    // move in the tick.
    for (int32_t v = 2; v <= last; ++v) {
      const long double p = pos[static_cast<size_t>(v)];
      if (OnTrack(p) && IsConflict(criterion, pos[static_cast<size_t>(v) - 1] - p, p - prior[static_cast<size_t>(v)]))
        conflicts.push_back({lane, v});
    }
  }
  return conflicts;
}

bool ConflictBegins(const std::vector<TConflict>& before, const std::vector<TConflict>& now) {
  // Both in lane order and from the front.
  auto order = [](const TConflict& a, const TConflict& b) { return a.Lane != b.Lane ? a.Lane < b.Lane : a.Vehicle < b.Vehicle; };
  for (const TConflict& c : now)
    if (!std::binary_search(before.begin(), before.end(), c, order)) return true;
  return false;
}

std::optional<long double> GapMetresOf(const TLanePositions& held, int32_t lane, int32_t vehicle) {
  const std::vector<long double>& pos = held.Pos[lane];
  if (vehicle < 2 || static_cast<size_t>(vehicle) >= pos.size()) return std::nullopt;
  const long double p = pos[static_cast<size_t>(vehicle)];
  if (!OnTrack(p)) return std::nullopt;
  return (pos[static_cast<size_t>(vehicle) - 1] - p) * MetresPerPixel;
}

namespace {
// Whether each vehicle's gap (of the one asked for, or of all) is below the search's in `at`.
void GapsBelow(const TUntilSearch& s, const TLanePositions& at, std::vector<char> (&below)[MaxLaneCount]) {
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    const size_t n = at.Pos[lane].size();
    below[lane].assign(n, 0);
    for (size_t v = 2; v < n; ++v) {
      if (s.Until.Vehicle && (s.Until.Vehicle->first != lane + 1 || s.Until.Vehicle->second != static_cast<int32_t>(v)))
        continue;
      const std::optional<long double> gap = GapMetresOf(at, lane, static_cast<int32_t>(v));
      below[lane][v] = gap && *gap < s.Until.GapMetres;
    }
  }
}
}  // namespace

void BeginSearch(TUntilSearch& s) {
  s.Conflicts.clear();
  if (s.Until.Kind == TPlayUntil::Conflict && s.At.Tick >= 1) s.Conflicts = ConflictsOf(s.Before, s.At, s.Criterion);
  if (s.Until.Kind == TPlayUntil::GapBelow) GapsBelow(s, s.At, s.Below);
}

bool SearchStep(TUntilSearch& s) {
  std::swap(s.Before, s.At);
  HoldPositions(s.At, s.Before.Tick + 1);
  if (s.Until.Kind == TPlayUntil::Conflict) {
    std::vector<TConflict> now = ConflictsOf(s.Before, s.At, s.Criterion);
    const bool begins = ConflictBegins(s.Conflicts, now);
    s.Conflicts = std::move(now);
    return begins;
  }
  if (s.Until.Kind != TPlayUntil::GapBelow) return false;
  std::vector<char> below[MaxLaneCount];
  GapsBelow(s, s.At, below);
  bool stops = false;
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    for (size_t v = 0; v < below[lane].size(); ++v)
      if (below[lane][v] && !(v < s.Below[lane].size() && s.Below[lane][v])) stops = true;
  for (int32_t lane = 0; lane < LaneCount; ++lane) s.Below[lane] = std::move(below[lane]);
  return stops;
}

// The window's side: the criterion's controls, the marks of the tick shown, the jump and the search.

void TExplorerWindow::BuildCriterionControls(QWidget* parent, QFormLayout* form) {
  // The criterion's values as the command line takes them: decimals from 0 on a grid of 0.01.
  const char* const labels[] = {"min gap, m", "min time gap, s"};
  const char* const tips[] = {
      "the safety criterion's smallest gap, m: a vehicle on the track less than this behind the one ahead is in "
      "conflict (0 to 100 in steps of 0.01; 0: only an overlap, a gap below 0, is one); as run --min-gap-m",
      "the safety criterion's smallest time gap, s: a vehicle whose gap over its own speed is below this is in "
      "conflict (0 to 60 in steps of 0.01; 0: none); as run --min-time-gap-s"};
  for (size_t i = 0; i < std::size(CriterionFields); ++i) {
    const TCriterionField& f = CriterionFields[i];
    auto* box = new TDecimalBox(parent, 2);
    box->setObjectName(f.Keyword);
    box->SetBounds(0.0, f.MostHundredths / 100.0);
    box->setSingleStep(0.1);
    box->setToolTip(tips[i]);
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { FromControls(); });
    connect(box, &QAbstractSpinBox::editingFinished, this, [this] { FromControls(); });
    CriterionBoxes_[i] = box;
    // A value refused shows its reason under the field, as the scenario's fields do.
    CriterionErrors_[i] = new QLabel(parent);
    CriterionErrors_[i]->setObjectName(QString(f.Keyword) + "_error");
    CriterionErrors_[i]->setWordWrap(true);
    CriterionErrors_[i]->setStyleSheet("color: #b00000");
    CriterionErrors_[i]->hide();
    form->addRow(labels[i], box);
    form->addRow("", CriterionErrors_[i]);
  }
  ConflictMarks_ = new QCheckBox("ringed on the picture", parent);
  ConflictMarks_->setObjectName("conflict_marks");
  ConflictMarks_->setChecked(true);
  ConflictMarks_->setToolTip("red: a vehicle in conflict at the tick shown, orange: the vehicle ahead of it; drawn "
                             "over the picture, which stays the one traincmp-cli run --picture draws");
  connect(ConflictMarks_, &QCheckBox::toggled, this, [this] { ShowTick(Shown()); });
  form->addRow("conflicts", ConflictMarks_);
  auto* first = new QPushButton("Jump to the first", parent);
  first->setObjectName("first_conflict");
  first->setToolTip("the run's first conflict (of either lane): its rear vehicle selected, both vehicles ringed");
  connect(first, &QPushButton::clicked, this, [this] { JumpToFirstConflict(); });
  form->addRow("", first);

  // Play until: what it stops at, the gap asked for, and the button that starts it.
  UntilKind_ = new QComboBox(parent);
  UntilKind_->setObjectName("until_kind");
  UntilKind_->addItem("the next conflict");
  UntilKind_->addItem("a gap below, any vehicle");
  UntilKind_->addItem("a gap below, the selected");
  UntilKind_->addItem("the selected's next change");
  // As narrow as the other controls: the dock's width leaves the picture its own.
  UntilKind_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  UntilKind_->setMinimumContentsLength(12);
  UntilKind_->setToolTip("what play stops at, searching forward from the tick shown: a conflict that begins (a vehicle "
                         "in conflict that was not in the tick before), a gap that falls below the one given (of any "
                         "vehicle on the track or of the selected vehicle), or the selected vehicle's next change of "
                         "state; Space or Escape stops it");
  UntilGap_ = new QDoubleSpinBox(parent);
  UntilGap_->setObjectName("until_gap");
  UntilGap_->setDecimals(2);
  UntilGap_->setRange(0.01, 5000.0);
  UntilGap_->setValue(2.0);
  UntilGap_->setSuffix(" m");
  UntilGap_->setKeyboardTracking(false);
  UntilGap_->setToolTip("the gap to the vehicle ahead that play stops below, m (a gap as the trace gives it)");
  UntilGap_->setEnabled(false);
  connect(UntilKind_, &QComboBox::currentIndexChanged, this,
          [this](int kind) { UntilGap_->setEnabled(kind == 1 || kind == 2); });
  auto* go = new QPushButton("Play until", parent);
  go->setObjectName("play_until");
  connect(go, &QPushButton::clicked, this, [this] {
    const int kind = UntilKind_->currentIndex();
    TPlayUntil until;
    until.Kind = kind == 0 ? TPlayUntil::Conflict : kind == 3 ? TPlayUntil::StateChange : TPlayUntil::GapBelow;
    if (kind == 1 || kind == 2) {
      // Read as the command line reads a decimal: its text's exact value.
      DecimalInSteps(QString::number(UntilGap_->value(), 'f', 2).toStdString(), 1, 500000, 1, until.GapMetres);
      if (kind == 2 && !Selection_) {
        statusBar()->showMessage("Select a vehicle first (a click on its dot).", 5000);
        return;
      }
      if (kind == 2) until.Vehicle = std::pair(Selection_->Lane, Selection_->Vehicle);
    }
    PlayUntil(until);
  });
  auto* until = new QHBoxLayout;
  until->addWidget(UntilGap_, 1);
  until->addWidget(go);
  form->addRow("play until", UntilKind_);
  form->addRow("", until);
  connect(&SearchTimer_, &QTimer::timeout, this, [this] { SearchSlice(); });
  SearchTimer_.setInterval(0);
}

void TExplorerWindow::ShowCriterion() {
  for (size_t i = 0; i < std::size(CriterionFields); ++i)
    CriterionBoxes_[i]->ShowValue(Run().Criterion.*CriterionFields[i].Field);
}

void TExplorerWindow::CriterionFromControls(TCriterion& criterion, std::string& error) const {
  // Through the command line's own reader of the values, as typed, as --min-gap-m would take
  // them; a value refused keeps its text, with the reason under its field.
  for (size_t i = 0; i < std::size(CriterionFields); ++i) {
    const TCriterionField& f = CriterionFields[i];
    const std::string text = CriterionBoxes_[i]->Typed();
    std::string refused;
    if (!DecimalInSteps(text, 0, f.MostHundredths, 1, criterion.*f.Field))
      refused = std::string(f.Keyword) + ": a decimal from 0 to " + std::to_string(f.MostHundredths / 100) +
                " in steps of 0.01, not " + QuotedText(text);
    ShowFieldError(CriterionBoxes_[i], CriterionErrors_[i], refused);
    if (error.empty()) error = refused;
  }
}

bool TExplorerWindow::ConflictMarksShown() const { return ConflictMarks_->isChecked(); }
void TExplorerWindow::ShowConflictMarks(bool shown) { ConflictMarks_->setChecked(shown); }

void TExplorerWindow::HoldTickBefore(int32_t tick) {
  // The marks need the positions of the tick before the one shown. Going there first makes the
  // seek to the tick shown one tick on from it: no dearer than the seek alone.
  tick = std::clamp(tick, 0, Run().Ticks);
  if (!ConflictMarks_->isChecked() || tick < 1 || MarksAt_.Tick == tick - 1 || MarksBefore_.Tick == tick - 1) return;
  Timeline_.Seek(tick - 1);
  HoldPositions(MarksBefore_, tick - 1);
}

void TExplorerWindow::UpdateConflicts() {
  ShownConflicts_.clear();
  std::vector<QPoint> rear, ahead;
  if (ConflictMarks_->isChecked()) {
    const int32_t tick = Shown();
    if (MarksAt_.Tick == tick - 1) std::swap(MarksBefore_, MarksAt_);
    if (MarksAt_.Tick != tick) HoldPositions(MarksAt_, tick);
    if (tick >= 1 && MarksBefore_.Tick == tick - 1) ShownConflicts_ = ConflictsOf(MarksBefore_, MarksAt_, Run().Criterion);
    for (const TConflict& c : ShownConflicts_) {
      int32_t x, y;
      const std::vector<long double>& pos = MarksAt_.Pos[c.Lane];
      if (PositionToPoint(pos[static_cast<size_t>(c.Vehicle)], Lanes[c.Lane].Offset, x, y)) rear.emplace_back(x, y);
      if (PositionToPoint(pos[static_cast<size_t>(c.Vehicle) - 1], Lanes[c.Lane].Offset, x, y)) ahead.emplace_back(x, y);
    }
  }
  PictureView_->SetMarks(rear, ahead);
}

void TExplorerWindow::ForgetPositions() {
  MarksBefore_ = TLanePositions();
  MarksAt_ = TLanePositions();
}

bool TExplorerWindow::JumpToFirstConflict() {
  // The first in tick order, of lane 1 where both lanes have one in the same tick (the
  // summary's first conflict of a lane is the first from the front).
  int32_t lane = -1;
  for (int32_t l = 0; l < LaneCount; ++l) {
    const TLaneSummary& s = Report_.Lanes[l];
    if (s.Conflicts > 0 && (lane < 0 || s.FirstConflictTick < Report_.Lanes[lane].FirstConflictTick)) lane = l;
  }
  if (lane < 0) {
    statusBar()->showMessage("No conflict in this run under its criterion.", 5000);
    return false;
  }
  const TLaneSummary& s = Report_.Lanes[lane];
  StopSearch();
  SetPlaying(false);
  ConflictMarks_->blockSignals(true);
  ConflictMarks_->setChecked(true);
  ConflictMarks_->blockSignals(false);
  ShowTick(s.FirstConflictTick);
  Select(TSelection{lane + 1, s.FirstConflictVehicle});
  // Both vehicles in view, the one ahead first so that the rear one wins where both cannot be.
  const double scale = PictureView_->Zoom() / PictureView_->devicePixelRatioF();
  for (int32_t v : {s.FirstConflictVehicle - 1, s.FirstConflictVehicle}) {
    int32_t x, y;
    if (PositionToPoint(MarksAt_.Pos[lane][static_cast<size_t>(v)], Lanes[lane].Offset, x, y))
      PictureScroll_->ensureVisible(static_cast<int>(x * scale), static_cast<int>(y * scale), 40, 40);
  }
  statusBar()->showMessage(QString("Lane %1's first conflict: tick %2, vehicle %3 behind vehicle %4.")
                               .arg(lane + 1).arg(s.FirstConflictTick).arg(s.FirstConflictVehicle)
                               .arg(s.FirstConflictVehicle - 1), 8000);
  return true;
}

void TExplorerWindow::PlayUntil(const TPlayUntil& until) {
  StopSearch();
  SetPlaying(false);
  if (until.Kind == TPlayUntil::StateChange) {
    if (!Selection_) {
      statusBar()->showMessage("Select a vehicle first (a click on its dot).", 5000);
      return;
    }
    const int32_t from = Shown();
    JumpToChange(+1);
    if (Shown() == from) statusBar()->showMessage("The selected vehicle's state does not change after this tick.", 5000);
    return;
  }
  if (Shown() >= Run().Ticks) {
    statusBar()->showMessage("At the last tick: nothing follows.", 5000);
    return;
  }
  // From the tick shown and the one before it, one tick at a time, without drawing them on the
  // screen; the filler, which moves the lanes elsewhere, waits.
  Filler_.stop();
  auto search = std::make_unique<TUntilSearch>();
  search->Until = until;
  search->Criterion = Run().Criterion;
  const int32_t from = Shown();
  if (from >= 1) {
    Timeline_.Seek(from - 1);
    HoldPositions(search->Before, from - 1);
  }
  Timeline_.Seek(from);
  HoldPositions(search->At, from);
  BeginSearch(*search);
  Search_ = std::move(search);
  SearchFrom_ = from;
  SearchTimer_.start();
  statusBar()->showMessage(QString("Playing until %1 from tick %2 (Space or Escape stops)").arg(UntilText()).arg(from));
}

QString TExplorerWindow::UntilText() const {
  if (!Search_) return {};
  const TPlayUntil& u = Search_->Until;
  if (u.Kind == TPlayUntil::Conflict) return "a new conflict";
  const QString gap = QString::fromStdString(FixedText(u.GapMetres, 2));
  if (u.Vehicle) return QString("a gap below %1 m of lane %2's vehicle %3").arg(gap).arg(u.Vehicle->first).arg(u.Vehicle->second);
  return QString("a gap below %1 m").arg(gap);
}

void TExplorerWindow::SearchSlice() {
  if (!Search_) return;
  // Some milliseconds of ticks at a time, so that keys (Space, Escape) and repaints go on between them.
  QElapsedTimer clock;
  clock.start();
  do {
    const int32_t tick = Search_->At.Tick + 1;
    Timeline_.Seek(tick);
    if (SearchStep(*Search_)) {
      const QString what = UntilText();
      EndSearch(tick);
      statusBar()->showMessage(QString("Stopped at tick %1: %2.").arg(tick).arg(what), 8000);
      return;
    }
    if (tick >= Run().Ticks) {
      const QString what = UntilText();
      EndSearch(tick);
      statusBar()->showMessage(QString("Reached the last tick without %1 after tick %2.").arg(what).arg(SearchFrom_), 8000);
      return;
    }
  } while (clock.elapsed() < 15);
  statusBar()->showMessage(QString("Playing until %1: tick %2 (Space or Escape stops)").arg(UntilText()).arg(Search_->At.Tick));
}

void TExplorerWindow::EndSearch(int32_t tick) {
  SearchTimer_.stop();
  Search_.reset();
  ShowTick(tick);
  if (!Playing() && !Timeline_.Complete()) Filler_.start();
}

void TExplorerWindow::StopSearch() {
  if (!Search_) return;
  const int32_t reached = Search_->At.Tick;
  EndSearch(reached);
  statusBar()->showMessage(QString("Stopped at tick %1.").arg(reached), 5000);
}

bool TExplorerWindow::SearchKey(int key) {
  if (!Search_) return false;
  if (key == Qt::Key_Space || key == Qt::Key_Escape) StopSearch();
  return true;  // no other time key while it searches
}
