#include "explorer/window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analysis/energy.h"
#include "analysis/metrics.h"
#include "analysis/run.h"
#include "base/clock.h"
#include "frontend/values.h"
#include "display/picture.h"
#include "explorer/command.h"
#include "explorer/legend.h"
#include "explorer/tick_slider.h"
#include "sim/lanes.h"
#include "sim/state.h"
#include "sim/units.h"

namespace {

QString SecondsText(int32_t tick) {
  return QString::number(static_cast<double>(tick * SecondsPerTick), 'f', 1);
}

// The window's speeds, each tick lasting as long as the window makes it (4 ms at 100).
const int32_t Speeds[] = {8, 16, 25, 50, 100};

// A parameter's value in units of 10^-places as its control shows it.
double ControlValue(int64_t value, int32_t places) { return static_cast<double>(value) / std::pow(10.0, places); }

}  // namespace

TExplorerWindow::TExplorerWindow(const TTimelineRun& run, int32_t at, const std::string& scenarioFile)
    : ScenarioFile_(scenarioFile) {
  BuildControls();
  RestoreLayout();
  qApp->installEventFilter(this);
  Timer_.setTimerType(Qt::PreciseTimer);
  connect(&Timer_, &QTimer::timeout, this, [this] { PlayStep(); });
  // A slice of a few milliseconds at a time, so that keys and play go on between them.
  Filler_.setInterval(0);
  connect(&Filler_, &QTimer::timeout, this, [this] {
    if (!Timeline_.Extend(2 * TTimeline::CheckpointEvery)) Filler_.stop();
  });
  // A change of the controls made while events are handled waits until the events queued
  // then are handled too, and is made once with all of them: the latest values win.
  ControlsChanged_.setSingleShot(true);
  ControlsChanged_.setInterval(0);
  connect(&ControlsChanged_, &QTimer::timeout, this, [this] { ApplyControls(); });
  Load(run, at);
}

