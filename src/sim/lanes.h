#pragma once
// The train-forming rules and the table of lanes. Each pass visits its lane's vehicles
// 1..1000 once per tick: chooses the vehicle's speed from its state, updates its colour,
// lets the last vehicle of a train move the whole train into its next state, and advances
// it; what it did goes into the lane's report. A rule is written as the visit of one vehicle
// and its constant moves; the pass driver (sim/pass.h) runs it over the lane.
//
// Everything that handles "each lane" (the run, the drawing, the companion's records and
// reports) loops over Lanes. A further rule is one more pass file and one more entry here.
#include <cstdint>
#include <string>

#include "sim/deferral.h"
#include "sim/reports.h"
#include "sim/state.h"

// Split and braking points in whole metres for a lane-1 train of n vehicles and for a
// lane-2 train whose vehicles hold TrainSize t (t = n - 1).
int64_t SplitPoint1(int32_t n);
int32_t BrakingPoint1(int32_t n);
int64_t SplitPoint2(int32_t t);
int32_t BrakingPoint2(int32_t t);

// The reports of the last pass of each lane.
extern TPassReport Lane1Report;
extern TPassReport Lane2Report;

// The vehicles each lane's passes leave unvisited (sim/deferral.h).
extern TDeferral Lane1Deferral;
extern TDeferral Lane2Deferral;

// The moves of a rule that stay the same tick after tick, in pixels per tick, named once beside
// the rule: its passes make them, the deferral leaves vehicles making them unvisited
// (sim/deferral.h), and the recorder relies on them.
struct TConstantMoves {
  long double Cruising;   // a cruising vehicle
  long double Queued;     // a queued vehicle before its entry tick (lane 1: a leader)
  long double Splitting;  // a splitting vehicle once its re-opening is over
};
extern const TConstantMoves Lane1Moves;
extern const TConstantMoves Lane2Moves;

struct TLane {
  int32_t Number;        // as the outputs name it: lane 1, lane 2
  const char* Rule;      // the rule in a few words, for captions
  TVehicle* Vehicles;    // 1..FleetSize
  void (*Move)(const TLane& lane);  // the lane's pass, the pass of its rule
  TPassReport* Report;   // what its last pass did
  TDeferral* Deferral;   // the vehicles its passes leave unvisited
  const TConstantMoves* Moves;  // its rule's constant moves
  long double* Speed;    // the speed its pass carries from one vehicle to the next
  int32_t* BrakePoints;  // its braking points, whole metres, indexed by vehicle
  int32_t* TrainLen;     // its train length
  bool LengthFollowed;   // whether its train length follows the length changes of a run
  int32_t FirstSeat;     // the seat of a train's leader: 1 (lane 1's rule) or 0 (lane 2's)
  TColor (*HomeColor)(int32_t draw);  // its vehicles' home colour from a draw of Random(100)
  int32_t Offset;        // y of its line within a row of the track picture
  const char* Caption;   // the rule in fewer words, for the key of a chart; "{slow_mps}" shows that parameter
};

// What reads the lanes outside their passes: positions as if every pass had visited every
// vehicle, whatever is deferred (sim/deferral.h).
//
// Vehicle v's position after the lane's last pass.
inline long double SettledPos(const TLane& lane, int32_t v) {
  const TDeferral& deferral = *lane.Deferral;
  if (deferral.Layout != FleetLayouts) return lane.Vehicles[v].Pos;
  return SettledTo(deferral, lane.Vehicles[v], v, deferral.LastTick);
}
// The same, from the position it had after the pass of tick `at` (SettledPos then), which saves
// the additions up to then where it has stayed deferred since before that pass.
inline long double SettledPosFrom(const TLane& lane, int32_t v, int32_t at, long double posAt) {
  const TDeferral& deferral = *lane.Deferral;
  const int32_t since = deferral.Since[v];
  if (deferral.Layout != FleetLayouts || since == NotDeferred || !(since < at && at <= deferral.LastTick))
    return SettledPos(lane, v);
  // One step on, the one addition a pass makes (most often: a vehicle followed tick by tick).
  if (deferral.LastTick - at == 1) return posAt + deferral.Step[v];
  return AfterSteps(posAt, deferral.Step[v], deferral.LastTick - at);
}
// The same in plain arithmetic, off by far less than a pixel: for telling where to stop.
inline long double RoughSettledPos(const TLane& lane, int32_t v) {
  const TDeferral& deferral = *lane.Deferral;
  const int32_t since = deferral.Since[v];
  const long double pos = lane.Vehicles[v].Pos;
  if (deferral.Layout != FleetLayouts || since == NotDeferred || since >= deferral.LastTick) return pos;
  return pos + static_cast<long double>(static_cast<int64_t>(deferral.LastTick) - since) * deferral.Step[v];
}
// The first vehicle of the deferred queue (beyond FleetSize: none): it and every vehicle after
// it stand below 0, wherever they are settled to.
inline int32_t QueueFrom(const TLane& lane) {
  const TDeferral& deferral = *lane.Deferral;
  if (deferral.Layout != FleetLayouts || deferral.Queue > FleetSize) return FleetSize + 1;
  return deferral.Queue;
}
// Settles the deferred vehicles first..last of the lane in place, so that their records may be
// read as they are until the next pass; they stay deferred.
void SettleRange(const TLane& lane, int32_t first, int32_t last);

// The home colours of a vehicle of lane 1 and of lane 2 from a draw of Random(100).
TColor Lane1HomeColor(int32_t draw);
TColor Lane2HomeColor(int32_t draw);

// The passes of the two rules; each moves the lane it is given.
void MoveLane1(const TLane& lane);  // followers close up behind a leader that keeps 8 m/s
void MoveLane2(const TLane& lane);  // every vehicle slows to 3.5 m/s so the gaps shrink

// The table of lanes (lane_table.cpp) and how many lanes it has: two in the programs. The
// tests link the companion once more with a table of their own that adds a third, in place
// of lane_table.cpp. Whatever is kept per lane has room for the most lanes a table may have.
constexpr int32_t MaxLaneCount = 3;
extern const int32_t LaneCount;
extern const TLane Lanes[];

// The table as a range: for (const TLane& lane : AllLanes).
struct TLaneTable {
  const TLane* begin() const { return Lanes; }
  const TLane* end() const { return Lanes + LaneCount; }
};
constexpr TLaneTable AllLanes{};

// The lane numbers as a choice for a message: "1 or 2".
std::string LaneChoice();
