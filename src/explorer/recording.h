#pragma once
// A range of ticks recorded as a video through the companion's video writer (figures/video.h):
// each frame the picture of its tick with its strip, as `run --video --from --to --frame-every`
// makes them, encoded a frame at a time so that the window goes on between frames, and the
// file written through the companion's outputs (analysis/output.h): a temporary from the start,
// committed whole at the end, removed when the recording is cancelled or fails.
#include <cstdint>
#include <string>

#include <QImage>

#include "analysis/output.h"
#include "analysis/run.h"
#include "figures/video.h"

class TTimeline;

// What is recorded: a frame every Every ticks from From up to To, at Fps frames per second,
// in 4:2:0 colour doubled or (Full444) at the picture's own size, into Path (.mp4 or .webm).
struct TRecordRange {
  int32_t From = 1, To = 1, Every = 1, Fps = 30;
  bool Full444 = false;
  std::string Path;
};

class TRangeRecording {
 public:
  // Checks the range against the run's ticks and the companion's ranges of --from, --to,
  // --frame-every and --fps, and opens the file's temporary and the encoder; false with
  // `error` set (nothing is left of the file then).
  bool Open(const TRecordRange& range, int32_t ticks, std::string& error);
  // Brings the timeline to the next frame's tick and encodes its picture; false with `error`.
  bool AddNext(TTimeline& timeline, std::string& error);
  bool AllAdded() const { return Added_ >= Ticks_.Count(); }
  int32_t Added() const { return Added_; }
  int32_t Count() const { return Ticks_.Count(); }
  int32_t NextTick() const { return Ticks_.From + Added_ * Ticks_.Every; }
  int32_t Every() const { return Ticks_.Every; }
  // Encodes what the encoder holds back and commits the file; false with `error` (the
  // temporary then removed).
  bool Finish(std::string& error);
  // Removes the temporary: nothing is left of the file.
  void Cancel() { File_.Discard(); }

 private:
  TFrameTicks Ticks_;
  int32_t Added_ = 0;
  TVideoEncoder Encoder_;
  TOutputFile File_;
  QImage Frame_;  // drawn over for each frame, as the companion's video drawing does
};
