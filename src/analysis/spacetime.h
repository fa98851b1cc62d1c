#pragma once
// The time-distance diagram of the lanes: time across, distance up, one line per vehicle
// coloured by its state, one panel per lane side by side. By default a row for the whole
// run and a row for the forming region (the first metres and seconds, where the rules
// differ); with ranges given, one row of those ranges.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/lanes.h"
#include "sim/state.h"

// Positions of the first Vehicles vehicles of every lane at the ticks sampled (the rest are
// still queued throughout).
struct TSampleSet {
  int32_t Every = 1;            // ticks between samples
  int32_t FromTick = 0, ToTick = 0;
  int32_t Vehicles = 0;
  std::vector<int32_t> Ticks;   // ascending
  std::vector<float> Metres[MaxLaneCount];   // per sample, per vehicle 1..Vehicles
  std::vector<uint8_t> States[MaxLaneCount];
  bool Wants(int32_t tick) const {
    return tick >= FromTick && tick <= ToTick && ((tick - FromTick) % Every == 0 || tick == ToTick);
  }
};

// A range of time (s) and distance (m) shown by a row of panels.
struct TSpaceTimeRange {
  double TimeFrom = 0, TimeTo = 0;
  double DistanceFrom = 0, DistanceTo = 0;
  std::string Name;  // "whole run", "forming region"
};

struct TSpaceTimeMark {
  int32_t Tick;
  float Metres;
};

struct TSpaceTimeData {
  int32_t Ticks = 0;
  std::string Title;
  TSampleSet Coarse;  // the whole run
  TSampleSet Fine;    // every tick of the forming region, or the ranges asked for
  std::vector<TSpaceTimeRange> Rows;
  std::vector<std::pair<int32_t, int32_t>> LengthChanges;  // lane 2: tick, new length
  std::vector<TSpaceTimeMark> Overlaps[MaxLaneCount];         // where vehicles overlapped
};

// The larger end of a range that shows `value`: 1, 2, 2.5 or 5 times a power of ten.
double NiceCeiling(double value);
