#include "cli/run.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/spacetime.h"
#include "display/picture.h"
#include "kinematics/profiles.h"
#include "platform/graphics.h"
#include "base/random.h"
#include "sim/driver.h"
#include "sim/lanes.h"
#include "sim/state.h"

const char* const EventsHeader = "tick,lane,vehicle,from,to\n";
const char* const TraceHeader = "tick,lane,vehicle,state,pos_px,time_s,pos_m,speed_mps,color\n";

void EnsureProfilesBuilt() {
  static bool built = false;
  if (!built) {
    BuildProfiles();
    built = true;
  }
}

namespace {

// A group: consecutive vehicles of one lane that changed from the same state to the same
// state in one tick. Each group is one train (or, after lane 2's length was changed, the
// group its rule moved); its last vehicle is the one with the highest index.
struct TGroup {
  int32_t First = 0, Last = 0;
  TState From{}, To{};
};

struct TLaneTally {
  int64_t AccelCount = 0, LineCount = 0, DistanceCount = 0;
  long double AccelSum = 0, LineSum = 0, DistanceSum = 0;
  long double AccelMax = 0, LineMax = 0;
  bool HaveGap = false;
  long double MinGap = 0;  // pixels
  int32_t MinGapTick = 0, MinGapVehicle = 0;
  int32_t Entered[VehicleCount + 1] = {};  // first tick after whose passes Pos >= 0; 0 never
};

void TallyGroup(const TGroup& g, int32_t tick, const TVehicle* lane, TLaneTally& tally,
                TLaneSummary& summary) {
  const bool started = g.From == TState::Forming;
  const bool atLine = g.From < TState::Cruising && g.To >= TState::Cruising;
  if (started) ++summary.TrainsStarted;
  if (atLine) ++summary.TrainsAtLineSpeed;
  if (g.To == TState::Splitting) ++summary.TrainsSplit;
  const int32_t entered = tally.Entered[g.Last];
  if (entered == 0) return;  // its last vehicle is not on the track: no times for it
  const long double seconds = static_cast<long double>(tick - entered) * SecondsPerTick;
  if (started) {
    ++tally.AccelCount;
    tally.AccelSum += seconds;
    tally.AccelMax = std::max(tally.AccelMax, seconds);
  }
  if (atLine) {
    ++tally.LineCount;
    tally.LineSum += seconds;
    tally.LineMax = std::max(tally.LineMax, seconds);
    ++tally.DistanceCount;
    tally.DistanceSum += lane[g.Last].Pos * MetresPerPixel;
  }
}

// A colour as #RRGGBB.
void ColorText(TColor c, char* out) {
  std::snprintf(out, 8, "#%02X%02X%02X", static_cast<unsigned>(c & 0xFF),
                static_cast<unsigned>((c >> 8) & 0xFF), static_cast<unsigned>((c >> 16) & 0xFF));
}

// Runs the simulation as the window does and records what the companion reports of it:
// state changes (from the passes' reports), entries, gaps, the trace and the samples of
// the space-time diagram.
class TRunRecorder {
 public:
  TRunRecorder(const TRunOptions& options, TRunSink* sink, TRunResult& result)
      : Options_(options), Sink_(sink), Result_(result) {}

  void Run();

 private:
  void AfterPasses(int32_t tick);
  void ScanPositions(int32_t laneIndex, int32_t tick);
  void RecordChanges(int32_t laneIndex, int32_t tick);
  void WriteTrace(int32_t tick);
  void Sample(int32_t tick);

