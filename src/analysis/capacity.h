#pragma once
// The capacity of each rule: for each train length, the densest queue (the smallest spacing,
// the largest inflow) from which the rule forms trains through a whole run without a vehicle
// passing the one ahead, found by running every spacing of a range.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/scenario.h"
#include "analysis/sweep.h"

// The top of the spacings scanned when no range is given, px.
constexpr int32_t DefaultCapacityTop = 30;

// The spacings a capacity scan of the sweep can run: those its scenario can have with its
// longest train, and the top scanned when none is asked for (30, or the most when the least is
// above it). Least > Most when there are none. The command line and the Python module both
// take their range from here.
struct TCapacitySpacings {
  int32_t Least, Most, Top;
};
TCapacitySpacings CapacitySpacingsOf(const TSweep& sweep);

struct TCapacity {
  int32_t Length = 0;
  int32_t Lane = 0;       // its number
  int32_t Capacity = 0;   // px: it and every larger spacing of the range ran without an overlap; 0 none did
  int32_t Overlapping = 0;  // px: the largest spacing of the range with an overlap; 0 none had one
  int32_t OverlapTick = 0;  // at Overlapping: the first tick with an overlap
  int32_t OverlapVehicle = 0;  // its rear vehicle
  double OverlapMetres = 0.0;  // and where that vehicle was, m
  int64_t Overlaps = 0;     // at Overlapping: the vehicle-ticks with a gap below 0
};

// Runs every length of `sweep` at every spacing From..To in its scenario (on every processor,
// as compare does) and gives each lane's capacity at each length, lengths in order, lanes in
// order within each. False with `failure` as RunEveryLength gives it.
bool FindCapacity(const TSweep& sweep, int32_t from, int32_t to, std::vector<TCapacity>& capacities,
                  std::string& failure);

std::string CapacityTable(const std::vector<TCapacity>& capacities, const TScenario& scenario, int32_t from, int32_t to);
std::string CapacityCsv(const std::vector<TCapacity>& capacities);
std::string CapacityJson(const std::vector<TCapacity>& capacities, const TScenario& scenario, int32_t from, int32_t to);
