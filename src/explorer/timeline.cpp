#include "explorer/timeline.h"

#include <algorithm>

#include "analysis/run.h"
#include "base/random.h"
#include "display/picture.h"
#include "figures/pictures.h"
#include "sim/driver.h"
#include "sim/lanes.h"
#include "sim/snapshot.h"
#include "sim/state.h"
#include "sim/ticks.h"

// The run's state after the passes of a tick, and the track picture then.
struct TTimeline::TCheckpoint {
  int32_t Tick = 0;
  TRunSnapshot Run;
  QImage Picture;
};

namespace {
// The companion's tick with its drawing (analysis/run.cpp) for ticks whose picture is shown:
// the dots erased, lane 2's length changes of the tick, the passes, the numbers of the trains
// that started braking, and the track drawn as it stands after the passes. The drawing at the
// start of the next tick draws that same track again, so it is left out.
struct TDrawnTick final : TTickSteps {
  TPictures& Pictures;
  const std::vector<TLengthChange>& Changes;  // in tick order
  TDrawnTick(TPictures& pictures, const std::vector<TLengthChange>& changes) : Pictures(pictures), Changes(changes) {}
  void Erase(int32_t) override { Pictures.EraseDots(); }
  void BeforePasses(int32_t t) override {
    const auto due = std::equal_range(Changes.begin(), Changes.end(), TLengthChange{t, 0},
                                      [](const TLengthChange& a, const TLengthChange& b) { return a.Tick < b.Tick; });
    for (auto c = due.first; c != due.second; ++c)
      for (const TLane& lane : AllLanes)
        if (lane.LengthFollowed) *lane.TrainLen = c->Length;
  }
  void TrainNumbers(int32_t) override { Pictures.WriteTrainNumbers(); }
  void AfterPasses(int32_t) override { Pictures.DrawTrack(); }
};
}  // namespace

TTimeline::TTimeline() : Pictures_(std::make_unique<TPictures>()) {}
TTimeline::~TTimeline() = default;

void TTimeline::Start(const TTimelineRun& run) {
  Run_ = run;
  // Lane 2's changes in the order a run applies them (those of one tick as given).
  std::stable_sort(Run_.LengthChanges.begin(), Run_.LengthChanges.end(),
                   [](const TLengthChange& a, const TLengthChange& b) { return a.Tick < b.Tick; });
  Kept_.clear();
  Begin();
}

void TTimeline::Begin() {
  // As the companion's run starts: the scenario and the tables, a new picture with its
  // labels, the seed, the set-up, and the track as it stands before the first tick.
  EnsureProfilesBuilt(Run_.Scenario);
  SetRunConstants();
  Pictures_->NewTrack();
  RandSeed(Run_.Seed);
  SetUpLanes(Run_.Length);
  Pictures_->DrawTrack();
  Shown_ = 0;
  Live_ = true;
  if (Kept_.empty()) Keep();
}

void TTimeline::Advance(int32_t t) {
  TDrawnTick steps(*Pictures_, Run_.LengthChanges);
  RunTicks(steps, t, t);
  Shown_ = t;
  if (t % CheckpointEvery == 0 && static_cast<size_t>(t / CheckpointEvery) == Kept_.size()) Keep();
}

void TTimeline::Keep() {
  auto c = std::make_unique<TCheckpoint>();
  c->Tick = Shown_;
  c->Run.Save();
  c->Picture = Pictures_->SaveTrack();  // shared until the picture is drawn on again
  Kept_.push_back(std::move(c));
}

void TTimeline::Restore(const TCheckpoint& c) {
  // The scenario's tables, then the run and its picture as they were kept.
  EnsureProfilesBuilt(Run_.Scenario);
  c.Run.Restore();
  Pictures_->RestoreTrack(c.Picture);
  Shown_ = c.Tick;
  Live_ = true;
}

void TTimeline::Seek(int32_t tick) {
  tick = std::clamp(tick, 0, Run_.Ticks);
  const size_t nearest = std::min(static_cast<size_t>(tick / CheckpointEvery), Kept_.size() - 1);
  const int32_t from = Kept_[nearest]->Tick;
  // Going on from the tick shown is as exact as a restore, and cheaper when it is nearer.
  if (!Live_ || tick < Shown_ || Shown_ < from) Restore(*Kept_[nearest]);
  for (int32_t t = Shown_ + 1; t <= tick; ++t) Advance(t);
}

const QImage& TTimeline::Picture() {
  if (!Live_) Seek(Shown_);
  return Pictures_->Track();
}

bool TTimeline::Complete() const {
  return static_cast<int32_t>(Kept_.size()) > Run_.Ticks / CheckpointEvery;
}

bool TTimeline::Extend(int32_t ticks) {
  if (Complete()) return false;
  const int32_t shown = Shown_;
  const TCheckpoint& last = *Kept_.back();
  if (!Live_ || Shown_ < last.Tick) Restore(last);
  const int32_t to = std::min(Run_.Ticks, last.Tick + ticks);
  for (int32_t t = Shown_ + 1; t <= to; ++t) Advance(t);
  Shown_ = shown;
  Live_ = false;
  return !Complete();
}

std::string TTimeline::PictureFile(TFigureFormat format) {
  Seek(Shown_);
  TAnnotation annotation;
  annotation.Tick = Shown_;
  for (int32_t lane = 0; lane < LaneCount; ++lane) annotation.Lengths[lane] = *Lanes[lane].TrainLen;
  Pictures_->KeepTrack(annotation);
  return Pictures_->TrackFigure(format, false);
}

size_t TTimeline::CheckpointBytes() const {
  size_t bytes = 0;
  for (const auto& c : Kept_) bytes += sizeof(TCheckpoint) + c->Run.Bytes() + static_cast<size_t>(c->Picture.sizeInBytes());
  return bytes;
}
