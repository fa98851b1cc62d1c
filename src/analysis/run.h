#pragma once
// One headless run of both lanes, driven through the same set-up, passes and drawing
// as the window's run loop, with what the companion tool measures and writes about it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/drawing.h"
#include "analysis/energy.h"
#include "analysis/measures.h"
#include "analysis/records.h"
#include "analysis/spacetime.h"
#include "kinematics/scenario.h"
#include "sim/lanes.h"
#include "sim/units.h"

// Lane 2's train length set to Length just before the passes of tick Tick.
struct TLengthChange {
  int32_t Tick;
  int32_t Length;
};

// A detector's figures for one lane.
struct TDetectorSummary {
  int32_t AtMetres = 0;
  int32_t Crossings = 0;
  int32_t FirstTick = 0, LastTick = 0;  // 0 when nothing crossed
  std::optional<double> Flow;           // vehicles per hour over whole train cycles
};

// A smallest gap, or a largest acceleration or jerk, with where and when it first occurred.
struct TExtremeSummary {
  std::optional<double> Value;  // m, s, m/s^2 or m/s^3
  int32_t Tick = 0, Vehicle = 0;
  double PositionMetres = 0;
};

// What passengers feel in one group of states (TComfortTally): the largest |acceleration|
// and |jerk| of a vehicle on the track, and their root mean squares over the vehicle-ticks.
struct TComfortSummary {
  TExtremeSummary MaxAccel, MaxJerk;         // m/s^2, m/s^3
  std::optional<double> RmsAccel, RmsJerk;  // m/s^2, m/s^3
};

constexpr int32_t MaxDetectors = 32;
// The detectors when none are given: 1 km, 2.5 km and the end of the track.
constexpr int32_t DefaultDetectors[] = {1000, 2500, 5000};

// Per-lane summary; see the companion tool's documentation for the exact definitions.
// Plain data: compare's workers send it through a pipe as bytes.
struct TLaneSummary {
  int32_t TrainsStarted = 0;
  int32_t TrainsAtLineSpeed = 0;
  int32_t TrainsSplit = 0;
  int32_t VehiclesPastEnd = 0;
  std::optional<double> MeanTimeToAccel, MaxTimeToAccel;          // s
  std::optional<double> MeanTimeToLineSpeed, MaxTimeToLineSpeed;  // s
  std::optional<double> MeanLineSpeedDistance;                    // m
  std::optional<double> TravelMean, TravelMin, TravelMax;         // s, entry to 5 km
  std::optional<double> Inflow;                                   // vehicles per hour entering
  int32_t DetectorCount = 0;
  TDetectorSummary Detectors[MaxDetectors];
  TExtremeSummary LineGap, LineTimeGap, FormingGap;
  int64_t Overlaps = 0;  // vehicle-ticks with a gap below 0
  int32_t FirstOverlapTick = 0;
  int32_t FirstOverlapVehicle = 0;  // its rear vehicle
  double FirstOverlapMetres = 0.0;  // where that vehicle was
  TComfortSummary Comfort[ComfortGroups];  // forming, then the manoeuvres of trains
  // The run's horizon: the vehicles that entered the track within it.
  int32_t VehiclesEntered = 0;
  // The vehicle-ticks in conflict under the run's criterion (TCriterion), and the first of
  // them (in tick order, then from the front): its rear vehicle, that vehicle's train at the end
  // of the run (0: it had not started), its seat then (1 for a train's leader), the states then
  // of it and of the vehicle ahead, and where it was.
  int64_t Conflicts = 0;
  int32_t FirstConflictTick = 0, FirstConflictVehicle = 0, FirstConflictTrain = 0, FirstConflictSeat = 0;
  TState FirstConflictState = TState::Forming, FirstConflictAheadState = TState::Forming;
  double FirstConflictMetres = 0.0;
  // The trend of the trains' smallest gaps (TrainGapTrend in trend.h): the trains fitted, the
  // least-squares slope (m per train) and value at train 0 (m), the first vehicle of the first
  // train at which the fitted line is below the criterion's gap (0: none within the fleet), and
  // whether the run holds without a conflict and none is projected through the fleet.
  int32_t TrendTrains = 0;
  std::optional<double> GapTrend, GapTrendAtZero;
  int32_t ProjectedConflictVehicle = 0;
  bool Sustained = false;
  TEnergySummary Energy;
};

