#include "analysis/run.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "analysis/recorder.h"
#include "base/random.h"
#include "kinematics/profiles.h"
#include "sim/driver.h"
#include "sim/lanes.h"
#include "sim/state.h"

TDrawing* Drawing = nullptr;

void EnsureProfilesBuilt() {
  // The tables a run reads whole; the gap table's rows are built as the passes read them.
  SetManoeuvreConstants();
  EnsureSplitAllowance();
  EnsureSlowProfile();
  EnsureRiseProfiles();
  EnsureBrakeProfile();
}

void TRunRecorder::Run() {
  const int32_t ticks = Options_.Ticks;
  const bool picture = Options_.PictureAt.has_value();
  const int32_t pictureAt = Options_.PictureAt.value_or(-1);
  const TFrameTicks& frames = Options_.Frames;
  const bool video = frames.Count() > 0 && Sink_ != nullptr;
  // The last tick whose picture is needed: the track is drawn every tick up to it.
  const int32_t lastDrawn = std::max(pictureAt, video ? std::min(frames.Last(), ticks) : -1);

  // As the window's RUN does: a new picture with its labels, then the set-up. Without a
  // picture or a video nothing is drawn at all.
  SetRunConstants();
  if (picture || video) Drawing->NewTrack();
  RandSeed(Options_.Seed);
  SetUpLanes(Options_.Length);

  for (int32_t metres : Options_.Detectors) DetectorPixels_.push_back(PixelsToReach(metres));
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    for (int32_t v = 1; v <= VehicleCount; ++v) {
      Before_[lane][v] = StateOf(Lanes[lane].Vehicles[v]);
      Tally_[lane].Last[v] = Lanes[lane].Vehicles[v].Pos;
    }

  if (Options_.SpaceTime) {
    PlanSpaceTime();
    Sample(0);
  }
  if (picture && pictureAt == 0) {
    Drawing->DrawTrack();
    Drawing->KeepTrack(TAnnotation{0, TrainLen1, TrainLen2});
  }

  size_t change = 0;
  std::vector<TLengthChange> changes = Options_.LengthChanges;
  std::stable_sort(changes.begin(), changes.end(),
                   [](const TLengthChange& a, const TLengthChange& b) { return a.Tick < b.Tick; });

  for (int32_t t = 1; t <= ticks; ++t) {
    // The window draws at the start of each tick and erases before the passes; only the
    // picture and the video need it, and only up to the last tick they show. What is drawn
    // before the erasing is what the window shows after the passes of the tick before.
    const bool drawing = t <= lastDrawn;
    if (drawing) {
      Drawing->DrawTrack();
      if (video && frames.Has(t - 1)) Sink_->Frame(t - 1, TAnnotation{t - 1, TrainLen1, TrainLen2});
      Drawing->EraseDots();
    }
    while (change < changes.size() && changes[change].Tick == t) TrainLen2 = changes[change++].Length;
    if (Traced(t) || Traced(t + 1) || Traced(t + 2)) {
      SettleQueues();
      for (int32_t lane = 0; lane < LaneCount; ++lane)
        for (int32_t v = 1; v <= VehicleCount; ++v) TracePrior_[t % 3][lane][v] = Lanes[lane].Vehicles[v].Pos;
    }
    // The passes leave the vehicles still well before the entry parked (sim/parking.h): their
    // Pos stays below 0, so the drawing and the sweeps below read it as it is, and what needs
    // its value (the trace, the diagram's samples, the summary) settles them first.
    AdvanceTick(t);
    // Numbers stay on the picture until it is made anew; after the last tick shown none
    // would be seen.
    if (drawing) Drawing->WriteTrainNumbers();
    AfterPasses(t);
    if (drawing && (t == pictureAt || t == lastDrawn)) {
      Drawing->DrawTrack();
      if (t == pictureAt) Drawing->KeepTrack(TAnnotation{t, TrainLen1, TrainLen2});
      // The last frame has no next tick to be drawn at.
      if (t == lastDrawn && video && frames.Has(t)) Sink_->Frame(t, TAnnotation{t, TrainLen1, TrainLen2});
    }
  }

  SettleQueues();
  for (int32_t lane = 0; lane < LaneCount; ++lane) Summarise(lane);

  if (Options_.SpaceTime) FinishSpaceTime();
}

void TRunRecorder::AfterPasses(int32_t tick) {
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    NumberTrains(lane);
    ScanPositions(lane, tick);
    RecordChanges(lane, tick);
  }
  const bool sample = Options_.SpaceTime && (Diagram_.Coarse.Wants(tick) || Diagram_.Fine.Wants(tick));
  if (Traced(tick) || sample) SettleQueues();
  if (Traced(tick)) WriteTrace(tick);
  if (sample) Sample(tick);
}

TRunResult RunOnce(const TRunOptions& options, TRunSink* sink) {
  EnsureProfilesBuilt();
  TRunResult result;
  auto recorder = std::make_unique<TRunRecorder>(options, sink, result);
  recorder->Run();
  return result;
}