void TExplorerWindow::BuildControls() {
  // The picture, 1:1, in a scroll area, with the time control under it; the scenario, summary,
  // vehicle and diagram in docks that can be resized, folded, moved and closed (View brings
  // them back), so that the window fits small screens and large scale factors.
  auto* central = new QWidget(this);
  auto* left = new QVBoxLayout(central);
  left->setContentsMargins(4, 4, 4, 0);

  PictureView_ = new TPictureView(central);
  // A window of its own on the display, so that a test or a screen reader can find the picture.
  PictureView_->setAttribute(Qt::WA_NativeWindow);
  PictureScroll_ = new QScrollArea(central);
  PictureScroll_->setObjectName("picture_scroll");
  PictureScroll_->setWidget(PictureView_);
  PictureScroll_->setWidgetResizable(false);
  PictureScroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PictureScroll_->setFrameShape(QFrame::NoFrame);
  PictureScroll_->setFocusPolicy(Qt::NoFocus);
  left->addWidget(PictureScroll_, 1);
  connect(PictureView_, &TPictureView::Clicked, this, [this](QPoint at) { SelectAt(at); });
  connect(PictureView_, &TPictureView::Hovered, this, [this](QPoint at, QPoint global) { ShowDotTip(at, global); });

  // The time control.
  auto* time = new QHBoxLayout;
  auto button = [&](const QString& text, const QString& tip, auto action) {
    auto* b = new QToolButton(central);
    b->setText(text);
    b->setToolTip(tip);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance("Pause") + 16);
    connect(b, &QToolButton::clicked, this, action);
    time->addWidget(b);
    return b;
  };
  button("|<", "first tick (Home)", [this] { ShowTick(0); });
  button("-100", "100 ticks back (Page Up)", [this] { ShowTick(Shown() - 100); });
  button("-1", "one tick back (Left)", [this] { ShowTick(Shown() - 1); });
  PlayButton_ = button("Play", "play or pause (Space)", [this] { SetPlaying(!Playing()); });
  button("+1", "one tick on (Right)", [this] { ShowTick(Shown() + 1); });
  button("+100", "100 ticks on (Page Down)", [this] { ShowTick(Shown() + 100); });
  button(">|", "last tick (End)", [this] {
    SetPlaying(false);
    ShowTick(Run().Ticks);
  });
  Slider_ = new TTickSlider(central);
  Slider_->setFocusPolicy(Qt::NoFocus);
  time->addWidget(Slider_, 1);
  connect(Slider_, &QSlider::valueChanged, this, [this](int v) {
    if (!Updating_) ShowTick(v);
  });
  TickBox_ = new QSpinBox(central);
  TickBox_->setObjectName("tick");
  TickBox_->setToolTip("jump to a tick");
  TickBox_->setKeyboardTracking(false);
  time->addWidget(TickBox_);
  connect(TickBox_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!Updating_) ShowTick(v);
  });
  TimeLabel_ = new QLabel(central);
  TimeLabel_->setMinimumWidth(70);
  time->addWidget(TimeLabel_);
  SpeedBox_ = new QComboBox(central);
  SpeedBox_->setFocusPolicy(Qt::NoFocus);
  for (int32_t s : Speeds) SpeedBox_->addItem(QString("speed %1").arg(s), s);
  SpeedBox_->setCurrentIndex(SpeedBox_->count() - 1);
  connect(SpeedBox_, &QComboBox::currentIndexChanged, this, [this] {
    Timer_.setInterval(TickMsFor(SpeedBox_->currentData().toInt()));
  });
  Timer_.setInterval(TickMsFor(Speeds[std::size(Speeds) - 1]));
  time->addWidget(SpeedBox_);
  left->addLayout(time);

  setCentralWidget(central);

  DiagramView_ = new TDiagramView(this);
  connect(DiagramView_, &TDiagramView::Clicked, this, [this](int32_t tick) { ShowTick(tick); });

  auto* scenarioScroll = new QScrollArea(this);
  scenarioScroll->setWidgetResizable(true);
  scenarioScroll->setFrameShape(QFrame::NoFrame);
  auto* scenario = new QWidget(scenarioScroll);
  auto* form = new QFormLayout(scenario);
  LengthBox_ = new QSpinBox(scenario);
  TicksBox_ = new QSpinBox(scenario);
  SeedBox_ = new QLineEdit(scenario);
  LengthBox_->setObjectName("length");
  TicksBox_->setObjectName("ticks");
  SeedBox_->setObjectName("seed");
  // The ranges of the companion's tables: the options' for the run, the parameters' for the scenario.
  const TCommandSpec& spec = ExplorerSpec();
  const TOptionSpec* length = OptionOf(spec, "length");
  const TOptionSpec* ticks = OptionOf(spec, "ticks");
  LengthBox_->setRange(static_cast<int>(length->Lo), static_cast<int>(length->Hi));
  TicksBox_->setRange(static_cast<int>(ticks->Lo), static_cast<int>(ticks->Hi));
  SeedBox_->setValidator(nullptr);
  std::vector<QAbstractSpinBox*> spinBoxes = {LengthBox_, TicksBox_};
  for (const TScenarioParameter& p : ScenarioParameters) {
    TParameterBox box{&p, nullptr, nullptr};
    if (p.Whole()) {
      box.Whole = new QSpinBox(scenario);
      box.Whole->setRange(static_cast<int>(p.Lo), static_cast<int>(p.Hi));  // the spacing's is the run's (ShowControls)
      box.Whole->setSingleStep(static_cast<int>(p.Step));
      spinBoxes.push_back(box.Whole);
    } else {
      box.Decimal = new QDoubleSpinBox(scenario);
      box.Decimal->setDecimals(p.Places);
      box.Decimal->setRange(ControlValue(p.Lo, p.Places), ControlValue(p.Hi, p.Places));
      box.Decimal->setSingleStep(ControlValue(p.Step, p.Places));
      box.Decimal->setStepType(QAbstractSpinBox::DefaultStepType);
      spinBoxes.push_back(box.Decimal);
    }
    spinBoxes.back()->setObjectName(p.Name);
    // The energy measure's parameters say what they are, as their names alone do not.
    if (p.Measure) spinBoxes.back()->setToolTip(QString::fromUtf8(p.Description));
    ParameterBoxes_.push_back(box);
  }
  for (QAbstractSpinBox* box : spinBoxes) box->setKeyboardTracking(false);
  SpacingNote_ = new QLabel(scenario);
  SpacingNote_->setObjectName("spacing_note");
  SpacingNote_->setWordWrap(true);
  ScenarioMessage_ = new QLabel(scenario);
  ScenarioMessage_->setObjectName("scenario_message");
  ScenarioMessage_->setWordWrap(true);
  form->addRow("train length", LengthBox_);
  form->addRow("seed", SeedBox_);
  form->addRow("ticks", TicksBox_);
  for (const TParameterBox& box : ParameterBoxes_) {
    form->addRow(box.Parameter->Name, box.Whole ? static_cast<QWidget*>(box.Whole) : box.Decimal);
    // The spacing's range is the run's: the note beside it says which.
    if (box.Parameter->WholeField == &TScenario::SpacingPx) form->addRow("", SpacingNote_);
  }
  // What a scenario file or the command line gives besides, which no control sets.
  ChangesNote_ = new QLabel(scenario);
  ChangesNote_->setObjectName("set_length2");
  ChangesNote_->setWordWrap(true);
  DetectorsNote_ = new QLabel(scenario);
  DetectorsNote_->setObjectName("detectors");
  DetectorsNote_->setWordWrap(true);
  form->addRow("lane 2 changes", ChangesNote_);
  form->addRow("detectors", DetectorsNote_);
  BuildCriterionControls(scenario, form);
  auto* files = new QHBoxLayout;
  auto* open = new QPushButton("Open...", scenario);
  auto* save = new QPushButton("Save...", scenario);
  files->addWidget(open);
  files->addWidget(save);
  form->addRow("scenario file", files);
  form->addRow(ScenarioMessage_);
  connect(open, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, "Open a scenario", {}, "Scenarios (*.toml)");
    if (!path.isEmpty()) OpenScenario(path);
  });
  connect(save, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, "Save the scenario", {}, "Scenarios (*.toml)");
    if (!path.isEmpty()) SaveScenario(path);
  });
  for (QSpinBox* box : {LengthBox_, TicksBox_}) connect(box, &QSpinBox::valueChanged, this, [this] { FromControls(); });
  for (const TParameterBox& box : ParameterBoxes_)
    if (box.Whole)
      connect(box.Whole, &QSpinBox::valueChanged, this, [this] { FromControls(); });
    else
      connect(box.Decimal, &QDoubleSpinBox::valueChanged, this, [this] { FromControls(); });
  connect(SeedBox_, &QLineEdit::editingFinished, this, [this] { FromControls(); });
  scenarioScroll->setWidget(scenario);

  Summary_ = new QTableWidget(this);
  Summary_->setObjectName("summary");
  Summary_->setColumnCount(1 + LaneCount);
  Summary_->setHorizontalHeaderLabels({"metric", "lane 1", "lane 2"});
  Summary_->verticalHeader()->hide();
  Summary_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Summary_->setFocusPolicy(Qt::NoFocus);
  Summary_->setWordWrap(true);
  connect(Summary_, &QTableWidget::cellClicked, this, [this](int row, int column) { JumpFromSummary(row, column); });

  auto* vehicle = new QWidget(this);
  auto* vbox = new QVBoxLayout(vehicle);
  VehiclePanel_ = new QLabel("Click a dot to select its vehicle.", vehicle);
  VehiclePanel_->setObjectName("vehicle");
  VehiclePanel_->setWordWrap(true);
  VehiclePanel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  vbox->addWidget(VehiclePanel_);
  auto* changes = new QHBoxLayout;
  auto* previous = new QPushButton("Previous change", vehicle);
  auto* next = new QPushButton("Next change", vehicle);
  connect(previous, &QPushButton::clicked, this, [this] { JumpToChange(-1); });
  connect(next, &QPushButton::clicked, this, [this] { JumpToChange(+1); });
  changes->addWidget(previous);
  changes->addWidget(next);
  vbox->addLayout(changes);
  // The run's moments by kind, also in the Go menu.
  JumpMenu_ = new QMenu(this);
  JumpMenu_->setObjectName("jump");
  auto* jump = new QToolButton(vehicle);
  jump->setText("Jump to");
  jump->setToolTip("the run's moments: overlaps and conflicts, the smallest gaps, each train's start of braking");
  jump->setPopupMode(QToolButton::InstantPopup);
  jump->setMenu(JumpMenu_);
  vbox->addWidget(jump);
  vbox->addStretch(1);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("Export picture...", this, [this] { ExportPicture(); });
  file->addAction("Export diagram...", this, [this] { ExportDiagram(); });
  file->addAction("Export summary...", this, [this] { ExportSummary(); });
  file->addAction("Record range...", this, [this] { RecordRangeDialog(); });
  file->addAction("Copy as command", this, [this] {
    QApplication::clipboard()->setText(CommandLine());
    statusBar()->showMessage("Copied: " + CommandLine(), 5000);
  });
  file->addSeparator();
  file->addAction("Quit", QKeySequence::Quit, this, [this] { close(); });

  // The docks, each named for the layout kept between sessions, and reachable from View by
  // menu or by its key: the key shows the dock, brings it to the front and gives it the focus.
  QMenu* view = menuBar()->addMenu("&View");
  auto dock = [&](const char* name, const QString& title, QWidget* content, Qt::DockWidgetArea area, int key) {
    auto* d = new QDockWidget(title, this);
    d->setObjectName(name);
    d->setWidget(content);
    addDockWidget(area, d);
    QAction* action = view->addAction(title, this, [d, content] {
      d->show();
      d->raise();
      content->setFocus(Qt::ShortcutFocusReason);
    });
    action->setShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_0 + key)));
    Docks_.push_back(d);
    return d;
  };
  QDockWidget* scenarioDock = dock("scenario_dock", "Scenario", scenarioScroll, Qt::RightDockWidgetArea, 1);
  QDockWidget* summaryDock = dock("summary_dock", "Summary", SummaryPanel(), Qt::RightDockWidgetArea, 2);
  QDockWidget* vehicleDock = dock("vehicle_dock", "Vehicle", vehicle, Qt::RightDockWidgetArea, 3);
  dock("diagram_dock", "Diagram", DiagramView_, Qt::BottomDockWidgetArea, 4);
  auto* legendScroll = new QScrollArea(this);
  legendScroll->setWidgetResizable(true);
  legendScroll->setFrameShape(QFrame::NoFrame);
  legendScroll->setWidget(Legend_ = new TLegend(legendScroll));
  QDockWidget* legendDock = dock("legend_dock", "Legend", legendScroll, Qt::RightDockWidgetArea, 5);
  tabifyDockWidget(scenarioDock, summaryDock);
  tabifyDockWidget(summaryDock, vehicleDock);
  tabifyDockWidget(vehicleDock, legendDock);
  scenarioDock->raise();
  scenarioDock->setMinimumWidth(300);
  view->addSeparator();
  // The picture's zoom in screen pixels: 100 % is pixel for pixel.
  auto zoomTo = [this](int zoom) {
    PictureView_->SetZoom(zoom);
    statusBar()->showMessage(QString("picture at %1 %").arg(100 * PictureView_->Zoom()), 3000);
  };
  view->addAction("Zoom in", QKeySequence::ZoomIn, this, [this, zoomTo] { zoomTo(PictureView_->Zoom() + 1); });
  view->addAction("Zoom out", QKeySequence::ZoomOut, this, [this, zoomTo] { zoomTo(PictureView_->Zoom() - 1); });
  view->addAction("Pixel for pixel (100 %)", QKeySequence(Qt::CTRL | Qt::Key_0), this, [zoomTo] { zoomTo(1); });
  view->addSeparator();
  view->addAction("Reset layout", this, [this] { restoreState(DefaultLayout_); });
  GoMenu_ = menuBar()->addMenu("&Go");
  GoMenu_->addAction("Find vehicle...", QKeySequence::Find, this, [this] { OpenFind(); });
  GoMenu_->addSeparator();
  // The dock area corners: the side docks run the window's height, the diagram the picture's width.
  setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
  setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  DefaultLayout_ = saveState();
  setFocusPolicy(Qt::StrongFocus);
}

