#pragma once
// The recorder of one headless run, shared by the files that hold its parts: the run loop
// (run.cpp), the tallies of what the passes did (tallies.cpp), the rows of the CSV files
// (rows.cpp), the samples of the space-time diagram (sampling.cpp) and the energy measure
// (energy.cpp). Only those include it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/energy.h"
#include "analysis/measures.h"
#include "analysis/run.h"
#include "analysis/spacetime.h"
#include "sim/lanes.h"
#include "sim/state.h"

// A group: consecutive vehicles of one lane that changed from the same state to the same
// state in one tick. Each group is one train (or, after lane 2's length was changed, the
// group its rule moved); its last vehicle is the one with the highest index.
struct TGroup {
  int32_t First = 0, Last = 0;
  TState From{}, To{};
};

// A vehicle's inputs to the energy measure in tick Tick and what they gave (energy.cpp).
struct TEnergyCache {
  int32_t Tick = INT32_MIN;
  bool HasAhead = false, HasBehind = false;
  double Move = 0, Change = 0, Ahead = 0, Behind = 0, Speed = 0;
  TTickEnergy Figures{0, 0, 0};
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
  // The largest double at or below NextMark: a position whose double is below it is below the
  // mark too.
  double NextMarkLow[VehicleCount + 1] = {};
  // What the lane's passes hand over of each tick (sim/reports.h), while the recorder runs.
  TMoveLog Log;
  // Vehicles 1 to Done are past both and are not looked at again: a vehicle never moves back.
  int32_t Done = 0;
  std::vector<TCrossing> Crossings[MaxDetectors];
  // The first trains that started: their last vehicle and its position (m) then.
  int32_t StartCount = 0;
  int32_t StartLast[3] = {};
  double StartMetres[3] = {};
  int64_t TravelCount = 0;
  long double TravelSum = 0, TravelMin = 0, TravelMax = 0;
  TGapTally Gaps;
  // The gap and move (pixels) of the pair that gave the smallest time gap, for ScanPositions.
  long double TimeKeyGap = 0, TimeKeyMove = 0;
  // The last tick in which vehicle v and the one ahead were members of one train cruising
  // whose gap (at or above 0) went through the gap tally, or was known to leave it as it was.
  int32_t PairTallied[VehicleCount + 1] = {};
  TMotion Motion[VehicleCount + 1];  // followed from NearEntry pixels before the entry to the end, from Last
  // Vehicles cruising steadily (ScanLogged): vehicle v is passed over by the sweep up to and
  // including tick SteadyUntil[v] (0: it is not), its motion and, for a member of a train
  // behind another member (SteadyPair), PairTallied left as they were in the tick it was last
  // swept until it is swept again.
  int32_t SteadyUntil[VehicleCount + 1] = {};
  bool SteadyPair[VehicleCount + 1] = {};
  TComfortTally Comfort;
  // Each vehicle's smallest gap so far, pixels (HUGE_VALL before it had one), and the
  // conflicts under the run's criterion (TLaneSummary).
  long double MinGap[VehicleCount + 1] = {};
  double MinGapNear[VehicleCount + 1] = {};  // MinGap rounded to a double, for the sweep's quick test
  int64_t Conflicts = 0;
  int32_t ConflictTick = 0, ConflictVehicle = 0, ConflictSeat = 0;
  TState ConflictState{}, ConflictAheadState{};
  double ConflictMetres = 0.0;
  // The vehicles the last sweep went over (ScanPositions): First to Near.
  int32_t SweptFirst = 1, SweptNear = 0;
  // The energy measure (energy.cpp): the lane's sums; for a vehicle the sweep passes over while
  // it cruises steadily, its position after the tick before the first it was passed over in,
  // and that tick; each vehicle's energy so far (J), and its inputs and figures in the last
  // tick it was on the track (its power there for the trace).
  TEnergyTally Energy;
  long double SteadyPos[VehicleCount + 1] = {};
  int32_t SteadyPosTick[VehicleCount + 1] = {};
  double EnergySoFar[VehicleCount + 1] = {};
  TEnergyCache EnergyCache[VehicleCount + 1];
  int32_t EnergySteady[VehicleCount + 1] = {};  // SteadyUntil as the last tick's sweep left it
};

