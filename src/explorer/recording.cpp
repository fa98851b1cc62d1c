// "Record range...": the ticks from A to B as a video through the companion's video writer,
// with a progress dialog that cancels, made a frame at a time on the event loop.
#include "explorer/recording.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>

#include "display/picture.h"
#include "explorer/window.h"
#include "frontend/command_tables.h"
#include "sim/lanes.h"

namespace {
// The companion's range of one of run's options.
std::pair<int32_t, int32_t> RangeOf(const char* option, int32_t ticks) {
  // The option must be one that RunSpec lists, since the entry found is used without a check for
  // null.
  const TOptionSpec* o = OptionOf(RunSpec, option);
  // ThroughTheRun is a marker, not a number to compare with: in a run of 600 ticks, an option with
  // that upper limit gets 600.
  const int64_t hi = o->Hi == ThroughTheRun ? ticks : o->Hi;
  return {static_cast<int32_t>(o->Lo), static_cast<int32_t>(hi)};
}
}  // namespace

// All checks on the range and the file name come before File_ opens, so a refused range leaves
// nothing to remove. Once File_ is open, a later failure has to discard it.
bool TRangeRecording::Open(const TRecordRange& range, int32_t ticks, std::string& error) {
  const struct {
    const char* Option;
    int32_t Value;
  } values[] = {{"from", range.From}, {"to", range.To}, {"frame-every", range.Every}, {"fps", range.Fps}};
  // The first value out of its range ends the check, so the error names one option even when
  // several are wrong.
  for (const auto& v : values) {
    const auto [lo, hi] = RangeOf(v.Option, ticks);
    if (v.Value < lo || v.Value > hi) {
      error = std::string(v.Option) + ": a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
              ", not " + std::to_string(v.Value);
      return false;
    }
  }
  // Equal ends pass: a range from 50 to 50 records the single tick 50.
  if (range.From > range.To) {
    error = "the range starts after it ends: from " + std::to_string(range.From) + " to " + std::to_string(range.To);
    return false;
  }
  const std::optional<TVideoFormat> format = VideoFormatOf(range.Path);
  if (!format) {
    error = range.Path + ": the name must end in .mp4 or .webm";
    return false;
  }
  // "-" is a file of that name here, not standard output.
  if (!File_.Open(range.Path == "-" ? "./-" : range.Path)) {
    error = File_.Error();
    return false;
  }
  Ticks_.From = range.From;
  Ticks_.To = range.To;
  Ticks_.Every = range.Every;
  // The encoder is told its frame size before any picture is drawn, while AddNext sizes its frame
  // from the timeline's picture. The two agree only while that picture is PictureWidth by
  // PictureHeight.
  if (!Encoder_.Open(*format, range.Full444 ? TVideoColour::Full444 : TVideoColour::Doubled420,
                     VideoFrameSize(QSize(PictureWidth, PictureHeight)), range.Fps)) {
    error = range.Path + ": " + Encoder_.Error();
    File_.Discard();
    return false;
  }
  return true;
}

bool TRangeRecording::AddNext(TTimeline& timeline, std::string& error) {
  const int32_t tick = NextTick();
  // The seek has to come first: the train lengths and the picture read below are those of the tick
  // the timeline stands at.
  timeline.Seek(tick);
  // The strip says the tick and the lanes' train lengths then, as the companion's frames do.
  TAnnotation annotation;
  annotation.Tick = tick;
  for (int32_t lane = 0; lane < LaneCount; ++lane) annotation.Lengths[lane] = *Lanes[lane].TrainLen;
  const QImage& track = timeline.Picture();
  // A null Frame_ marks the first call. The image is allocated once and kept, and DrawVideoFrame
  // is told whether it is new.
  const bool first = Frame_.isNull();
  if (first) Frame_ = QImage(VideoFrameSize(track.size()), QImage::Format_RGB32);
  DrawVideoFrame(Frame_, track, annotation, first);
  if (!Encoder_.Add(Frame_)) {
    error = Encoder_.Error();
    File_.Discard();
    return false;
  }
  // Counted only once the encoder has taken the frame, because NextTick and AllAdded both follow
  // from this number. From 10 with Every 4, the ticks go 10, 14, 18.
  ++Added_;
  return true;
}

