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
#include "explorer/controls.h"
#include "explorer/vehicle_plots.h"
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

// The spacings a run allows, as the note under the spacing says them.
QString SpacingNoteOf(const TTimelineRun& run) {
  const TSpacingRange r = SpacingRangeFor(run.Scenario, run.Ticks, LongestOf(run));
  return QString("%1 to %2 for %3 ticks with trains of %4 and %5 vehicles")
      .arg(r.Least).arg(r.Most).arg(run.Ticks).arg(LongestOf(run)).arg(run.Scenario.Vehicles);
}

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
  SavedRun_ = run;
  // The file named is the scenario's name while the run shown is the file's.
  TTimelineRun file;
  if (!scenarioFile.empty() && !ScenarioFileRun(scenarioFile, TTimelineRun{}, file)) FileRun_ = file;
  Load(run, at);
}

// The fields going away with the window (closed and hidden first, which ends their editing)
// reach it no more.
TExplorerWindow::~TExplorerWindow() {
  qApp->removeEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->disconnect(this);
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
  // The picture takes the focus (a click on it leaves a field being edited), and has it first:
  // the time keys are its own.
  PictureView_->setFocusPolicy(Qt::StrongFocus);
  PictureView_->setFocus();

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
  TickBox_ = new TWholeBox(central);
  TickBox_->setObjectName("tick");
  TickBox_->setToolTip("the tick shown, 0 (before the first tick) to the last tick; a tick is 0.0556 s. Type one "
                       "and press Enter to jump to it");
  time->addWidget(TickBox_);
  connect(TickBox_, &QSpinBox::valueChanged, this, [this] {
    if (!Updating_) TickFromBox();
  });
  connect(TickBox_, &QSpinBox::editingFinished, this, [this] { TickFromBox(); });
  TickBox_->setStyleSheet("QAbstractSpinBox[invalid=\"true\"] { background: #ffd8d8; }");
  TimeLabel_ = new QLabel(central);
  TimeLabel_->setMinimumWidth(70);
  time->addWidget(TimeLabel_);
  SpeedBox_ = new QComboBox(central);
  SpeedBox_->setFocusPolicy(Qt::NoFocus);
  for (int32_t s : Speeds) SpeedBox_->addItem(QString("speed %1").arg(s), s);
  SpeedBox_->setCurrentIndex(SpeedBox_->count() - 1);
  SpeedBox_->setToolTip("how fast play goes, as the window's speed setting: 8 is real time (18 ticks a second), "
                        "s is s / 8 times faster");
  connect(SpeedBox_, &QComboBox::currentIndexChanged, this, [this] {
    Timer_.setInterval(TickMsFor(SpeedBox_->currentData().toInt()));
  });
  Timer_.setInterval(TickMsFor(Speeds[std::size(Speeds) - 1]));
  time->addWidget(SpeedBox_);
  left->addLayout(time);
  // Why a tick typed is refused: a line under the time control, right under the box.
  TickError_ = new QLabel(central);
  TickError_->setObjectName("tick_error");
  TickError_->setStyleSheet("color: #b00000");
  TickError_->hide();
  left->addWidget(TickError_, 0, Qt::AlignRight);

  setCentralWidget(central);

  DiagramView_ = new TDiagramView(this);
  connect(DiagramView_, &TDiagramView::Clicked, this, [this](int32_t tick) { ShowTick(tick); });

  auto* scenarioScroll = new QScrollArea(this);
  scenarioScroll->setWidgetResizable(true);
  scenarioScroll->setFrameShape(QFrame::NoFrame);
  auto* scenario = new QWidget(scenarioScroll);
  auto* form = new QFormLayout(scenario);
  LengthBox_ = new TWholeBox(scenario);
  TicksBox_ = new TWholeBox(scenario);
  SeedBox_ = new QLineEdit(scenario);
  LengthBox_->setObjectName("length");
  TicksBox_->setObjectName("ticks");
  SeedBox_->setObjectName("seed");
  // A field refused shows its reason in a label under it, and its text stays as typed.
  auto errorLabel = [scenario](const QString& name) {
    auto* label = new QLabel(scenario);
    label->setObjectName(name + "_error");
    label->setWordWrap(true);
    label->setStyleSheet("color: #b00000");
    label->hide();
    return label;
  };
  scenario->setStyleSheet("QAbstractSpinBox[invalid=\"true\"], QLineEdit[invalid=\"true\"] { background: #ffd8d8; }");
  LengthError_ = errorLabel("length");
  TicksError_ = errorLabel("ticks");
  SeedError_ = errorLabel("seed");
  // The ranges of the companion's tables, for the arrows: the options' for the run, the
  // parameters' for the scenario; what is typed is judged by the companion's own checks.
  const TCommandSpec& spec = ExplorerSpec();
  const TOptionSpec* length = OptionOf(spec, "length");
  const TOptionSpec* ticks = OptionOf(spec, "ticks");
  LengthBox_->SetBounds(static_cast<int>(length->Lo), static_cast<int>(length->Hi));
  TicksBox_->SetBounds(static_cast<int>(ticks->Lo), static_cast<int>(ticks->Hi));
  // The options' and parameters' own words, with their ranges and defaults.
  auto optionTip = [&spec](const char* name) {
    const TOptionSpec* o = OptionOf(spec, name);
    std::string text = o->Description;
    const size_t at = text.find("{range}");
    if (at != std::string::npos) text.replace(at, 7, RangeText(*o));
    return QString("--%1: %2").arg(name, QString::fromStdString(text));
  };
  LengthBox_->setToolTip(optionTip("length") + " (vehicles a train)");
  TicksBox_->setToolTip(optionTip("ticks"));
  SeedBox_->setToolTip(optionTip("seed") + "; Enter or leaving the field runs it");
  SeedBox_->setValidator(nullptr);
  for (const TScenarioParameter& p : ScenarioParameters) {
    TParameterBox box{&p, nullptr, nullptr, errorLabel(p.Name)};
    QAbstractSpinBox* field;
    if (p.Whole()) {
      box.Whole = new TWholeBox(scenario);
      box.Whole->SetBounds(static_cast<int>(p.Lo), static_cast<int>(p.Hi));  // the spacing's are the run's (ShowControls)
      box.Whole->setSingleStep(static_cast<int>(p.Step));
      field = box.Whole;
    } else {
      box.Decimal = new TDecimalBox(scenario, p.Places);
      box.Decimal->SetBounds(ControlValue(p.Lo, p.Places), ControlValue(p.Hi, p.Places));
      box.Decimal->setSingleStep(ControlValue(p.Step, p.Places));
      box.Decimal->setStepType(QAbstractSpinBox::DefaultStepType);
      field = box.Decimal;
    }
    field->setObjectName(p.Name);
    field->setToolTip(QString("%1: %2. %3; default %4")
                          .arg(p.Name, QString::fromUtf8(p.Description), QString::fromStdString(ParameterRangeText(p)),
                               QString::fromStdString(ParameterDefaultText(p))));
    ParameterBoxes_.push_back(box);
  }
  SpacingInflow_ = new QLabel(scenario);
  SpacingInflow_->setObjectName("spacing_inflow");
  SpacingInflow_->setToolTip("the queue's inflow at this spacing: 3600 / (spacing x 0.0556 s) vehicles per hour, as "
                             "the summary's inflow");
  SpacingNote_ = new QLabel(scenario);
  SpacingNote_->setObjectName("spacing_note");
  SpacingNote_->setWordWrap(true);
  ScenarioMessage_ = new QLabel(scenario);
  ScenarioMessage_->setObjectName("scenario_message");
  ScenarioMessage_->setWordWrap(true);
  form->addRow("train length", LengthBox_);
  form->addRow("", LengthError_);
  form->addRow("seed", SeedBox_);
  form->addRow("", SeedError_);
  form->addRow("ticks", TicksBox_);
  form->addRow("", TicksError_);
  for (const TParameterBox& box : ParameterBoxes_) {
    QWidget* field = box.Whole ? static_cast<QWidget*>(box.Whole) : box.Decimal;
    if (box.Parameter->WholeField == &TScenario::SpacingPx) {
      // The spacing with its inflow beside it; its range is the run's: the note under it says which.
      auto* row = new QHBoxLayout;
      row->addWidget(field, 1);
      row->addWidget(SpacingInflow_);
      form->addRow(box.Parameter->Name, row);
      form->labelForField(row)->setToolTip(field->toolTip());
      form->addRow("", box.Error);
      form->addRow("", SpacingNote_);
    } else {
      form->addRow(box.Parameter->Name, field);
      form->labelForField(field)->setToolTip(field->toolTip());
      form->addRow("", box.Error);
    }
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
  open->setToolTip("open a scenario file (TOML) as traincmp-cli --scenario reads it");
  save->setToolTip("save the run shown as a scenario file, as traincmp-cli run --save-scenario writes it");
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
  // A value is judged when it changes, and when its field is left or Enter pressed in it (a text
  // that reads as no number changes no value).
  for (QSpinBox* box : {LengthBox_, TicksBox_}) {
    connect(box, &QSpinBox::valueChanged, this, [this] { FromControls(); });
    connect(box, &QSpinBox::editingFinished, this, [this] { FromControls(); });
  }
  for (const TParameterBox& box : ParameterBoxes_) {
    QAbstractSpinBox* field = box.Whole ? static_cast<QAbstractSpinBox*>(box.Whole) : box.Decimal;
    if (box.Whole)
      connect(box.Whole, &QSpinBox::valueChanged, this, [this] { FromControls(); });
    else
      connect(box.Decimal, &QDoubleSpinBox::valueChanged, this, [this] { FromControls(); });
    connect(field, &QAbstractSpinBox::editingFinished, this, [this] { FromControls(); });
    if (box.Parameter->WholeField == &TScenario::SpacingPx)
      connect(box.Whole, &QSpinBox::textChanged, this, [this, field = box.Whole] {
        // The inflow of the spacing in the field, as it is typed; none for one the companion refuses.
        TScenario s;
        std::string error;
        SpacingInflow_->setText(SetScenarioParameter(s, "spacing_px", field->Typed(), error)
                                    ? QString::fromStdString(FixedText(InflowOf(s), 1)) + " veh/h"
                                    : QString());
      });
  }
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
  // Its figures at the tick shown, each to the digits that mean something, the trace row's
  // value in its tooltip and in a copy.
  VehicleFigures_ = NewVehicleFigures(vehicle);
  vbox->addWidget(VehicleFigures_);
  auto* showPlots = new QPushButton("Plots over time (Alt+6)", vehicle);
  showPlots->setToolTip("its speed, acceleration, jerk and gap over the run, with the tick shown");
  vbox->addWidget(showPlots);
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
  file->addAction("Export the vehicle's trace or plots...", this, [this] { ExportVehicle(); });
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
  // The selected vehicle's plots over time, beside the diagram; closed at first, so that the
  // diagram has the width (View, Alt+6 or the Vehicle dock's button opens it, and the layout
  // keeps it). Tabbed with the diagram, its tab bar would take the room of the picture's last
  // lines.
  Plots_ = new TVehiclePlots(this);
  connect(Plots_, &TVehiclePlots::Clicked, this, [this](int32_t tick) { ShowTick(tick); });
  QDockWidget* plotsDock = dock("plots_dock", "Plots", Plots_, Qt::BottomDockWidgetArea, 6);
  plotsDock->hide();
  // Opened beside the diagram at its least width, it takes half of the row.
  connect(plotsDock, &QDockWidget::visibilityChanged, this, [this, plotsDock](bool visible) {
    if (visible && !plotsDock->isFloating() && dockWidgetArea(plotsDock) == Qt::BottomDockWidgetArea &&
        Docks_[3]->isVisible() && plotsDock->width() <= plotsDock->minimumSizeHint().width()) {
      const int half = (Docks_[3]->width() + plotsDock->width()) / 2;
      resizeDocks({Docks_[3], plotsDock}, {half, half}, Qt::Horizontal);
    }
  });
  connect(showPlots, &QPushButton::clicked, this, [plotsDock] {
    plotsDock->show();
    plotsDock->raise();
  });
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
  TickBox_->SetBounds(0, run.Ticks);
  // The run shown, each field with its value and no refusal.
  LengthBox_->ShowValue(run.Length);
  TicksBox_->ShowValue(run.Ticks);
  SeedBox_->setText(QString::number(run.Seed));
  for (auto [field, label] : {std::pair<QWidget*, QLabel*>(LengthBox_, LengthError_), {TicksBox_, TicksError_}, {SeedBox_, SeedError_}})
    ShowFieldError(field, label, "");
  const TSpacingRange spacing = SpacingRangeFor(run.Scenario, run.Ticks, LongestOf(run));
  for (const TParameterBox& box : ParameterBoxes_) {
    if (box.Parameter->WholeField == &TScenario::SpacingPx) box.Whole->SetBounds(spacing.Least, spacing.Most);
    if (box.Whole)
      box.Whole->ShowValue(run.Scenario.*box.Parameter->WholeField);
    else
      box.Decimal->ShowValue(run.Scenario.*box.Parameter->DecimalField);
    ShowFieldError(box.Whole ? static_cast<QWidget*>(box.Whole) : box.Decimal, box.Error, "");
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
  // Each value as typed goes through the companion's own reader and checks, as its option or
  // --set would take it. A value refused shows why beside its field and keeps its text; while
  // any is, the run shown stays, and runs once every field is sound.
  TTimelineRun run = Run();
  std::string lengthError = OptionValueError("length", LengthBox_->Typed());
  std::string ticksError = OptionValueError("ticks", TicksBox_->Typed());
  std::string seedError, criterionError;
  if (lengthError.empty()) run.Length = static_cast<int32_t>(std::stol(LengthBox_->Typed()));
  if (ticksError.empty()) run.Ticks = static_cast<int32_t>(std::stol(TicksBox_->Typed()));
  if (const auto seed = Seed(SeedBox_->text().trimmed().toStdString()))
    run.Seed = *seed;
  else
    seedError = "seed: a whole number from 0 to 18446744073709551615, not " + QuotedText(SeedBox_->text().toStdString());
  std::vector<std::string> errors(ParameterBoxes_.size());
  for (size_t i = 0; i < ParameterBoxes_.size(); ++i) {
    const TParameterBox& box = ParameterBoxes_[i];
    SetScenarioParameter(run.Scenario, box.Parameter->Name, box.Whole ? box.Whole->Typed() : box.Decimal->Typed(), errors[i]);
  }
  CriterionFromControls(run.Criterion, criterionError);
  // Lane 2's changes stay, and so must fall within the run.
  for (const TLengthChange& c : run.LengthChanges)
    if (ticksError.empty() && c.Tick > run.Ticks)
      ticksError = "lane 2's change at tick " + std::to_string(c.Tick) + " is after the last tick " + std::to_string(run.Ticks);
  // The spacing must be within the range of the run that the other fields give: where they
  // move it out of it, the spacing's field says so (it is not moved), and the run waits.
  auto spacing = std::find_if(ParameterBoxes_.begin(), ParameterBoxes_.end(),
                              [](const TParameterBox& b) { return b.Parameter->WholeField == &TScenario::SpacingPx; });
  auto vehicles = std::find_if(ParameterBoxes_.begin(), ParameterBoxes_.end(),
                               [](const TParameterBox& b) { return b.Parameter->WholeField == &TScenario::Vehicles; });
  std::string& spacingError = errors[static_cast<size_t>(spacing - ParameterBoxes_.begin())];
  const bool rangeKnown = lengthError.empty() && ticksError.empty() &&
                          errors[static_cast<size_t>(vehicles - ParameterBoxes_.begin())].empty();
  if (rangeKnown) {
    const TSpacingRange r = SpacingRangeFor(run.Scenario, run.Ticks, LongestOf(run));
    spacing->Whole->SetBounds(r.Least, r.Most);
    SpacingNote_->setText(SpacingNoteOf(run));
    if (spacingError.empty()) ScenarioFitsRun(run.Scenario, run.Ticks, LongestOf(run), spacingError);
  }
  ShowFieldError(LengthBox_, LengthError_, lengthError);
  ShowFieldError(TicksBox_, TicksError_, ticksError);
  ShowFieldError(SeedBox_, SeedError_, seedError);
  std::vector<std::string> refused;
  for (const std::string* e : {&lengthError, &seedError, &ticksError})
    if (!e->empty()) refused.push_back(*e);
  for (size_t i = 0; i < ParameterBoxes_.size(); ++i) {
    const TParameterBox& box = ParameterBoxes_[i];
    ShowFieldError(box.Whole ? static_cast<QWidget*>(box.Whole) : box.Decimal, box.Error, errors[i]);
    if (!errors[i].empty()) refused.push_back(errors[i]);
  }
  if (!criterionError.empty()) refused.push_back(criterionError);
  if (!refused.empty()) {
    QString text = "Not run, the run shown stays: ";
    for (size_t i = 0; i < refused.size(); ++i) text += (i ? "; " : "") + QString::fromStdString(refused[i]);
    ScenarioMessage_->setText(text);
    return;
  }
  ScenarioMessage_->clear();
  if (!SameRun(run, Run())) Apply(run);  // a control left as it was (a field losing the focus) runs nothing again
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
  if (!TickBox_->hasFocus() || !TickBox_->Edited()) {
    TickBox_->ShowValue(Shown());
    ShowFieldError(TickBox_, TickError_, "");
  }
  Plots_->SetCursor(Shown());
  Updating_ = false;
  TimeLabel_->setText(SecondsText(Shown()) + " s");
  UpdateTitle();
  DiagramView_->SetVehicle(Selection_ ? std::optional(std::pair(Selection_->Lane - 1, Selection_->Vehicle)) : std::nullopt);
  // During play the record of the selected vehicle follows a few times a second.
  if (Selection_ && (!Playing() || Shown() % 25 == 0)) UpdateSelection();
  else DiagramView_->SetCursor(Shown(), std::nullopt);
}

void TExplorerWindow::UpdateTitle() {
  // The scenario by its file while the run is the file's, else as "copy as command" gives it
  // (what differs from the defaults); marked while it differs from what was opened or saved.
  QString name = QString::fromStdString(RunWords(Run()));
  if (FileRun_ && SameRun(*FileRun_, Run())) name = QString::fromStdString(ScenarioFile_);
  else if (name.isEmpty()) name = "default scenario";
  if (!SameRun(SavedRun_, Run())) name += " [modified]";
  setWindowTitle(QString("traincmp-explorer: tick %1 of %2 (%3 s) - %4")
                     .arg(Shown()).arg(Run().Ticks).arg(SecondsText(Shown())).arg(name));
}

bool TExplorerWindow::SelectAt(QPoint at) {
  const std::optional<TSelection> best = VehicleAt(at);
  // A click on the track where no dot is leaves no vehicle selected.
  if (!best) {
    Deselect();
    return false;
  }
  Select(*best);
  // Its panel in front.
  if (QDockWidget* panel = findChild<QDockWidget*>("vehicle_dock")) {
    panel->show();
    panel->raise();
  }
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
  VehiclePanel_->setText(VehicleText(false));
  ShowVehicleFigures(VehicleFigures_, Trace_);
  UpdatePlots();
  ShowTick(Shown());  // without its ring and its line in the diagram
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
  VehiclePanel_->setText(VehicleText(false));
  ShowVehicleFigures(VehicleFigures_, Trace_);
  UpdatePlots();
}

QString TExplorerWindow::VehicleText(bool figures) const {
  if (!Selection_) return "Click a dot to select its vehicle.";
  const TSelection s = *Selection_;
  QString text = QString("<b>lane %1, vehicle %2</b> at tick %3<br>").arg(s.Lane).arg(s.Vehicle).arg(Shown());
  if (Trace_) {
    // Its figures as the panel's table shows them, each to the digits that mean something.
    const TTraceRecord& r = *Trace_;
    const std::string train = TrainText(r.Train);
    text += QString("state: ") + StateName(r.State) + "<br>train: " +
            (train.empty() ? QString("-") : QString::fromStdString(train)) + ", seat " + QString::number(Seat_) + "<br>";
    if (figures) text += VehicleFigureLines(r);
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
    case Qt::Key_Escape:
      if (!Selection_) return false;
      Deselect();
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

// The time keys work wherever the focus is in the window except in a field of text (a number's
// too), which keeps its keys: Left, Right, Home and End move in its text, Up and Down step it.
bool TExplorerWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (widget != nullptr && widget != this && widget->window() == this && !EditsText(widget) &&
        key->modifiers() == Qt::NoModifier && TimeKey(key->key()))
      return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TExplorerWindow::EditsText(const QWidget* receiver) const {
  for (const QWidget* w = receiver; w != nullptr && w != this; w = w->parentWidget())
    if (qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w)) return true;
  return false;
}

void TExplorerWindow::TickFromBox() {
  // A tick as --at takes it: one beyond the run is refused with its reason, never cut to another.
  if (Updating_) return;
  const std::string error = OptionValueError("at", TickBox_->Typed(), Run().Ticks);
  ShowFieldError(TickBox_, TickError_, error);
  if (!error.empty()) return;
  ShowTick(static_cast<int32_t>(std::stol(TickBox_->Typed())));
  TickBox_->ShowValue(Shown());  // taken: the box follows the tick shown again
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