// Receives the rows of the events, trace and crossings files as records (records.h), and the
// frames of a video.
class TRunSink {
 public:
  virtual ~TRunSink() = default;
  virtual void Event(const TEventRecord& /*record*/) {}
  virtual void Trace(const TTraceRecord& /*record*/) {}
  virtual void Crossing(const TCrossingRecord& /*record*/) {}
  // For each tick of TRunOptions::Frames, while Drawing's track picture shows the tick after
  // its passes, as the window shows it at the start of the next one: the tick and the train
  // lengths of that moment.
  virtual void Frame(int32_t /*tick*/, const TAnnotation& /*annotation*/) {}
};

// A sink that writes the records as the CSV files' rows: each line is handed over complete,
// with its newline.
class TCsvRunSink : public TRunSink {
 public:
  void Event(const TEventRecord& record) final;
  void Trace(const TTraceRecord& record) final;
  void Crossing(const TCrossingRecord& record) final;

 protected:
  virtual void EventLine(const char* /*line*/, size_t /*length*/) {}
  virtual void TraceLine(const char* /*line*/, size_t /*length*/) {}
  virtual void CrossingLine(const char* /*line*/, size_t /*length*/) {}
};

// Which rows of the trace are written: every E-th tick within From..To, of the lanes and
// vehicles chosen, and only vehicles on the track if asked.
struct TTraceFilter {
  int32_t Every = 0;  // 0: no trace
  int32_t From = 1, To = LastTick;
  int32_t Lane = 0;   // 0: every lane, else its number
  int32_t FirstVehicle = 1, LastVehicle = VehicleCount;
  bool OnTrackOnly = false;
};

// The ticks whose pictures are handed to TRunSink::Frame: From, From + Every, ... up to To.
struct TFrameTicks {
  int32_t Every = 0;  // 0: no frames
  int32_t From = 1, To = LastTick;
  bool Has(int32_t tick) const { return Every > 0 && tick >= From && tick <= To && (tick - From) % Every == 0; }
  int32_t Count() const { return Every > 0 && From <= To ? (To - From) / Every + 1 : 0; }
  int32_t Last() const { return From + (Count() - 1) * Every; }
};

struct TRunOptions {
  TScenario Scenario;  // the run's scenario: the tables are built for it and the set-up reads it
  int32_t Length = 10;
  int32_t Ticks = LastTick;
  uint64_t Seed = 0;
  std::vector<TLengthChange> LengthChanges;
  std::vector<int32_t> Detectors{std::begin(DefaultDetectors), std::end(DefaultDetectors)};  // ascending
  bool Events = false;
  bool Crossings = false;
  TTraceFilter Trace;
  std::optional<int32_t> PictureAt;  // tick whose picture is taken, 0..Ticks
  bool SpaceTime = false;
  // The ranges of the space-time diagram, seconds and metres; without them, the whole run
  // and the forming region.
  std::optional<std::pair<double, double>> SpaceTimeTime, SpaceTimeDistance;
  TFrameTicks Frames;  // for a video
  // The passes hand the recorder what they computed of each vehicle's move (sim/reports.h).
  // Without it the recorder reads every position itself: the same figures, more slowly (a
  // check of the log and of what the recorder passes over with it).
  bool MoveLog = true;
  TCriterion Criterion;  // what a conflict is
  // Each train's smallest gap and their trend (TRunResult::TrainGaps; TLaneSummary's
  // TrendTrains, GapTrend, GapTrendAtZero, ProjectedConflictVehicle and Sustained): the sweep
  // then notes every vehicle's new smallest gap, which costs a run about a fifth of its time
  // (most of them in the forming region, where gaps shrink tick by tick). Without it those stay
  // empty, 0 and false; every other figure, the conflicts included, is the same.
  bool TrainGaps = false;
  // The energy measure (analysis/energy.h), left out by a caller that reports nothing of it.
  bool Energy = true;
};

struct TRunResult {
  TLaneSummary Lanes[MaxLaneCount];
  TSpaceTimeData SpaceTime;  // when SpaceTime was asked for
  // Each lane's trains' smallest gaps, m, by train number from 1 (NaN for a train with none):
  // the smallest gap of any of its members while on the track, over the run. With
  // TRunOptions::TrainGaps only; empty without.
  std::vector<double> TrainGaps[MaxLaneCount];
};

// Puts the scenario in force for what follows (the tables and the set-up read it) and builds
// the profile tables it needs, which stay built while it stays in force; every run needs them.
void EnsureProfilesBuilt(const TScenario& scenario);

// Runs Options.Ticks ticks of the run's scenario. A picture or frames are drawn through Drawing, which must be set
// then; the picture at PictureAt is kept there (TDrawing::KeepTrack).
TRunResult RunOnce(const TRunOptions& options, TRunSink* sink);