  const TRunOptions& Options_;
  TRunSink* Sink_;
  TRunResult& Result_;
  TLaneTally Tally_[LaneCount];
  TState Before_[LaneCount][VehicleCount + 1] = {};
  long double TracePrior_[LaneCount][VehicleCount + 1] = {};
  // The vehicles a lane's pass moved in this tick, each once.
  int32_t Moved_[VehicleCount];
  bool IsMoved_[VehicleCount + 1] = {};
  TSpaceTimeSamples Samples_;
  int32_t SampleEvery_ = 1;
};

void TRunRecorder::Run() {
  const int32_t ticks = Options_.Ticks;
  const bool picture = Options_.PictureAt.has_value();
  const int32_t pictureAt = Options_.PictureAt.value_or(-1);

  // As the window's RUN does: a new picture with its labels, then the set-up. Without a
  // picture there is no Bitmap, and lane 1 then writes no train numbers.
  SetRunConstants();
  if (picture) {
    CreatePicture();
    WriteKmLabels();
  } else {
    Bitmap = nullptr;
  }
  RandSeed(Options_.Seed);
  SetUpLanes(Options_.Length);

  for (int32_t lane = 0; lane < LaneCount; ++lane)
    for (int32_t v = 1; v <= VehicleCount; ++v) Before_[lane][v] = StateOf(Lanes[lane].Vehicles[v]);

  if (Options_.SpaceTime) {
    // About one sample per pixel column of a panel.
    SampleEvery_ = std::max<int32_t>(1, (ticks + 699) / 700);
    Sample(0);
  }
  if (picture && pictureAt == 0) {
    DrawTrack();
    Result_.Picture = Bitmap->Image().copy();
  }

  size_t change = 0;
  std::vector<TLengthChange> changes = Options_.LengthChanges;
  std::stable_sort(changes.begin(), changes.end(),
                   [](const TLengthChange& a, const TLengthChange& b) { return a.Tick < b.Tick; });

  for (int32_t t = 1; t <= ticks; ++t) {
    // The window draws at the start of each tick and erases before the passes; only the
    // picture needs it, and only up to the tick it is taken at.
    const bool drawing = picture && t <= pictureAt;
    if (drawing) {
      DrawTrack();
      EraseDots();
    }
    while (change < changes.size() && changes[change].Tick == t) TrainLen2 = changes[change++].Length;
    if (Options_.TraceEvery > 0 && t % Options_.TraceEvery == 0)
      for (int32_t lane = 0; lane < LaneCount; ++lane)
        for (int32_t v = 1; v <= VehicleCount; ++v) TracePrior_[lane][v] = Lanes[lane].Vehicles[v].Pos;
    SimulateTick(t);
    WriteTrainNumbers();
    AfterPasses(t);
    if (drawing && t == pictureAt) {
      DrawTrack();
      Result_.Picture = Bitmap->Image().copy();
    }
  }

  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    TLaneSummary& s = Result_.Lanes[lane];
    const TLaneTally& tally = Tally_[lane];
    const TVehicle* vehicles = Lanes[lane].Vehicles;
    for (int32_t v = 1; v <= VehicleCount; ++v)
      if (vehicles[v].Pos * MetresPerPixel >= TrackEndMetres) ++s.VehiclesPastEnd;
    if (tally.AccelCount > 0) {
      s.MeanTimeToAccel = static_cast<double>(tally.AccelSum / tally.AccelCount);
      s.MaxTimeToAccel = static_cast<double>(tally.AccelMax);
    }
    if (tally.LineCount > 0) {
      s.MeanTimeToLineSpeed = static_cast<double>(tally.LineSum / tally.LineCount);
      s.MaxTimeToLineSpeed = static_cast<double>(tally.LineMax);
    }
    if (tally.DistanceCount > 0)
      s.MeanLineSpeedDistance = static_cast<double>(tally.DistanceSum / tally.DistanceCount);
    if (tally.HaveGap) {
      s.MinGap = static_cast<double>(tally.MinGap * MetresPerPixel);
      s.MinGapTick = tally.MinGapTick;
      s.MinGapVehicle = tally.MinGapVehicle;
    }
    s.Throughput = static_cast<double>(s.VehiclesPastEnd * 3600.0L / (ticks * SecondsPerTick));
  }

  if (Options_.SpaceTime) {
    if (Samples_.SampleTicks.back() != ticks) Sample(ticks);
    Samples_.Ticks = ticks;
    char title[160];
    std::snprintf(title, sizeof title, "Train length %d, %d ticks (%.1f s), seed %llu", Options_.Length,
                  ticks, static_cast<double>(ticks * SecondsPerTick),
                  static_cast<unsigned long long>(Options_.Seed));
    Samples_.Title = title;
    Result_.SpaceTime = RenderSpaceTime(Samples_);
  }
}

void TRunRecorder::AfterPasses(int32_t tick) {
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    ScanPositions(lane, tick);
    RecordChanges(lane, tick);
  }
  if (Options_.TraceEvery > 0 && tick % Options_.TraceEvery == 0) WriteTrace(tick);
  if (Options_.SpaceTime && tick % SampleEvery_ == 0) Sample(tick);
}

