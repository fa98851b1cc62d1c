#include "cli/run.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/measures.h"
#include "cli/spacetime.h"
#include "kinematics/profiles.h"
#include "base/random.h"
#include "sim/driver.h"
#include "sim/lanes.h"
#include "sim/parking.h"
#include "sim/state.h"

TDrawing* Drawing = nullptr;

const char* const EventsHeader = "tick,lane,vehicle,from,to,train\n";
const char* const TraceHeader =
    "tick,lane,vehicle,state,pos_px,time_s,pos_m,speed_mps,color,train,gap_m,time_gap_s,closing_mps,accel_mps2,"
    "jerk_mps3\n";
const char* const CrossingsHeader = "lane,vehicle,detector_m,tick,time_s\n";

void EnsureProfilesBuilt() {
  // The tables a run reads whole; the gap table's rows are built as the passes read them.
  SetManoeuvreConstants();
  EnsureSplitAllowance();
  EnsureSlowProfile();
  EnsureRiseProfiles();
  EnsureBrakeProfile();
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
  int32_t Entered[VehicleCount + 1] = {};  // first tick after whose passes Pos >= 0; 0 never
  int32_t Train[VehicleCount + 1] = {};    // train number, 1, 2, ... as trains start; 0 none
  int32_t TrainsNumbered = 0;
  // Position after the previous tick's passes, kept for vehicles near or on the track (a
  // queued vehicle further back than NearEntry has none).
  long double Last[VehicleCount + 1] = {};
  int32_t NextDetector[VehicleCount + 1] = {};  // index of the next detector to reach
  bool PastEnd[VehicleCount + 1] = {};          // has crossed 5000 m
  // The position from which the sweep has something to record of a vehicle: 0 before it
  // entered, then the nearer of its next detector and the end of the track, and infinity
  // once it is past both. Below it a vehicle only has its position kept.
  long double NextMark[VehicleCount + 1] = {};
  std::vector<TCrossing> Crossings[MaxDetectors];
  // The first trains that started: their last vehicle and its position (m) then.
  int32_t StartCount = 0;
  int32_t StartLast[3] = {};
  double StartMetres[3] = {};
  int64_t TravelCount = 0;
  long double TravelSum = 0, TravelMin = 0, TravelMax = 0;
  TGapTally Gaps;
  TMotion Motion[VehicleCount + 1];  // followed from NearEntry pixels before the entry to the end, from Last
  TComfortTally Comfort;
};

// A queued vehicle is followed from this many pixels before the entry: it moves about a pixel
// a tick, so its last position, speed and acceleration are known by the time it enters.
constexpr long double NearEntry = -32.0L;

// A train number, or nothing for no train.
void TrainText(int32_t train, char* out, size_t size) {
  if (train > 0)
    std::snprintf(out, size, "%d", train);
  else
    out[0] = '\0';
}

template <bool Largest>
TExtremeSummary SummaryOf(const TExtreme<Largest>& extreme) {
  TExtremeSummary s;
  if (!extreme.Have) return s;
  s.Value = static_cast<double>(extreme.Value);
  s.Tick = extreme.Tick;
  s.Vehicle = extreme.Vehicle;
  s.PositionMetres = static_cast<double>(extreme.PositionMetres);
  return s;
}

// A largest change of move (or change of that), or the root mean square of such changes,
// in m/s^2 (or m/s^3) by `scale` (AccelOf, JerkOf).
TExtremeSummary ScaledSummaryOf(TMost most, long double (*scale)(long double)) {
  most.Value = scale(most.Value);
  return SummaryOf(most);
}

std::optional<double> RootMeanSquare(long double squares, int64_t count, long double (*scale)(long double)) {
  if (count == 0) return std::nullopt;
  return static_cast<double>(scale(std::sqrt(squares / static_cast<long double>(count))));
}

