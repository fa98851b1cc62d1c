#include "analysis/run.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "analysis/recorder.h"
#include "base/random.h"
#include "kinematics/profiles.h"
#include "sim/driver.h"
#include "sim/lanes.h"
#include "sim/lookup.h"
#include "sim/state.h"
#include "sim/ticks.h"

TDrawing* Drawing = nullptr;

namespace {
// Maps in at once, where the system can, the pages of a table that is about to be written
// whole: one call in place of a fault for every 4 KB. Only a hint: the memory and what is in it
// are as they were.
void Prefault(const void* begin, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const uintptr_t page = 4096;
  const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes + page - 1) & ~(page - 1);
  madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)begin;
  (void)bytes;
#endif
}
}  // namespace

void EnsureProfilesBuilt(const TScenario& scenario) {
  Scenario = scenario;
  static bool prefaulted = false;
  if (!prefaulted) {
    prefaulted = true;
    Prefault(SlowProfile, sizeof SlowProfile);
    Prefault(RiseProfile, sizeof RiseProfile);
    Prefault(RiseFromSlowProfile, sizeof RiseFromSlowProfile);
    Prefault(BrakeProfile, sizeof BrakeProfile);
    Prefault(&ByTicks, sizeof ByTicks);
    Prefault(Lane1, sizeof Lane1);
    Prefault(Lane2, sizeof Lane2);
  }
  // The tables a run reads whole; the gap table's rows are built as the passes read them.
  SetManoeuvreConstants();
  EnsureSplitAllowance();
  EnsureSlowProfile();
  EnsureRiseProfiles();
  EnsureBrakeProfile();
}

namespace {
// What the strip under the picture of tick t says: the lanes' train lengths now.
TAnnotation AnnotationAt(int32_t tick) {
  TAnnotation a;
  a.Tick = tick;
  for (int32_t lane = 0; lane < LaneCount; ++lane) a.Lengths[lane] = *Lanes[lane].TrainLen;
  return a;
}
}  // namespace

// Its first touches of the recorder's fresh memory would fault in some 140 small pages
// one by one, a noticeable part of a short run's start; where the system grants a huge page the
// kernel maps and zeroes them at once. Only a hint: the recorder is zeroed by its initialisers
// either way, so nothing it records can depend on it.
void* TRunRecorder::operator new(size_t size) {
  constexpr size_t huge = size_t{1} << 21;
  const size_t length = (size + huge - 1) / huge * huge;
  void* p = std::aligned_alloc(huge, length);
  if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(p, length, MADV_HUGEPAGE);
#endif
  return p;
}