void TExplorerWindow::RestoreLayout() {
  // The size the window opens at: the picture whole beside the docks where the screen holds
  // it, else the screen's available area; then the layout of the last session, if any.
  if (const QScreen* screen = this->screen()) {
    const QSize room = screen->availableSize();
    resize(QSize(1280, 960).boundedTo(room - QSize(16, 48)));
  }
  QSettings settings;
  restoreGeometry(settings.value("window/geometry").toByteArray());
  restoreState(settings.value("window/docks").toByteArray());
  PictureView_->SetZoom(settings.value("picture/zoom", PictureView_->NaturalZoom()).toInt());
}

void TExplorerWindow::SaveLayout() {
  QSettings settings;
  settings.setValue("window/geometry", saveGeometry());
  settings.setValue("window/docks", saveState());
  settings.setValue("picture/zoom", PictureView_->Zoom());
}

void TExplorerWindow::Load(const TTimelineRun& run, int32_t tick) {
  // The companion's run of the scenario, with its summary, events, crossings and diagram of the
  // whole run and track, and the selected vehicle's rows, goes on beside the drawing of the
  // picture up to the tick shown.
  std::optional<TTracedVehicle> traced;
  if (Selection_) traced = TTracedVehicle{Selection_->Lane, Selection_->Vehicle};
  Observer_.Start(run, true, traced);
  Timeline_.Start(run);
  Timeline_.Seek(tick);
  TObservation o = Observer_.Finish();
  if (Observer_.RanHere()) Timeline_.Invalidate();
  Rows_ = std::move(o.Rows);
  RowsOf_ = Selection_;
  ShowObservation(o);
  Filler_.start();
  ShowControls();
  ShowTick(tick);
}