bool TRangeRecording::Finish(std::string& error) {
  QByteArray bytes;
  // The encoder hands over the whole video in memory, so the file gets its content in one write
  // just before the commit.
  if (!Encoder_.Finish(bytes)) {
    error = Encoder_.Error();
    File_.Discard();
    return false;
  }
  File_.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
  if (CommitOutputs({&File_}, error)) return true;
  File_.Discard();
  return false;
}

// The window's side.

void TExplorerWindow::RecordRangeDialog() {
  QDialog dialog(this);
  dialog.setWindowTitle("Record range");
  auto* form = new QFormLayout(&dialog);
  auto spin = [&](const char* name, const char* option, int value, const QString& tip) {
    auto* box = new QSpinBox(&dialog);
    box->setObjectName(name);
    const auto [lo, hi] = RangeOf(option, Run().Ticks);
    box->setRange(lo, hi);
    // The proposed value may lie outside the option's range, so it is brought inside before it is
    // shown.
    box->setValue(std::clamp(value, lo, hi));
    box->setToolTip(tip);
    return box;
  };
  // Tick 0 is not offered as a start: with tick 0 shown in a run of 1000, the dialog proposes 1 to
  // 300, and with tick 900 shown, 900 to 1000.
  QSpinBox* from = spin("record_from", "from", std::max(Shown(), 1), "the first tick recorded");
  QSpinBox* to = spin("record_to", "to", std::min(Shown() + 300, Run().Ticks), "the last tick recorded, at most");
  QSpinBox* every = spin("record_every", "frame-every", 1, "a frame every so many ticks");
  QSpinBox* fps = spin("record_fps", "fps", 30, "frames per second of the video");
  auto* full = new QCheckBox("4:4:4 colour at the picture's size (smaller; many players cannot play it)", &dialog);
  auto* path = new QLineEdit(RecordPath_, &dialog);
  path->setObjectName("record_file");
  path->setToolTip("the video file, .mp4 (H.264) or .webm (VP9)");
  auto* browse = new QPushButton("Browse...", &dialog);
  auto* file = new QHBoxLayout;
  file->addWidget(path, 1);
  file->addWidget(browse);
  connect(browse, &QPushButton::clicked, &dialog, [&] {
    const QString chosen = QFileDialog::getSaveFileName(&dialog, "Record range to", path->text(), "Videos (*.mp4 *.webm)");
    if (!chosen.isEmpty()) path->setText(chosen);
  });
  form->addRow("from tick", from);
  form->addRow("to tick", to);
  form->addRow("a frame every (ticks)", every);
  form->addRow("frames per second", fps);
  form->addRow("", full);
  form->addRow("file", file);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText("Record");
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return;
  // Kept as soon as the dialog is accepted, even if the recording then fails to start, so the next
  // dialog offers the same path for correction.
  RecordPath_ = path->text();
  TRecordRange range;
  range.From = from->value();
  range.To = to->value();
  range.Every = every->value();
  range.Fps = fps->value();
  range.Full444 = full->isChecked();
  range.Path = QFile::encodeName(path->text()).toStdString();
  QString error;
  if (!StartRecording(range, error)) QMessageBox::warning(this, "Record range", error);
}

