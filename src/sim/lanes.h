#pragma once
// The two train-forming rules. Each pass visits its lane's vehicles 1..1000 once per
// tick: chooses the vehicle's speed from its state, updates its colour, lets the last
// vehicle of a train move the whole train into its next state, and advances it.
#include <cstdint>

void MoveLane1();  // lane 1: followers close up behind a leader that keeps 8 m/s
void MoveLane2();  // lane 2: every vehicle slows to 3.5 m/s so the gaps shrink

// Split and braking points in whole metres for a lane-1 train of n vehicles and for a
// lane-2 train whose vehicles hold TrainSize t (t = n - 1).
int64_t SplitPoint1(int32_t n);
int32_t BrakingPoint1(int32_t n);
int64_t SplitPoint2(int32_t t);
int32_t BrakingPoint2(int32_t t);
