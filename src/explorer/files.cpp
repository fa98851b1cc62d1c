// The explorer's files: the exports of the picture, the diagram and the summary, and the
// scenario file it opens and saves, each written as the companion writes its outputs.
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <optional>
#include <string>

#include "analysis/output.h"
#include "analysis/report.h"
#include "analysis/scenario_file.h"
#include "explorer/command.h"
#include "explorer/controls.h"
#include "explorer/observer.h"
#include "explorer/vehicle_plots.h"
#include "explorer/window.h"
#include "figures/pictures.h"

namespace {

// A file name as the system takes it.
std::string FileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A file written as the companion writes its outputs (analysis/output.h): a regular file
// through a synced temporary renamed over it, a FIFO or a device written through and never
// replaced, a target that may not be written refused, and any failure reported. "-" is a file
// of that name here, not standard output.
bool WriteBytes(const QString& path, const std::string& bytes, QString& error) {
  TOutputFile file;
  std::string failure;
  if (file.Open(path == "-" ? "./-" : FileName(path))) {
    file.Write(bytes);
    if (CommitOutputs({&file}, failure)) return true;
  } else {
    failure = file.Error();
  }
  error = QString::fromStdString(failure);
  return false;
}

std::optional<TFigureFormat> FormatOfPath(const QString& path) {
  return FigureFormatOf(path.toStdString());
}

}  // namespace

bool TExplorerWindow::OpenScenario(const QString& path) {
  // By the rules of the command line's --scenario: what the file gives of its run is shown, a
  // key it cannot show is refused by its line.
  TTimelineRun run;
  if (const TOutcome failure = ScenarioFileRun(FileName(path), Run(), run)) {
    ScenarioMessage_->setText(QString::fromStdString(failure->Message));
    return false;
  }
  ScenarioMessage_->clear();
  ScenarioFile_ = path.toStdString();
  FileRun_ = run;
  SavedRun_ = run;
  Apply(run);
  UpdateTitle();
  return true;
}

bool TExplorerWindow::SaveScenario(const QString& path) {
  // As run --save-scenario writes them, so that the companion reads back the run shown.
  TScenarioRun run = ScenarioRunOf(OptionsOf(Run()));
  if (Run().Criterion.MinGapM > 0.0L) run.MinGapM = CriterionValueText(Run().Criterion.MinGapM);
  if (Run().Criterion.MinTimeGapS > 0.0L) run.MinTimeGapS = CriterionValueText(Run().Criterion.MinTimeGapS);
  const std::string text = ScenarioFileText(Run().Scenario, run);
  QString error;
  if (!WriteBytes(path, text, error)) {
    ScenarioMessage_->setText(error);
    return false;
  }
  ScenarioMessage_->setText("saved " + path);
  // The scenario is now that file's.
  ScenarioFile_ = path.toStdString();
  FileRun_ = SavedRun_ = Run();
  UpdateTitle();
  return true;
}

bool TExplorerWindow::ExportPictureTo(const QString& path, QString& error) {
  const auto format = FormatOfPath(path);
  if (!format) {
    error = path + ": the name must end in .png, .svg or .pdf";
    return false;
  }
  return WriteBytes(path, Timeline_.PictureFile(*format), error);
}

bool TExplorerWindow::ExportDiagramTo(const QString& path, QString& error) {
  const auto format = FormatOfPath(path);
  if (!format) {
    error = path + ": the name must end in .png, .svg or .pdf";
    return false;
  }
  TPictures pictures;
  return WriteBytes(path, pictures.SpaceTimeFigure(*format, Diagram_), error);
}

bool TExplorerWindow::ExportSummaryTo(const QString& path, QString& error) {
  const bool json = path.endsWith(".json", Qt::CaseInsensitive);
  if (!json && !path.endsWith(".csv", Qt::CaseInsensitive)) {
    error = path + ": the name must end in .csv or .json";
    return false;
  }
  return WriteBytes(path, json ? RunJson(Report_) : SummaryCsv({Report_}), error);
}

void TExplorerWindow::ExportPicture() {
  const QString path = QFileDialog::getSaveFileName(this, "Export the picture", "view.png", "Pictures (*.png *.svg *.pdf)");
  QString error;
  if (!path.isEmpty() && !ExportPictureTo(path, error)) QMessageBox::warning(this, "traincmp-explorer", error);
}

void TExplorerWindow::ExportDiagram() {
  const QString path = QFileDialog::getSaveFileName(this, "Export the diagram", "diagram.png", "Pictures (*.png *.svg *.pdf)");
  QString error;
  if (!path.isEmpty() && !ExportDiagramTo(path, error)) QMessageBox::warning(this, "traincmp-explorer", error);
}

void TExplorerWindow::ExportSummary() {
  const QString path = QFileDialog::getSaveFileName(this, "Export the summary", "summary.csv", "Summaries (*.csv *.json)");
  QString error;
  if (!path.isEmpty() && !ExportSummaryTo(path, error)) QMessageBox::warning(this, "traincmp-explorer", error);
}

bool TExplorerWindow::ExportVehicleRowsTo(const QString& path, QString& error) {
  if (!Selection_) {
    error = "no vehicle is selected: click a dot first";
    return false;
  }
  if (!path.endsWith(".csv", Qt::CaseInsensitive)) {
    error = path + ": the name must end in .csv";
    return false;
  }
  return WriteBytes(path, VehicleRowsCsv(SelectedRows()), error);
}

bool TExplorerWindow::ExportVehiclePlotsTo(const QString& path, QString& error) {
  const auto format = FormatOfPath(path);
  if (!Selection_) {
    error = "no vehicle is selected: click a dot first";
    return false;
  }
  if (!format) {
    error = path + ": the name must end in .png, .svg or .pdf";
    return false;
  }
  UpdatePlots();
  return WriteBytes(path, Plots_->Figure(*format), error);
}

void TExplorerWindow::ExportVehicle() {
  if (!Selection_) {
    QMessageBox::information(this, "traincmp-explorer", "No vehicle is selected: click a dot first.");
    return;
  }
  const QString name = QString("vehicle-%1-%2").arg(Selection_->Lane).arg(Selection_->Vehicle);
  const QString path = QFileDialog::getSaveFileName(this, "Export the vehicle's trace or plots", name + ".csv",
                                                    "Trace rows (*.csv);;Plots (*.png *.svg *.pdf)");
  QString error;
  if (path.isEmpty()) return;
  const bool done = path.endsWith(".csv", Qt::CaseInsensitive) ? ExportVehicleRowsTo(path, error) : ExportVehiclePlotsTo(path, error);
  if (!done) QMessageBox::warning(this, "traincmp-explorer", error);
}