void TExplorerWindow::ShowObservation(TObservation& o) {
  Report_ = std::move(o.Report);
  Diagram_ = std::move(o.Diagram);
  Events_.clear();
  Events_.reserve(o.Events.size());
  for (const TEventRecord& e : o.Events) Events_.push_back(ExplorerEventOf(e));
  for (int32_t lane = 0; lane < LaneCount; ++lane) PastEnd_[lane] = std::move(o.PastEnd[lane]);
  // The diagram is drawn once the new picture and summary are on the screen.
  DiagramPending_ = true;
  QTimer::singleShot(0, this, [this] { ShowDiagram(); });

  ForgetPositions();  // those of the run before
  ShowSummary();

  ShowFindings();
}

void TExplorerWindow::ShowDiagram() {
  if (!DiagramPending_) return;
  DiagramPending_ = false;
  DiagramView_->SetDiagram(Diagram_);
}

void TExplorerWindow::ShowControls() {
  Updating_ = true;
  const TTimelineRun& run = Run();
  Slider_->setRange(0, run.Ticks);
  TickBox_->setRange(0, run.Ticks);
  LengthBox_->setValue(run.Length);
  TicksBox_->setValue(run.Ticks);
  SeedBox_->setText(QString::number(run.Seed));
  const TSpacingRange spacing = SpacingRangeFor(run.Scenario, run.Ticks, LongestOf(run));
  for (const TParameterBox& box : ParameterBoxes_) {
    if (box.Parameter->WholeField == &TScenario::SpacingPx) box.Whole->setRange(spacing.Least, spacing.Most);
    if (box.Whole)
      box.Whole->setValue(run.Scenario.*box.Parameter->WholeField);
    else
      box.Decimal->setValue(static_cast<double>(run.Scenario.*box.Parameter->DecimalField));
  }
  SpacingNote_->setText(SpacingNote());
  QStringList changes, detectors;
  for (const TLengthChange& c : run.LengthChanges) changes << QString("tick %1: %2").arg(c.Tick).arg(c.Length);
  for (int32_t metres : run.Detectors) detectors << QString::number(metres);
  ChangesNote_->setText(changes.isEmpty() ? QString("none") : changes.join(", "));
  DetectorsNote_->setText(detectors.join(", ") + " m");
  ShowCriterion();
  Updating_ = false;
}