bool TExplorerWindow::StartRecording(const TRecordRange& range, QString& error) {
  if (Recording_) {
    error = "a recording is under way";
    return false;
  }
  // Held locally until Open succeeds: Recording_ being set is what marks a recording as under way,
  // and a failed start must leave the window as it was.
  auto recording = std::make_unique<TRangeRecording>();
  std::string failure;
  if (!recording->Open(range, Run().Ticks, failure)) {
    error = QString::fromStdString(failure);
    return false;
  }
  // Play, a search and the filler move the lanes elsewhere: they wait.
  StopSearch();
  SetPlaying(false);
  Filler_.stop();
  Recording_ = std::move(recording);
  // Recording moves the timeline, so the tick on show is remembered for EndRecording to return to.
  RecordedFrom_ = Shown();
  RecordingName_ = QFile::decodeName(range.Path.c_str());
  RecordProgress_ = new QProgressDialog(QString("Recording %1").arg(RecordingName_), "Cancel", 0, Recording_->Count(), this);
  RecordProgress_->setObjectName("record_progress");
  RecordProgress_->setWindowModality(Qt::WindowModal);
  RecordProgress_->setMinimumDuration(0);
  // The bar reaches its maximum before the file is finished, so the dialog must neither close nor
  // reset by itself; EndRecording closes it.
  RecordProgress_->setAutoClose(false);
  RecordProgress_->setAutoReset(false);
  connect(RecordProgress_, &QProgressDialog::canceled, this, [this] { CancelRecording(); });
  RecordProgress_->show();
  // The timer outlives each recording. Without this, a second recording would add another
  // connection and run two slices per timeout.
  disconnect(&RecordTimer_, nullptr, this, nullptr);
  connect(&RecordTimer_, &QTimer::timeout, this, [this] { RecordSlice(); });
  RecordTimer_.setInterval(0);
  RecordTimer_.start();
  return true;
}

void TExplorerWindow::RecordSlice() {
  if (!Recording_) return;
  // The progress dialog lets events through as it is updated: no slice runs inside another.
  RecordTimer_.stop();
  // Frames for some milliseconds at a time (at least one, at most a few), so that the window
  // repaints and takes Cancel between them.
  QElapsedTimer clock;
  clock.start();
  std::string error;
  int32_t frames = 0;
  // Stops at 20 ms or eight frames, whichever comes first: frames of 5 ms each give four to a
  // slice, and one of 30 ms gives a slice of its own.
  do {
    if (!Recording_->AddNext(Timeline_, error)) {
      EndRecording(QString::fromStdString(error));
      return;
    }
  } while (!Recording_->AllAdded() && clock.elapsed() < 20 && ++frames < 8);
  // NextTick is already one step past the frame just added, so a step is taken off: from 10 with
  // Every 4, after two frames it is 18 and the label says 14.
  RecordProgress_->setLabelText(QString("Recording %1: tick %2, frame %3 of %4")
                                    .arg(RecordingName_).arg(Recording_->NextTick() - Recording_->Every())
                                    .arg(Recording_->Added()).arg(Recording_->Count()));
  RecordProgress_->setValue(Recording_->Added());
  if (!Recording_) return;  // cancelled meanwhile
  if (!Recording_->AllAdded()) {
    RecordTimer_.start();
    return;
  }
  const bool finished = Recording_->Finish(error);
  // Read before EndRecording, which destroys the recording.
  const int32_t count = Recording_->Count();
  EndRecording(finished ? QString() : QString::fromStdString(error));
  if (finished) statusBar()->showMessage(QString("Recorded %1 frames to %2").arg(count).arg(RecordingName_), 8000);
}

// The common end of a recording that finished, failed or was cancelled; an empty error stands for
// the first and the last. Playing is not resumed.
void TExplorerWindow::EndRecording(const QString& error) {
  RecordTimer_.stop();
  Recording_.reset();  // its temporary, if still there, goes with it
  if (RecordProgress_) {
    RecordProgress_->blockSignals(true);  // closing it is no cancel
    RecordProgress_->close();
    // Deleted later rather than at once, because a cancel arrives here from inside the dialog's
    // own signal, possibly while RecordSlice is still in its setValue.
    RecordProgress_->deleteLater();
    RecordProgress_ = nullptr;
  }
  ShowTick(RecordedFrom_);
  if (!Timeline_.Complete()) Filler_.start();
  RecordError_ = error;
  if (!error.isEmpty()) statusBar()->showMessage("Recording failed: " + error, 8000);
}

void TExplorerWindow::CancelRecording() {
  // Resetting Recording_ is also how a slice interrupted by this cancel learns that it must stop.
  if (!Recording_) return;
  Recording_->Cancel();
  EndRecording(QString());
  statusBar()->showMessage("Recording cancelled: no file written.", 5000);
}
