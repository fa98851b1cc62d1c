#pragma once
// The train-forming rules and the table of lanes. Each pass visits its lane's vehicles
// 1..1000 once per tick: chooses the vehicle's speed from its state, updates its colour,
// lets the last vehicle of a train move the whole train into its next state, and advances
// it; what it did goes into the lane's report.
//
// Everything that handles "each lane" (the run, the drawing, the companion's records and
// reports) loops over Lanes. A further rule is one more pass file and one more entry here.
#include <cstdint>

#include "sim/parking.h"
#include "sim/reports.h"
#include "sim/state.h"

void MoveLane1();  // lane 1: followers close up behind a leader that keeps 8 m/s
void MoveLane2();  // lane 2: every vehicle slows to 3.5 m/s so the gaps shrink

// Split and braking points in whole metres for a lane-1 train of n vehicles and for a
// lane-2 train whose vehicles hold TrainSize t (t = n - 1).
int64_t SplitPoint1(int32_t n);
int32_t BrakingPoint1(int32_t n);
int64_t SplitPoint2(int32_t t);
int32_t BrakingPoint2(int32_t t);

// The reports of the last pass of each lane.
extern TPassReport Lane1Report;
extern TPassReport Lane2Report;

// The vehicles each lane's passes keep parked (sim/parking.h).
extern TParking Lane1Parking;
extern TParking Lane2Parking;

struct TLane {
  int32_t Number;        // as the outputs name it: lane 1, lane 2
  const char* Rule;      // the rule in a few words, for captions
  TVehicle* Vehicles;    // 1..VehicleCount
  void (*Move)();        // the lane's pass
  TPassReport* Report;   // what its last pass did
  TParking* Parking;     // the vehicles its passes keep parked: from Parking->First on
};

constexpr int32_t LaneCount = 2;
extern const TLane Lanes[LaneCount];