void TallyGroup(const TGroup& g, int32_t tick, const TVehicle* lane, TLaneTally& tally,
                TLaneSummary& summary) {
  const bool started = g.From == TState::Forming;
  const bool atLine = g.From < TState::Cruising && g.To >= TState::Cruising;
  if (started) ++summary.TrainsStarted;
  if (started && tally.StartCount < 3) {
    tally.StartLast[tally.StartCount] = g.Last;
    tally.StartMetres[tally.StartCount++] = static_cast<double>(lane[g.Last].Pos * MetresPerPixel);
  }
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
  bool Traced(int32_t tick) const {
    const TTraceFilter& trace = Options_.Trace;
    return trace.Every > 0 && tick % trace.Every == 0 && tick >= trace.From && tick <= trace.To;
  }
  void NumberTrains(int32_t laneIndex);
  void ScanPositions(int32_t laneIndex, int32_t tick);
  void RecordChanges(int32_t laneIndex, int32_t tick);
  void Summarise(int32_t laneIndex);
  void WriteTrace(int32_t tick);
  void Sample(int32_t tick);
  void SampleInto(TSampleSet& set, int32_t tick);
  void PlanSpaceTime();
  void FinishSpaceTime();

  const TRunOptions& Options_;
  TRunSink* Sink_;
  TRunResult& Result_;
  TLaneTally Tally_[LaneCount];
  TState Before_[LaneCount][VehicleCount + 1] = {};
  // Positions before the passes of tick t, in slot t % 3, for the three ticks up to a traced one.
  long double TracePrior_[3][LaneCount][VehicleCount + 1] = {};
  // The vehicles a lane's pass moved in this tick, each once.
  int32_t Moved_[VehicleCount];
  bool IsMoved_[VehicleCount + 1] = {};
  TSpaceTimeData& Diagram_ = Result_.SpaceTime;
  bool Overlapped_[LaneCount][VehicleCount + 1] = {};
  std::vector<long double> DetectorPixels_;  // where each detector is reached, in pixels
};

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