QString TExplorerWindow::SpacingNote() const {
  const TSpacingRange r = SpacingRangeFor(Run().Scenario, Run().Ticks, LongestOf(Run()));
  return QString("%1 to %2 for %3 ticks with trains of %4 and %5 vehicles")
      .arg(r.Least).arg(r.Most).arg(Run().Ticks).arg(LongestOf(Run())).arg(Run().Scenario.Vehicles);
}

void TExplorerWindow::FromControls() {
  if (Updating_) return;
  // Changes made from the event loop (keys, the wheel, a drag) are taken with the next turn of
  // it, after every event already queued; one made from outside it (a script, a test) at once.
  if (QThread::currentThread()->loopLevel() > 0) {
    ControlsChanged_.start();
    return;
  }
  ApplyControls();
}

void TExplorerWindow::ApplyControls() {
  if (Updating_) return;
  // Each value goes through the companion's own reader and checks, as --set would take it.
  TTimelineRun run = Run();
  run.Length = LengthBox_->value();
  run.Ticks = TicksBox_->value();
  std::string error;
  if (const auto seed = Seed(SeedBox_->text().trimmed().toStdString())) {
    run.Seed = *seed;
  } else {
    error = "seed: a whole number from 0 to 18446744073709551615, not '" + SeedBox_->text().toStdString() + "'";
  }
  for (const TParameterBox& box : ParameterBoxes_) {
    const QString text = box.Whole ? QString::number(box.Whole->value())
                                   : QString::number(box.Decimal->value(), 'f', box.Parameter->Places);
    if (error.empty()) SetScenarioParameter(run.Scenario, box.Parameter->Name, text.toStdString(), error);
  }
  if (error.empty()) CriterionFromControls(run.Criterion, error);
  // Lane 2's changes stay, and so must fall within the run.
  for (const TLengthChange& c : run.LengthChanges)
    if (error.empty() && c.Tick > run.Ticks)
      error = "lane 2's change at tick " + std::to_string(c.Tick) + " is after the last tick " + std::to_string(run.Ticks);
  // A spacing the new run cannot have is brought into its range (shown beside it), as a value
  // outside a control's range cannot be entered.
  if (error.empty()) {
    const TSpacingRange r = SpacingRangeFor(run.Scenario, run.Ticks, LongestOf(run));
    if (r.Least > r.Most) {
      error = "no spacing fits " + std::to_string(run.Ticks) + " ticks with trains of " + std::to_string(LongestOf(run));
    } else {
      run.Scenario.SpacingPx = std::clamp(run.Scenario.SpacingPx, r.Least, r.Most);
      if (!ScenarioFitsRun(run.Scenario, run.Ticks, LongestOf(run), error)) {}
    }
  }
  if (!error.empty()) {
    ScenarioMessage_->setText(QString::fromStdString(error));
    ShowControls();  // the run shown stays
    return;
  }
  ScenarioMessage_->clear();
  const TTimelineRun& now = Run();
  bool same = run.Length == now.Length && run.Ticks == now.Ticks && run.Seed == now.Seed;
  for (const TScenarioParameter& p : ScenarioParameters)
    same = same && (p.Whole() ? run.Scenario.*p.WholeField == now.Scenario.*p.WholeField
                              : run.Scenario.*p.DecimalField == now.Scenario.*p.DecimalField);
  same = same && SameEnergy(run.Scenario, now.Scenario);  // the drafting tables too
  same = same && run.Criterion.MinGapM == now.Criterion.MinGapM && run.Criterion.MinTimeGapS == now.Criterion.MinTimeGapS;
  if (!same) Apply(run);  // a control left as it was (the seed's box losing the focus) runs nothing again
}

