#pragma once
// What a lane's pass did in the current tick, for whoever records or draws it: the trains
// it moved into another state, and (lane 1) the trains that started braking with their
// numbers and braking points. Each pass empties its report as it starts and fills fixed
// arrays, so nothing is allocated during a run. The passes themselves never draw.
#include <cstdint>

#include "sim/state.h"

// One train moved on: vehicles First..Last were set to To by the rule of vehicle Last,
// which was in state From just before. A vehicle can be moved several times in one tick.
struct TStateChange {
  int32_t First, Last;
  TState From, To;
};

// A train that started braking: its number and its braking point in whole metres.
struct TBrakeStart {
  int32_t TrainNo;
  int32_t Point;
};

// A visit makes at most one change of each of the four kinds, and each visit may start
// one train braking: the arrays hold every pass there can be.
constexpr int32_t MaxStateChanges = 4 * VehicleCount;

struct TPassReport {
  int32_t ChangeCount = 0;
  TStateChange Changes[MaxStateChanges];
  int32_t BrakeStartCount = 0;
  TBrakeStart BrakeStarts[VehicleCount];

  void Clear() {
    ChangeCount = 0;
    BrakeStartCount = 0;
  }
  void AddChange(int32_t first, int32_t last, TState from, TState to) {
    if (ChangeCount < MaxStateChanges) Changes[ChangeCount++] = TStateChange{first, last, from, to};
  }
  void AddBrakeStart(int32_t trainNo, int32_t point) {
    if (BrakeStartCount < VehicleCount) BrakeStarts[BrakeStartCount++] = TBrakeStart{trainNo, point};
  }
};