void TRunRecorder::Summarise(int32_t laneIndex) {
  TLaneSummary& s = Result_.Lanes[laneIndex];
  const TLaneTally& tally = Tally_[laneIndex];
  const TVehicle* vehicles = Lanes[laneIndex].Vehicles;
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
  if (tally.DistanceCount > 0) s.MeanLineSpeedDistance = static_cast<double>(tally.DistanceSum / tally.DistanceCount);
  if (tally.TravelCount > 0) {
    s.TravelMean = static_cast<double>(tally.TravelSum / tally.TravelCount);
    s.TravelMin = static_cast<double>(tally.TravelMin);
    s.TravelMax = static_cast<double>(tally.TravelMax);
  }
  // The inflow: the queue's vehicles, Spacing pixels apart, arrive at a pixel a tick.
  s.Inflow = static_cast<double>(3600.0L / (static_cast<long double>(Spacing) * SecondsPerTick));
  s.DetectorCount = static_cast<int32_t>(Options_.Detectors.size());
  for (int32_t d = 0; d < s.DetectorCount; ++d) {
    TDetectorSummary& detector = s.Detectors[d];
    // A vehicle's train as it is at the end: in the forming region it crosses before its
    // train starts.
    std::vector<TCrossing> crossings = tally.Crossings[d];
    for (TCrossing& c : crossings) c.Train = tally.Train[c.Vehicle];
    detector.AtMetres = Options_.Detectors[d];
    detector.Crossings = static_cast<int32_t>(crossings.size());
    if (!crossings.empty()) {
      detector.FirstTick = crossings.front().Tick;
      detector.LastTick = crossings.back().Tick;
    }
    detector.Flow = FlowOverTrainCycles(crossings);
  }
  s.LineGap = SummaryOf(tally.Gaps.LineGap);
  s.LineTimeGap = SummaryOf(tally.Gaps.LineTimeGap);
  s.FormingGap = SummaryOf(tally.Gaps.FormingGap);
  for (int32_t g = 0; g < ComfortGroups; ++g) {
    const TComfortTally& comfort = tally.Comfort;
    s.Comfort[g].MaxAccel = ScaledSummaryOf(comfort.Accel[g], AccelOf);
    s.Comfort[g].MaxJerk = ScaledSummaryOf(comfort.Jerk[g], JerkOf);
    s.Comfort[g].RmsAccel = RootMeanSquare(comfort.AccelSquares[g], comfort.AccelTicks[g], AccelOf);
    s.Comfort[g].RmsJerk = RootMeanSquare(comfort.JerkSquares[g], comfort.JerkTicks[g], JerkOf);
  }
  s.Overlaps = tally.Gaps.Overlaps;
  s.FirstOverlapTick = tally.Gaps.FirstOverlapTick;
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

// Trains are numbered per lane in the order they start accelerating; every member of a
// train that starts takes its number.
void TRunRecorder::NumberTrains(int32_t laneIndex) {
  const TPassReport& report = *Lanes[laneIndex].Report;
  TLaneTally& tally = Tally_[laneIndex];
  for (int32_t c = 0; c < report.ChangeCount; ++c) {
    const TStateChange& change = report.Changes[c];
    if (change.To != TState::Accelerating) continue;
    ++tally.TrainsNumbered;
    for (int32_t v = change.First; v <= change.Last; ++v) tally.Train[v] = tally.TrainsNumbered;
  }
}

// One sweep over a lane's positions after the passes: the gaps between neighbours, then
// entries, detector crossings and arrivals at 5 km.
void TRunRecorder::ScanPositions(int32_t laneIndex, int32_t tick) {
  const TVehicle* lane = Lanes[laneIndex].Vehicles;
  TLaneTally& tally = Tally_[laneIndex];
  const std::vector<int32_t>& detectors = Options_.Detectors;
  const int32_t detectorCount = static_cast<int32_t>(detectors.size());
  const long double* reach = DetectorPixels_.data();
  // A vehicle moves at most a few pixels a tick, so one within NearEntry of the entry has its
  // last position kept when it enters. Most of the queue is further back and not looked at
  // further: the parked tail of the lane (its Pos not yet settled, but a pass visits a
  // vehicle again ticks before it can enter), then, found from there towards the front
  // with one compare each, the queued vehicles the passes still visit.
  const TParking& parking = *Lanes[laneIndex].Parking;
  int32_t near = std::min(VehicleCount, parking.First - 1);
  while (near >= 1 && lane[near].Pos < NearEntry) --near;
  // The gaps first, while Last still holds the positions before this tick's passes.
  TallyGaps(lane, tally.Last, tally.Train, tick, tally.Gaps, near);
  TallyComfort(lane, tally.Last, tally.Motion, tick, tally.Comfort, NearEntry, near);
  // The parked vehicles within NearEntry of the entry are followed where they are, settled.
  if (parking.Layout == FleetLayouts)
    for (int32_t v = parking.First; v <= VehicleCount; ++v) {
      const long double pos = AfterSteps(lane[v].Pos, parking.Step[v], parking.Owed);
      if (pos < NearEntry) break;
      Observe(tally.Motion[v], tally.Last[v], pos, tick);
      tally.Last[v] = pos;
    }
  for (int32_t v = 1; v <= near; ++v) {
    const long double pos = lane[v].Pos;
    if (pos < NearEntry) continue;
    tally.Last[v] = pos;
    if (pos < tally.NextMark[v]) continue;
    if (tally.Entered[v] == 0) tally.Entered[v] = tick;
    // Detectors are ascending, so a vehicle reaches them in order, several in one tick
    // where it moves past several.
    while (tally.NextDetector[v] < detectorCount && pos >= reach[tally.NextDetector[v]]) {
      const int32_t d = tally.NextDetector[v]++;
      tally.Crossings[d].push_back(TCrossing{tick, v, tally.Train[v]});
      if (Sink_ != nullptr && Options_.Crossings) {
        char buffer[64];
        const int n = std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%d,%.4Lf\n", Lanes[laneIndex].Number, v,
                                    detectors[d], tick, tick * SecondsPerTick);
        Sink_->CrossingLine(buffer, static_cast<size_t>(n));
      }
    }
    if (!tally.PastEnd[v] && pos >= TrackEndPixels) {
      tally.PastEnd[v] = true;
      const long double seconds = static_cast<long double>(tick - tally.Entered[v]) * SecondsPerTick;
      tally.TravelMin = tally.TravelCount == 0 ? seconds : std::min(tally.TravelMin, seconds);
      tally.TravelMax = tally.TravelCount == 0 ? seconds : std::max(tally.TravelMax, seconds);
      tally.TravelSum += seconds;
      ++tally.TravelCount;
    }
    long double next = HUGE_VALL;
    if (tally.NextDetector[v] < detectorCount) next = reach[tally.NextDetector[v]];
    if (!tally.PastEnd[v] && TrackEndPixels < next) next = TrackEndPixels;
    tally.NextMark[v] = next;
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
      char buffer[128], train[16];
      TrainText(Tally_[laneIndex].Train[v], train, sizeof train);
      const int n = std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%s,%s,%s\n", tick, Lanes[laneIndex].Number, v,
                                  StateName(before[v]), StateName(now), train);
      Sink_->EventLine(buffer, static_cast<size_t>(n));
    }
    before[v] = now;
  }
  if (open) TallyGroup(group, tick, lane, tally, summary);
}