void TExplorerWindow::Apply(const TTimelineRun& run) { Load(run, std::min(Shown(), run.Ticks)); }

void TExplorerWindow::ShowTick(int32_t tick) {
  HoldTickBefore(tick);
  Timeline_.Seek(tick);
  UpdateConflicts();
  std::optional<QPoint> ring;
  if (Selection_) {
    const TVehicle& v = Lanes[Selection_->Lane - 1].Vehicles[Selection_->Vehicle];
    int32_t x, y;
    if (PositionToPoint(v.Pos, Lanes[Selection_->Lane - 1].Offset, x, y)) ring = QPoint(x, y);
  }
  PictureView_->Show(Timeline_.Picture(), ring);
  Updating_ = true;
  Slider_->setValue(Shown());
  TickBox_->setValue(Shown());
  Updating_ = false;
  TimeLabel_->setText(SecondsText(Shown()) + " s");
  UpdateTitle();
  DiagramView_->SetVehicle(Selection_ ? std::optional(std::pair(Selection_->Lane - 1, Selection_->Vehicle)) : std::nullopt);
  // During play the record of the selected vehicle follows a few times a second.
  if (Selection_ && (!Playing() || Shown() % 25 == 0)) UpdateSelection();
  else DiagramView_->SetCursor(Shown(), std::nullopt);
}

