#pragma once
// Any tick of a run, forwards or backwards, exactly: the run is driven through the same tick
// sequence and the same drawing as the companion's pictures (figures/pictures.h), and every
// CheckpointEvery ticks the lanes' whole state and the track picture are kept. A seek restores
// the nearest checkpoint at or before the tick asked for and replays forward from it; a step
// forward from the tick shown just goes on. The track picture depends on its history (erased
// dots cut the train numbers and labels), so it is kept with the state, never redrawn alone.
//
// The lanes are the simulation's module-level data: anything else that runs the simulation
// (a summary run) leaves them changed, and must call Invalidate() afterwards.
#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

#include <string>

#include "analysis/formats.h"
#include "explorer/run_choice.h"

class TPictures;


class TTimeline {
 public:
  static constexpr int32_t CheckpointEvery = 100;

  TTimeline();
  ~TTimeline();
  TTimeline(const TTimeline&) = delete;
  TTimeline& operator=(const TTimeline&) = delete;

  // Starts over with a new run; the picture of tick 0 is then shown.
  void Start(const TTimelineRun& run);
  const TTimelineRun& Run() const { return Run_; }

  // Brings the lanes and the picture to the state after the passes of `tick` (clamped to
  // 0..Ticks), as the window shows it at the start of the next tick.
  void Seek(int32_t tick);
  int32_t Shown() const { return Shown_; }
  // The track picture of the tick shown (937 x 600).
  const QImage& Picture();

  // The picture of the tick shown as a file, through the companion's figure writer: PNG exactly
  // these pixels, or SVG, PDF.
  std::string PictureFile(TFigureFormat format);

  // Runs on from the last checkpoint by up to `ticks` ticks, keeping checkpoints, so that later
  // jumps find one near; false once the run's last checkpoint is kept. The tick shown stays.
  bool Extend(int32_t ticks);
  bool Complete() const;

  // The lanes were changed by something else; the next seek restores a checkpoint.
  void Invalidate() { Live_ = false; }

  // Checkpoints kept so far, and the bytes they hold.
  int32_t Checkpoints() const { return static_cast<int32_t>(Kept_.size()); }
  size_t CheckpointBytes() const;

 private:
  struct TCheckpoint;
  void Begin();             // set-up and the picture of tick 0
  void Advance(int32_t t);  // one tick: erase, passes, numbers, the track drawn
  void Keep();
  void Restore(const TCheckpoint& c);

  TTimelineRun Run_;
  std::unique_ptr<TPictures> Pictures_;
  std::vector<std::unique_ptr<TCheckpoint>> Kept_;  // Kept_[i] holds tick i * CheckpointEvery
  std::vector<std::unique_ptr<TCheckpoint>> Spare_;  // those of a run before, to be kept again over
  int32_t Shown_ = 0;
  bool Live_ = false;  // whether the lanes and the picture are those of Shown_
};