void TRunRecorder::WriteTrace(int32_t tick) {
  if (Sink_ == nullptr) return;
  const TTraceFilter& filter = Options_.Trace;
  const long double seconds = tick * SecondsPerTick;
  for (int32_t laneIndex = 0; laneIndex < LaneCount; ++laneIndex) {
    if (filter.Lane != 0 && filter.Lane != Lanes[laneIndex].Number) continue;
    const TVehicle* lane = Lanes[laneIndex].Vehicles;
    const TLaneTally& tally = Tally_[laneIndex];
    for (int32_t v = filter.FirstVehicle; v <= filter.LastVehicle; ++v) {
      const TVehicle& vehicle = lane[v];
      const bool onTrack = OnTrack(vehicle.Pos);
      if (filter.OnTrackOnly && !onTrack) continue;
      char color[8], train[16], gap[32] = "", timeGap[32] = "", closing[32] = "", accel[32] = "", jerk[32] = "";
      ColorText(vehicle.Color, color);
      TrainText(tally.Train[v], train, sizeof train);
      // Its motion from its positions in this tick and the three before, as far as the run has them.
      TMotion motion;
      long double before = 0.0L;
      double change2 = 0.0;
      for (int32_t back = std::min(tick, 3); back >= 0; --back) {
        const long double pos = back == 0 ? vehicle.Pos : TracePrior_[(tick - back + 1) % 3][laneIndex][v];
        change2 = Observe(motion, before, pos, tick - back);
        before = pos;
      }
      if (motion.Known >= 2) std::snprintf(accel, sizeof accel, "%.4Lf", AccelOf(motion.Change));
      if (motion.Known >= 3) std::snprintf(jerk, sizeof jerk, "%.4Lf", JerkOf(change2));
      const long double* prior = TracePrior_[tick % 3][laneIndex];
      const long double speed = SpeedOf(vehicle.Pos - prior[v]);
      // The gap to the vehicle ahead, for a vehicle on the track that has one.
      if (onTrack && v >= 2) {
        const long double metres = (lane[v - 1].Pos - vehicle.Pos) * MetresPerPixel;
        std::snprintf(gap, sizeof gap, "%.4Lf", metres);
        if (speed > 0.0L) std::snprintf(timeGap, sizeof timeGap, "%.4Lf", metres / speed);
        std::snprintf(closing, sizeof closing, "%.4Lf", speed - SpeedOf(lane[v - 1].Pos - prior[v - 1]));
      }
      char buffer[384];
      const int n = std::snprintf(buffer, sizeof buffer, "%d,%d,%d,%s,%.21Lg,%.4Lf,%.3Lf,%.4Lf,%s,%s,%s,%s,%s,%s,%s\n",
                                  tick, Lanes[laneIndex].Number, v, StateName(StateOf(vehicle)), vehicle.Pos, seconds,
                                  vehicle.Pos * MetresPerPixel, speed, color, train, gap, timeGap, closing, accel, jerk);
      Sink_->TraceLine(buffer, static_cast<size_t>(n));
    }
  }
}