void TExplorerWindow::UpdateTitle() {
  const QString file = ScenarioFile_.empty() ? QString("default scenario") : QString::fromStdString(ScenarioFile_);
  setWindowTitle(QString("traincmp-explorer: tick %1 of %2 (%3 s) - %4")
                     .arg(Shown()).arg(Run().Ticks).arg(SecondsText(Shown())).arg(file));
}

bool TExplorerWindow::SelectAt(QPoint at) {
  const std::optional<TSelection> best = VehicleAt(at);
  if (!best) return false;
  Select(*best);
  return true;
}

void TExplorerWindow::Select(TSelection selection) {
  Selection_ = selection;
  // A vehicle newly selected has its rows of the whole run from a run of its own, once.
  if (!RowsOf_ || RowsOf_->Lane != selection.Lane || RowsOf_->Vehicle != selection.Vehicle) {
    Observer_.Start(Run(), false, TTracedVehicle{selection.Lane, selection.Vehicle});
    TObservation o = Observer_.Finish();
    if (Observer_.RanHere()) Timeline_.Invalidate();
    Rows_ = std::move(o.Rows);
    RowsOf_ = selection;
  }
  ShowTick(Shown());
  UpdateSelection();
}

void TExplorerWindow::Deselect() {
  Selection_.reset();
  Trace_.reset();
  TraceRow_.clear();
  VehiclePanel_->setText(VehicleText());
  ShowTick(Shown());
}

const std::vector<TTraceRecord>& TExplorerWindow::SelectedRows() const {
  static const std::vector<TTraceRecord> none;
  const bool held = Selection_ && RowsOf_ && RowsOf_->Lane == Selection_->Lane && RowsOf_->Vehicle == Selection_->Vehicle;
  return held ? Rows_ : none;
}

void TExplorerWindow::UpdateSelection() {
  if (!Selection_) return;
  const TSelection s = *Selection_;
  Timeline_.Seek(Shown());
  const TVehicle& v = Lanes[s.Lane - 1].Vehicles[s.Vehicle];
  Seat_ = v.Seat;
  EntryTick_ = v.EntryTick;
  // The companion's trace row of this vehicle at this tick: the same numbers as `run --trace`.
  Trace_.reset();
  TraceRow_.clear();
  const std::vector<TTraceRecord>& rows = SelectedRows();
  const size_t at = static_cast<size_t>(Shown()) - 1;
  if (Shown() >= 1 && at < rows.size() && rows[at].Tick == Shown()) Trace_ = rows[at];
  if (Trace_) {
    char row[CsvRowSize];
    TraceRow_.assign(row, TraceCsv(*Trace_, row) - 1);
  }
  const bool mark = Trace_ && Trace_->PosMetres >= 0;
  DiagramView_->SetCursor(Shown(), mark ? std::optional(std::pair(s.Lane - 1, static_cast<float>(Trace_->PosMetres)))
                                        : std::nullopt);
  VehiclePanel_->setText(VehicleText());
}

