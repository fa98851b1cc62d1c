#pragma once
// The explorer's window: the track picture of the tick shown, the time control, the scenario
// as controls, both lanes' summary, the time-distance diagram with its cursor, the record of a
// selected vehicle, and the exports. Every number it shows comes from the companion's analysis
// and every picture from its drawing; the window only chooses which.
#include <QImage>
#include <QMainWindow>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/records.h"
#include "analysis/report.h"
#include "analysis/scenario.h"
#include "analysis/spacetime.h"
#include "explorer/baseline.h"
#include "explorer/conflicts.h"
#include "explorer/diagram_view.h"
#include "explorer/observer.h"
#include "explorer/picture_view.h"
#include "explorer/recording.h"
#include "explorer/sink.h"
#include "explorer/timeline.h"

class QCheckBox;
class QComboBox;
class QMenu;
class TLegend;
class QDockWidget;
class TDecimalBox;
class TVehiclePlots;
class TWholeBox;
class QScrollArea;
class QDoubleSpinBox;
class QLabel;
class QFormLayout;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QToolButton;
class QSlider;
class QSpinBox;
class QTableWidget;

// A vehicle chosen on the picture: its lane (1, 2) and number.
struct TSelection {
  int32_t Lane = 0, Vehicle = 0;
};

class TExplorerWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `scenarioFile`: the file the scenario came from, for the title; empty for none.
  TExplorerWindow(const TTimelineRun& run, int32_t at, const std::string& scenarioFile);
  ~TExplorerWindow() override;

  // For the tests and the benchmarks.
  void ShowTick(int32_t tick);
  int32_t Shown() const { return Timeline_.Shown(); }
  const TTimelineRun& Run() const { return Timeline_.Run(); }
  const TRunReport& Report() const { return Report_; }
  QImage Picture() { return Timeline_.Picture(); }
  // Applies a new run (length, seed, ticks, scenario) and shows it at the same tick.
  void Apply(const TTimelineRun& run);
  // Selects the vehicle at a point of the picture (the nearest whose dot holds it); false when none.
  bool SelectAt(QPoint at);
  void Select(TSelection selection);
  void Deselect();
  std::optional<TSelection> Selection() const { return Selection_; }
  // The selected vehicle's trace row at the tick shown, as `run --trace` writes it.
  const std::string& SelectedTraceRow() const { return TraceRow_; }
  // The selected vehicle's trace records for ticks 1..Ticks (element t - 1 is tick t), exactly
  // as `run --trace` gives them for that vehicle; empty without a selection. They come from
  // the run that gives the summary (or, once a vehicle is newly selected, a run of its own),
  // so that looking a tick up costs nothing.
  const std::vector<TTraceRecord>& SelectedRows() const;
  // The runs of the scenario made for the summary and the rows so far (the picture's drawing
  // apart): a change of the controls that arrives while others wait is made with them, once.
  int64_t Runs() const { return Observer_.Runs(); }
  // The panel as it shows the vehicle: its record (with its figures as the table shows them, when
  // asked) and its moments.
  QString VehicleText(bool figures = true) const;
  // The selected vehicle's exports: its trace rows (.csv) as `run --trace` writes them, and its
  // plots (.png, .svg, .pdf) through the companion's figure writer.
  bool ExportVehicleRowsTo(const QString& path, QString& error);
  bool ExportVehiclePlotsTo(const QString& path, QString& error);
  QString CommandLine(const QString& picture = "view.png") const;
  QTableWidget* SummaryTable() const { return Summary_; }
  QString SpacingNote() const;
  // Opens a scenario file; false with the message shown (and nothing changed) for a bad one.
  bool OpenScenario(const QString& path);
  bool SaveScenario(const QString& path);
  void SetPlaying(bool playing);
  bool Playing() const { return Timer_.isActive(); }
  const std::vector<TExplorerEvent>& Events() const { return Events_; }
  TTimeline& Timeline() { return Timeline_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void RestoreLayout();
  void SaveLayout();
  bool TimeKey(int key);
  // Runs `run` and shows it at `tick`: the picture drawn here while the run observed for its
  // summary, events, diagram and the selected vehicle's rows goes on beside it.
  void Load(const TTimelineRun& run, int32_t tick);
  void ShowObservation(TObservation& o);
 public:
  // Draws the diagram of the run shown, if it is not drawn yet (it follows the picture and
  // the summary of a change).
  void ShowDiagram();

 private:
  void ShowControls();
  void FromControls();   // takes the controls' values, at once or with the next turn of the event loop
  void ApplyControls();  // runs the controls' values when they make a new valid run
  void UpdateSelection();
  void UpdateTitle();
  void TickFromBox();
  bool EditsText(const QWidget* receiver) const;  // a field of text (a number's too) gets its keys
  void UpdatePlots();
  void ExportVehicle();
  void PlayStep();
  void JumpToChange(int direction);
  void ExportPicture();
  void ExportDiagram();
  void ExportSummary();
  void ShowFindings();  // the jumps, the summary's ticks and the legend of the run shown
  void FillJumps();
  void MarkSummaryTicks();
  void ShowDotTip(QPoint at, QPoint global);
  void OpenFind();

 public:
  // The exports to a file, the format by its extension: the picture (.png, .svg, .pdf) through
  // the companion's figure writer, the diagram likewise, the summary (.csv, .json) as `run`
  // writes it. False with `error` set when the name or the file will not do.
  bool ExportPictureTo(const QString& path, QString& error);
  bool ExportDiagramTo(const QString& path, QString& error);
  bool ExportSummaryTo(const QString& path, QString& error);
  // Jumps to the diagram's time at a point of its widget; false off its panels.
  bool ClickDiagram(QPoint at);
  const TSpaceTimeData& Diagram() const { return Diagram_; }

  // Finding things (finding.cpp). The vehicle whose dot holds a point of the picture, and the
  // tooltip of its dot (lane, vehicle, state, train); empty off the dots.
  std::optional<TSelection> VehicleAt(QPoint at);
  QString DotTip(QPoint at);
  // Selects a vehicle and, where it is not on the track at the tick shown, goes to the nearest
  // tick at which it is (its first on the track, or its last on the picture); false for a
  // vehicle the run does not have or that does not reach the track.
  bool FindVehicle(int32_t lane, int32_t vehicle);
  // "Jump to": the run's moments by kind, a submenu each.
  QMenu* JumpMenu() const { return JumpMenu_; }
  // Goes to the tick a cell of the summary holds; false for a cell that holds none.
  bool JumpFromSummary(int row, int column);

 private:

  TTimeline Timeline_;
  std::string ScenarioFile_;
  TRunReport Report_;
  TSpaceTimeData Diagram_;
  std::vector<TExplorerEvent> Events_;
  std::vector<int32_t> PastEnd_[2];  // per lane and vehicle: the tick it crossed 5 km, 0 never
  std::optional<TSelection> Selection_;
  TTimelineRun SavedRun_;                 // as opened, saved or started: what the title's mark compares with
  std::optional<TTimelineRun> FileRun_;   // the run of ScenarioFile_, when it was read
  // The rows the plots draw: SelectedRows()' data and size, of the runs made so far.
  const TTraceRecord* Plotted_ = nullptr;
  size_t PlottedSize_ = 0;
  int64_t PlottedRuns_ = -1;
  TObserver Observer_;
  std::vector<TTraceRecord> Rows_;  // SelectedRows() of RowsOf_
  std::optional<TSelection> RowsOf_;
  std::optional<TTraceRecord> Trace_;  // the selected vehicle's at the tick shown
  int32_t Seat_ = 0, EntryTick_ = 0;   // the selected vehicle's at the tick shown
  std::string TraceRow_;               // the same as the trace file's row, without its newline
  QTimer Timer_;
  QTimer Filler_;  // keeps the checkpoints of the rest of the run while the window is idle
  QTimer ControlsChanged_;  // a change of the controls waits for those already queued
  bool Updating_ = false;
  bool DiagramPending_ = false;

  TPictureView* PictureView_;
  QScrollArea* PictureScroll_;
  std::vector<QDockWidget*> Docks_;  // scenario, summary, vehicle, diagram
  QByteArray DefaultLayout_;
  TDiagramView* DiagramView_;
  QSlider* Slider_;
  TWholeBox* TickBox_;
  QLabel* TickError_;
  QLabel* TimeLabel_;
  QToolButton* PlayButton_;
  QComboBox* SpeedBox_;
  TWholeBox* LengthBox_;
  QLineEdit* SeedBox_;
  TWholeBox* TicksBox_;
  QLabel* LengthError_;
  QLabel* SeedError_;
  QLabel* TicksError_;
  // A control of each scenario parameter, in the order of their table: a whole number's a
  // QSpinBox, a decimal's a QDoubleSpinBox, each named after its parameter, with the label
  // that says why a value typed is refused.
  struct TParameterBox {
    const TScenarioParameter* Parameter;
    TWholeBox* Whole;
    TDecimalBox* Decimal;
    QLabel* Error;
  };
  std::vector<TParameterBox> ParameterBoxes_;
  QLabel* SpacingNote_;
  QLabel* SpacingInflow_;
  QLabel* ChangesNote_;
  QLabel* DetectorsNote_;
  QLabel* ScenarioMessage_;
  QTableWidget* Summary_;
  QLabel* VehiclePanel_;
  QMenu* JumpMenu_;
  QMenu* GoMenu_;
  std::vector<QMenu*> JumpGroups_;
  TLegend* Legend_;
  QTableWidget* VehicleFigures_;
  TVehiclePlots* Plots_;

 public:
  // The baseline: the run shown pinned with its report and diagram; the summary then shows both
  // and each metric's difference (shown - baseline). Swap shows the baseline's run and keeps the
  // run shown as the baseline.
  void PinBaseline();
  void SwapBaseline();
  void ClearBaseline();
  const std::optional<TBaseline>& Baseline() const { return Baseline_; }
  // The conflicts under the run's criterion at the tick shown, ringed over the picture while
  // their marks are shown (and found only then); the jump to the run's first conflict.
  const std::vector<TConflict>& ShownConflicts() const { return ShownConflicts_; }
  bool ConflictMarksShown() const;
  void ShowConflictMarks(bool shown);
  bool JumpToFirstConflict();
  TPictureView* PictureView() const { return PictureView_; }
  // Plays on from the tick shown until what `until` says, searching forward a slice of ticks at
  // a time without drawing them on the screen; Space or Escape stops it where it is.
  void PlayUntil(const TPlayUntil& until);
  bool Searching() const { return Search_ != nullptr; }
  void StopSearch();
  // Records a range of ticks as a video, a slice of frames at a time with a progress dialog;
  // false with `error` when the range or the file will not do.
  bool StartRecording(const TRecordRange& range, QString& error);
  bool Recording() const { return Recording_ != nullptr; }
  void CancelRecording();
  const QString& RecordingError() const { return RecordError_; }

 private:
  QWidget* SummaryPanel();  // the baseline's buttons above the summary's table
  void ShowSummary();       // the summary of the run shown, and of the baseline
  void BuildCriterionControls(QWidget* parent, QFormLayout* form);
  void ShowCriterion();
  void CriterionFromControls(TCriterion& criterion, std::string& error) const;
  void HoldTickBefore(int32_t tick);  // before the seek to a tick: the positions the marks need
  void UpdateConflicts();             // after it: the conflicts of the tick shown, and their marks
  void ForgetPositions();             // of a run no longer shown
  QString UntilText() const;
  void SearchSlice();
  void EndSearch(int32_t tick);
  bool SearchKey(int key);
  void RecordRangeDialog();
  void RecordSlice();
  void EndRecording(const QString& error);

  std::optional<TBaseline> Baseline_;
  QPushButton* SwapButton_;
  QPushButton* ClearButton_;
  QLabel* BaselineNote_;
  QCheckBox* DifferencesOnly_;
  TDecimalBox* CriterionBoxes_[2];  // as CriterionFields: the gap, the time gap
  QLabel* CriterionErrors_[2];
  QCheckBox* ConflictMarks_;
  TLanePositions MarksBefore_, MarksAt_;  // the positions the marks were found from
  std::vector<TConflict> ShownConflicts_;
  std::unique_ptr<TUntilSearch> Search_;
  int32_t SearchFrom_ = 0;
  QTimer SearchTimer_;
  QComboBox* UntilKind_;
  QDoubleSpinBox* UntilGap_;
  std::unique_ptr<TRangeRecording> Recording_;
  QTimer RecordTimer_;
  QProgressDialog* RecordProgress_ = nullptr;
  int32_t RecordedFrom_ = 0;  // the tick shown again once the recording ends
  QString RecordingName_, RecordPath_ = "range.mp4", RecordError_;
};
