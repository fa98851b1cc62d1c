#pragma once
// What the explorer runs: a train length, a seed, the ticks, the scenario, and of what `run`
// takes besides, all that changes the run shown: lane 2's length changes and the detectors
// of the summary, and the safety criterion its conflicts are counted by.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "analysis/run.h"
#include "kinematics/scenario.h"
#include "sim/units.h"

struct TTimelineRun {
  int32_t Length = 10;
  uint64_t Seed = 1;
  int32_t Ticks = LastTick;
  TScenario Scenario;
  std::vector<TLengthChange> LengthChanges;  // in tick order, as `run --set-length2` applies them
  std::vector<int32_t> Detectors{std::begin(DefaultDetectors), std::end(DefaultDetectors)};  // ascending
  TCriterion Criterion;  // as `run --min-gap-m --min-time-gap-s` takes it
};

// The longest train of the run: the length, or a longer one of lane 2's changes.
inline int32_t LongestOf(const TTimelineRun& run) {
  int32_t longest = run.Length;
  for (const TLengthChange& c : run.LengthChanges) longest = std::max(longest, c.Length);
  return longest;
}