// One sweep over a lane's positions after the passes: entries and the closest pair on
// the track.
void TRunRecorder::ScanPositions(int32_t laneIndex, int32_t tick) {
  const TVehicle* lane = Lanes[laneIndex].Vehicles;
  TLaneTally& tally = Tally_[laneIndex];
  long double aheadPos = 0;
  bool aheadOnTrack = false;
  for (int32_t v = 1; v <= VehicleCount; ++v) {
    const long double pos = lane[v].Pos;
    // Below 11000 pixels (4884 m) a vehicle is short of the end without multiplying.
    const bool onTrack = pos >= 0.0L && (pos < 11000.0L || pos * MetresPerPixel < TrackEndMetres);
    if (pos >= 0.0L && tally.Entered[v] == 0) tally.Entered[v] = tick;
    if (onTrack && aheadOnTrack) {
      // The smallest gap in pixels is the smallest in metres: scaling keeps the order.
      const long double gap = aheadPos - pos;
      if (!tally.HaveGap || gap < tally.MinGap) {
        tally.HaveGap = true;
        tally.MinGap = gap;
        tally.MinGapTick = tick;
        tally.MinGapVehicle = v;
      }
    }
    aheadPos = pos;
    aheadOnTrack = onTrack;
  }
}

// The state changes of a lane's pass, from its report: every vehicle the pass moved whose
// state after the pass differs from its state before, in vehicle order, written as events
// and tallied as groups.
void TRunRecorder::RecordChanges(int32_t laneIndex, int32_t tick) {
  const TVehicle* lane = Lanes[laneIndex].Vehicles;
  const TPassReport& report = *Lanes[laneIndex].Report;
  int32_t moved = 0;
  for (int32_t c = 0; c < report.ChangeCount; ++c)
    for (int32_t v = report.Changes[c].First; v <= report.Changes[c].Last; ++v)
      if (!IsMoved_[v]) {
        IsMoved_[v] = true;
        Moved_[moved++] = v;
      }
  std::sort(Moved_, Moved_ + moved);

  TLaneTally& tally = Tally_[laneIndex];
  TLaneSummary& summary = Result_.Lanes[laneIndex];
  TState* before = Before_[laneIndex];
  TGroup group;
  bool open = false;
  for (int32_t i = 0; i < moved; ++i) {
    const int32_t v = Moved_[i];
    IsMoved_[v] = false;
    const TState now = StateOf(lane[v]);
    if (now == before[v]) continue;
    if (open && group.Last == v - 1 && group.From == before[v] && group.To == now) {
      group.Last = v;
    } else {
      if (open) TallyGroup(group, tick, lane, tally, summary);
      group = TGroup{v, v, before[v], now};
      open = true;
    }
    if (Sink_ != nullptr && Options_.Events) {
      char buffer[96];
      const int n = std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%s,%s\n", tick, laneIndex + 1, v,
                                  StateName(before[v]), StateName(now));
      Sink_->EventLine(buffer, static_cast<size_t>(n));
    }
    before[v] = now;
  }
  if (open) TallyGroup(group, tick, lane, tally, summary);
}

void TRunRecorder::WriteTrace(int32_t tick) {
  if (Sink_ == nullptr) return;
  const long double seconds = tick * SecondsPerTick;
  for (int32_t laneIndex = 0; laneIndex < LaneCount; ++laneIndex) {
    const TVehicle* lane = Lanes[laneIndex].Vehicles;
    for (int32_t v = 1; v <= VehicleCount; ++v) {
      const TVehicle& vehicle = lane[v];
      char color[8];
      ColorText(vehicle.Color, color);
      // Pixels moved in this tick, at 8 m/s per pixel per tick.
      const long double speed = (vehicle.Pos - TracePrior_[laneIndex][v]) * 8.0L;
      char buffer[192];
      const int n = std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%s,%.21Lg,%.4Lf,%.3Lf,%.4Lf,%s\n", tick,
                                  laneIndex + 1, v, StateName(StateOf(vehicle)), vehicle.Pos, seconds,
                                  vehicle.Pos * MetresPerPixel, speed, color);
      Sink_->TraceLine(buffer, static_cast<size_t>(n));
    }
  }
}

void TRunRecorder::Sample(int32_t tick) {
  Samples_.SampleTicks.push_back(tick);
  for (int32_t laneIndex = 0; laneIndex < LaneCount; ++laneIndex) {
    const TVehicle* lane = Lanes[laneIndex].Vehicles;
    for (int32_t v = 1; v <= VehicleCount; ++v) {
      Samples_.Metres[laneIndex].push_back(static_cast<float>(lane[v].Pos * MetresPerPixel));
      Samples_.States[laneIndex].push_back(static_cast<uint8_t>(StateOf(lane[v])));
    }
  }
}

}  // namespace

TRunResult RunOnce(const TRunOptions& options, TRunSink* sink) {
  EnsureProfilesBuilt();
  TRunResult result;
  auto recorder = std::make_unique<TRunRecorder>(options, sink, result);
  recorder->Run();
  return result;
}
