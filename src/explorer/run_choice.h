#pragma once
// What the explorer runs: a train length, a seed, the ticks and the scenario.
#include <cstdint>

#include "kinematics/scenario.h"
#include "sim/units.h"

struct TTimelineRun {
  int32_t Length = 10;
  uint64_t Seed = 1;
  int32_t Ticks = LastTick;
  TScenario Scenario;
};