void TRunRecorder::operator delete(void* p) { std::free(p); }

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

  LeaveFrom_ = Options_.SpaceTime ? INT32_MAX : std::max(lastDrawn, 0);
  for (int32_t metres : Options_.Detectors) DetectorPixels_.push_back(PixelsToReach(metres));
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    for (int32_t v = 1; v <= FleetSize; ++v) {
      Before_[lane][v] = StateOf(Lanes[lane].Vehicles[v]);
      Tally_[lane].Last[v] = Lanes[lane].Vehicles[v].Pos;
      Tally_[lane].MinGap[v] = HUGE_VALL;
      Tally_[lane].MinGapNear[v] = HUGE_VAL;
    }

  if (Options_.SpaceTime) {
    PlanSpaceTime();
    Sample(0);
  }
  if (picture && pictureAt == 0) {
    Drawing->DrawTrack();
    Drawing->KeepTrack(AnnotationAt(0));
  }

  // The window's tick, with what the companion draws and records in its steps.
  struct TRecordedTick final : TTickSteps {
    TRunRecorder& Recorder;
    const TFrameTicks& Frames;
    const bool Video;
    const int32_t PictureAt, LastDrawn;
    std::vector<TLengthChange> Changes;
    size_t Change = 0;
    TRecordedTick(TRunRecorder& recorder, const TFrameTicks& frames, bool video, int32_t pictureAt, int32_t lastDrawn)
        : Recorder(recorder), Frames(frames), Video(video), PictureAt(pictureAt), LastDrawn(lastDrawn),
          Changes(recorder.Options_.LengthChanges) {
      std::stable_sort(Changes.begin(), Changes.end(),
                       [](const TLengthChange& a, const TLengthChange& b) { return a.Tick < b.Tick; });
    }
    // The window draws at the start of each tick and erases before the passes; only the
    // picture and the video need it, and only up to the last tick they show. What is drawn
    // before the erasing is what the window shows after the passes of the tick before.
    bool Drawn(int32_t t) const { return t <= LastDrawn; }
    void Draw(int32_t t) override {
      if (Drawn(t)) Drawing->DrawTrack();
    }
    void Show(int32_t t) override {
      if (Drawn(t) && Video && Frames.Has(t - 1)) Recorder.Sink_->Frame(t - 1, AnnotationAt(t - 1));
    }
    void Erase(int32_t t) override {
      if (Drawn(t)) Drawing->EraseDots();
    }
    void BeforePasses(int32_t t) override {
      while (Change < Changes.size() && Changes[Change].Tick == t) {
        for (const TLane& lane : AllLanes)
          if (lane.LengthFollowed) *lane.TrainLen = Changes[Change].Length;
        ++Change;
      }
      if (Recorder.Traced(t) || Recorder.Traced(t + 1) || Recorder.Traced(t + 2)) Recorder.KeepTracePrior(t);
      // The passes leave the vehicles still well before the entry unvisited (sim/deferral.h):
      // their Pos stays below 0, so the drawing and the sweeps below read it as it is, and what
      // needs its value (the trace, the diagram's samples, the summary) settles them first.
    }
    // Numbers stay on the picture until it is made anew; after the last tick shown none
    // would be seen.
    void TrainNumbers(int32_t t) override {
      if (Drawn(t)) Drawing->WriteTrainNumbers();
    }
    void AfterPasses(int32_t t) override {
      Recorder.AfterPasses(t);
      if (Drawn(t) && (t == PictureAt || t == LastDrawn)) {
        Drawing->DrawTrack();
        if (t == PictureAt) Drawing->KeepTrack(AnnotationAt(t));
        // The last frame has no next tick to be drawn at.
        if (t == LastDrawn && Video && Frames.Has(t)) Recorder.Sink_->Frame(t, AnnotationAt(t));
      }
    }
  } steps(*this, frames, video, pictureAt, lastDrawn);
  // The passes hand over their moves while this run lasts (sim/reports.h).
  struct TLogs {
    TLogs(TLaneTally* tallies, bool wanted) {
      for (int32_t lane = 0; lane < LaneCount; ++lane) {
        tallies[lane].Log.Tick = INT32_MIN;
        tallies[lane].Log.Leave = 0;
        tallies[lane].Log.UnreadUntil = nullptr;
        Lanes[lane].Report->Log = wanted ? &tallies[lane].Log : nullptr;
      }
    }
    ~TLogs() {
      for (const TLane& lane : AllLanes) lane.Report->Log = nullptr;
    }
  } logs(Tally_, Options_.MoveLog);
  RunTicks(steps, 1, ticks);

  SettleQueues();
  for (int32_t lane = 0; lane < LaneCount; ++lane) Summarise(lane);

  if (Options_.SpaceTime) FinishSpaceTime();
}

// The vehicles the trace reads of a lane: those it writes and the one ahead of the first (its
// gap and closing speed); none of a lane it does not write.
bool TRunRecorder::TraceReads(int32_t laneIndex, int32_t& first, int32_t& last) const {
  const TTraceFilter& trace = Options_.Trace;
  if (trace.Lane != 0 && trace.Lane != Lanes[laneIndex].Number) return false;
  first = std::max(1, trace.FirstVehicle - 1);
  last = std::min(trace.LastVehicle, FleetSize);
  return first <= last;
}

void TRunRecorder::SettleTraced() {
  int32_t first = 0, last = 0;
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    if (TraceReads(lane, first, last)) SettleRange(Lanes[lane], first, last);
}

void TRunRecorder::KeepTracePrior(int32_t tick) {
  SettleTraced();
  int32_t first = 0, last = 0;
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    if (TraceReads(lane, first, last))
      for (int32_t v = first; v <= last; ++v) TracePrior_[tick % 3][lane][v] = Lanes[lane].Vehicles[v].Pos;
}

void TRunRecorder::AfterPasses(int32_t tick) {
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    NumberTrains(lane);
    ScanPositions(lane, tick);
    if (Options_.Energy) TallyEnergy(lane, tick);
    RecordChanges(lane, tick);
  }
  // The samples read the queue's positions as settled without settling it (sampling.cpp).
  const bool sample = Options_.SpaceTime && (Diagram_.Coarse.Wants(tick) || Diagram_.Fine.Wants(tick));
  if (Traced(tick)) {
    SettleTraced();
    WriteTrace(tick);
  }
  if (sample) Sample(tick);
}

TRunResult RunOnce(const TRunOptions& options, TRunSink* sink) {
  EnsureProfilesBuilt(options.Scenario);
  TRunResult result;
  auto recorder = std::make_unique<TRunRecorder>(options, sink, result);
  recorder->Run();
  return result;
}