QString TExplorerWindow::VehicleText() const {
  if (!Selection_) return "Click a dot to select its vehicle.";
  const TSelection s = *Selection_;
  QString text = QString("<b>lane %1, vehicle %2</b> at tick %3<br>").arg(s.Lane).arg(s.Vehicle).arg(Shown());
  if (Trace_) {
    const TTraceRecord& r = *Trace_;
    auto decimal = [](const std::optional<long double>& value) {
      return value ? QString::fromStdString(FixedText(*value, TracePlaces)) : QString("-");
    };
    const std::string train = TrainText(r.Train);
    text += QString("state: ") + StateName(r.State) + "<br>train: " +
            (train.empty() ? QString("-") : QString::fromStdString(train)) + ", seat " + QString::number(Seat_) +
            "<br>position: " + QString::fromStdString(FixedText(r.PosMetres, TraceMetresPlaces)) + " m (" + QString::fromStdString(PixelsText(r.PosPx)) +
            " px)<br>speed: " + QString::fromStdString(FixedText(r.SpeedMps, TracePlaces)) + " m/s" +
            "<br>acceleration: " + decimal(r.AccelMps2) + " m/s\u00b2<br>jerk: " + decimal(r.JerkMps3) + " m/s\u00b3" +
            "<br>gap to the vehicle ahead: " + decimal(r.GapMetres) + " m, " + decimal(r.TimeGapSeconds) + " s<br>";
  } else {
    text += "before the first tick: still queued<br>";
  }
  // When it entered, started, reached line speed, braked, split, and passed 5 km: its state
  // changes from the events, its entry from the first tick it is at or past 0.
  auto at = [&](const char* to) -> QString {
    for (const TExplorerEvent& e : Events_)
      if (e.Lane == s.Lane && e.Vehicle == s.Vehicle && e.To == to)
        return QString("tick %1 (%2 s)").arg(e.Tick).arg(SecondsText(e.Tick));
    return "-";
  };
  text += "entered: tick " + QString::number(std::max<int32_t>(EntryTick_, 0)) + "<br>started: " + at("accelerating") +
          "<br>line speed: " + at("cruising") + "<br>braked: " + at("braking") + "<br>split: " + at("splitting");
  const int32_t past = PastEnd_[s.Lane - 1][static_cast<size_t>(s.Vehicle)];
  text += "<br>passed 5 km: " + (past > 0 ? QString("tick %1 (%2 s)").arg(past).arg(SecondsText(past)) : QString("-"));
  return text;
}

void TExplorerWindow::JumpToChange(int direction) {
  if (!Selection_) return;
  std::optional<int32_t> target;
  for (const TExplorerEvent& e : Events_) {
    if (e.Lane != Selection_->Lane || e.Vehicle != Selection_->Vehicle) continue;
    if (direction > 0 && e.Tick > Shown() && (!target || e.Tick < *target)) target = e.Tick;
    if (direction < 0 && e.Tick < Shown() && (!target || e.Tick > *target)) target = e.Tick;
  }
  if (target) ShowTick(*target);
}

void TExplorerWindow::SetPlaying(bool playing) {
  if (playing && Shown() >= Run().Ticks) ShowTick(0);
  // Playing goes on from the tick shown; the filler, which moves the lanes elsewhere, waits.
  if (playing) {
    StopSearch();
    Filler_.stop();
    Timer_.start();
  } else {
    Timer_.stop();
    if (!Timeline_.Complete()) Filler_.start();
  }
  PlayButton_->setText(playing ? "Pause" : "Play");
}

void TExplorerWindow::PlayStep() {
  if (Shown() >= Run().Ticks) {
    SetPlaying(false);
    return;
  }
  ShowTick(Shown() + 1);
}

bool TExplorerWindow::TimeKey(int key) {
  if (SearchKey(key)) return true;  // a search under way takes them: Space or Escape stops it
  switch (key) {
    case Qt::Key_Space: SetPlaying(!Playing()); return true;
    case Qt::Key_Right: ShowTick(Shown() + 1); return true;
    case Qt::Key_Left: ShowTick(Shown() - 1); return true;
    case Qt::Key_PageDown: ShowTick(Shown() + 100); return true;
    case Qt::Key_PageUp: ShowTick(Shown() - 100); return true;
    case Qt::Key_Home: ShowTick(0); return true;
    case Qt::Key_End:  // the end of play too
      SetPlaying(false);
      ShowTick(Run().Ticks);
      return true;
    default: return false;
  }
}

void TExplorerWindow::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier && TimeKey(event->key())) {
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

// The time keys work wherever the focus is in the window, except while text is typed into the
// seed; a spin box that has the focus keeps only its Up and Down.
bool TExplorerWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (widget != nullptr && widget != this && widget->window() == this && widget != SeedBox_ &&
        key->modifiers() == Qt::NoModifier && TimeKey(key->key()))
      return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TExplorerWindow::closeEvent(QCloseEvent* event) {
  SaveLayout();
  StopSearch();
  CancelRecording();
  Timer_.stop();
  Filler_.stop();
  event->accept();
}

QString TExplorerWindow::CommandLine(const QString& picture) const {
  return QString::fromStdString(CommandLineFor(Run(), Shown(), picture.toStdString()));
}

bool TExplorerWindow::ClickDiagram(QPoint at) {
  ShowDiagram();
  const auto tick = DiagramView_->TickAt(at);
  if (tick) ShowTick(*tick);
  return tick.has_value();
}