// The samples of the diagram: about one per pixel column of a panel over the whole run,
// and every tick of the first 1500 (83 s), where trains form, or of the ranges asked for.
// Only vehicles that can have entered by the set's last tick are kept: a queued vehicle
// moves about a pixel a tick, so vehicle k cannot enter before tick 17k.
void TRunRecorder::PlanSpaceTime() {
  const int32_t ticks = Options_.Ticks;
  auto plan = [&](TSampleSet& set, int32_t from, int32_t to, int32_t every) {
    set.FromTick = from;
    set.ToTick = to;
    set.Every = std::max<int32_t>(1, every);
    set.Vehicles = std::min<int32_t>(VehicleCount, to / 17 + 2);
  };
  plan(Diagram_.Coarse, 0, ticks, (ticks + 699) / 700);
  if (Options_.SpaceTimeTime || Options_.SpaceTimeDistance) {
    const auto time = Options_.SpaceTimeTime.value_or(std::pair<double, double>(0.0, ticks * static_cast<double>(SecondsPerTick)));
    const int32_t from = std::max<int32_t>(0, static_cast<int32_t>(std::floor(time.first / static_cast<double>(SecondsPerTick))));
    const int32_t to = std::min<int32_t>(ticks, static_cast<int32_t>(std::ceil(time.second / static_cast<double>(SecondsPerTick))));
    plan(Diagram_.Fine, from, std::max(from, to), (to - from + 699) / 700);
  } else {
    plan(Diagram_.Fine, 0, std::min<int32_t>(ticks, 1500), 1);
  }
}

void TRunRecorder::SampleInto(TSampleSet& set, int32_t tick) {
  if (!set.Wants(tick)) return;
  set.Ticks.push_back(tick);
  for (int32_t laneIndex = 0; laneIndex < LaneCount; ++laneIndex) {
    const TVehicle* lane = Lanes[laneIndex].Vehicles;
    for (int32_t v = 1; v <= set.Vehicles; ++v) {
      set.Metres[laneIndex].push_back(static_cast<float>(lane[v].Pos * MetresPerPixel));
      set.States[laneIndex].push_back(static_cast<uint8_t>(StateOf(lane[v])));
    }
  }
}

void TRunRecorder::Sample(int32_t tick) {
  const bool coarse = Diagram_.Coarse.Wants(tick);
  SampleInto(Diagram_.Coarse, tick);
  SampleInto(Diagram_.Fine, tick);
  // Where a vehicle first overlaps the one ahead, seen at the coarse samples: one mark per
  // vehicle keeps the lines under the marks readable.
  if (!coarse || tick == 0) return;
  for (int32_t laneIndex = 0; laneIndex < LaneCount; ++laneIndex) {
    const TVehicle* lane = Lanes[laneIndex].Vehicles;
    for (int32_t v = 2; v <= Diagram_.Coarse.Vehicles; ++v)
      if (!Overlapped_[laneIndex][v] && OnTrack(lane[v].Pos) && lane[v - 1].Pos < lane[v].Pos) {
        Overlapped_[laneIndex][v] = true;
        Diagram_.Overlaps[laneIndex].push_back(TSpaceTimeMark{tick, static_cast<float>(lane[v].Pos * MetresPerPixel)});
      }
  }
}