// A queued vehicle is followed from this many pixels before the entry: it moves about a pixel
// a tick, so its last position, speed and acceleration are known by the time it enters.
constexpr long double NearEntry = -32.0L;

// Runs the simulation as the window does and records what the companion reports of it:
// state changes (from the passes' reports), entries, gaps, the trace and the samples of
// the space-time diagram.
class TRunRecorder {
 public:
  TRunRecorder(const TRunOptions& options, TRunSink* sink, TRunResult& result)
      : Options_(options), Sink_(sink), Result_(result) {}

  // A recorder's tallies and buffers are over half a megabyte, zeroed when it is made and mostly
  // written in a run's first ticks; allocated apart, aligned to and advised for huge pages.
  static void* operator new(size_t size);
  static void operator delete(void* p);

  void Run();

 private:
  void AfterPasses(int32_t tick);
  bool Traced(int32_t tick) const {
    const TTraceFilter& trace = Options_.Trace;
    return trace.Every > 0 && tick % trace.Every == 0 && tick >= trace.From && tick <= trace.To;
  }
  void NumberTrains(int32_t laneIndex);
  void ScanPositions(int32_t laneIndex, int32_t tick);
  void ScanLogged(int32_t laneIndex, int32_t tick, int32_t first, int32_t near);
  void TallyEnergy(int32_t laneIndex, int32_t tick);
  void ReachMark(int32_t laneIndex, int32_t v, long double pos, int32_t tick);
  void RecordChanges(int32_t laneIndex, int32_t tick);
  void Summarise(int32_t laneIndex);
  void WriteTrace(int32_t tick);
  // The trace settles and keeps only the vehicles it reads (the deferral stays for the rest).
  bool TraceReads(int32_t laneIndex, int32_t& first, int32_t& last) const;
  void SettleTraced();
  void KeepTracePrior(int32_t tick);
  void Sample(int32_t tick);
  void SampleInto(TSampleSet& set, int32_t tick);
  long double SettledPos(int32_t laneIndex, int32_t v, int32_t tick);
  void PlanSpaceTime();
  void FinishSpaceTime();

  const TRunOptions& Options_;
  TRunSink* Sink_;
  const TEnergyModel Model_{Scenario};
  TRunResult& Result_;
  TLaneTally Tally_[MaxLaneCount];
  TState Before_[MaxLaneCount][VehicleCount + 1] = {};
  // Positions before the passes of tick t, in slot t % 3, for the three ticks up to a traced one.
  long double TracePrior_[3][MaxLaneCount][VehicleCount + 1] = {};
  // The vehicles a lane's pass moved in this tick, each once.
  int32_t Moved_[VehicleCount];
  bool IsMoved_[VehicleCount + 1] = {};
  TSpaceTimeData& Diagram_ = Result_.SpaceTime;
  bool Overlapped_[MaxLaneCount][VehicleCount + 1] = {};
  // A deferred vehicle's position at the tick it was last sampled (SettledPos); INT32_MIN: none.
  struct TSampled {
    int32_t Tick = INT32_MIN;
    long double Pos = 0;
  };
  TSampled Sampled_[MaxLaneCount][VehicleCount + 1];
  std::vector<long double> DetectorPixels_;  // where each detector is reached, in pixels
  // The first tick after which nothing reads the front of a lane the sweep is done with (the
  // drawing and the diagram's samples read every position): from its sweep on, the passes may
  // leave that front behind (TMoveLog::Leave). INT32_MAX: never.
  int32_t LeaveFrom_ = INT32_MAX;
};