// The rows of the diagram once the run is over: the ranges asked for, or the whole run
// (as far as vehicles went) and the forming region found in the data: two and a half
// times as far as the last vehicles of the first three trains had come when their trains
// started, for as long as it took those vehicles to get there.
void TRunRecorder::FinishSpaceTime() {
  const int32_t ticks = Options_.Ticks;
  const double seconds = ticks * static_cast<double>(SecondsPerTick);
  char title[256];
  std::snprintf(title, sizeof title, "Train length %d, %d ticks (%.1f s), seed %llu", Options_.Length, ticks, seconds,
                static_cast<unsigned long long>(Options_.Seed));
  Diagram_.Title = title;
  Diagram_.Ticks = ticks;
  for (const TLengthChange& c : Options_.LengthChanges) Diagram_.LengthChanges.emplace_back(c.Tick, c.Length);
  if (Options_.SpaceTimeTime || Options_.SpaceTimeDistance) {
    TSpaceTimeRange range;
    range.TimeFrom = Options_.SpaceTimeTime ? Options_.SpaceTimeTime->first : 0.0;
    range.TimeTo = Options_.SpaceTimeTime ? Options_.SpaceTimeTime->second : seconds;
    range.DistanceFrom = Options_.SpaceTimeDistance ? Options_.SpaceTimeDistance->first : 0.0;
    range.DistanceTo = Options_.SpaceTimeDistance ? Options_.SpaceTimeDistance->second : static_cast<double>(TrackEndMetres);
    range.Name = "the range asked for";
    Diagram_.Rows.push_back(range);
    // The title names what is shown, and of which run.
    std::snprintf(title, sizeof title, "Train length %d, seed %llu: %g to %g s, %g to %g m of a run of %d ticks (%.1f s)",
                  Options_.Length, static_cast<unsigned long long>(Options_.Seed), range.TimeFrom, range.TimeTo,
                  range.DistanceFrom, range.DistanceTo, ticks, seconds);
    Diagram_.Title = title;
    return;
  }
  float farthest = 0;
  for (const std::vector<float>& metres : Diagram_.Coarse.Metres)
    for (float m : metres) farthest = std::max(farthest, m);
  TSpaceTimeRange whole;
  whole.TimeTo = seconds;
  whole.DistanceTo = std::min(static_cast<double>(TrackEndMetres), NiceCeiling(std::max(1.0f, farthest)));
  whole.Name = "whole run";
  Diagram_.Rows.push_back(whole);

  double start = 0;
  for (const TLaneTally& tally : Tally_)
    for (int32_t i = 0; i < tally.StartCount; ++i) start = std::max(start, tally.StartMetres[i]);
  TSpaceTimeRange forming;
  forming.DistanceTo = std::min(whole.DistanceTo, start > 0 ? NiceCeiling(2.5 * start) : 250.0);
  // The first sample at which the last vehicle of each lane's third train (or its last
  // started one) has come that far.
  const TSampleSet& fine = Diagram_.Fine;
  int32_t until = fine.ToTick;
  for (size_t i = 0; i < fine.Ticks.size(); ++i) {
    bool all = true;
    for (int32_t lane = 0; lane < LaneCount && all; ++lane) {
      const TLaneTally& tally = Tally_[lane];
      const int32_t v = tally.StartCount > 0 ? tally.StartLast[tally.StartCount - 1] : 1;
      all = v <= fine.Vehicles && fine.Metres[lane][i * fine.Vehicles + (v - 1)] >= forming.DistanceTo;
    }
    if (all) {
      until = fine.Ticks[i];
      break;
    }
  }
  forming.TimeTo = std::min(fine.ToTick * static_cast<double>(SecondsPerTick),
                            std::ceil(until * static_cast<double>(SecondsPerTick) / 5.0) * 5.0);
  forming.TimeTo = std::max(forming.TimeTo, static_cast<double>(SecondsPerTick));
  forming.Name = "forming region";
  Diagram_.Rows.push_back(forming);
}

}  // namespace

TRunResult RunOnce(const TRunOptions& options, TRunSink* sink) {
  EnsureProfilesBuilt();
  TRunResult result;
  auto recorder = std::make_unique<TRunRecorder>(options, sink, result);
  recorder->Run();
  return result;
}
