#pragma once
// A copy of every speed-profile table, for tests that check that the tables come out, or
// stay, exactly as they were.
#include <cstring>

#include "kinematics/profiles.h"

struct TTablesCopy {
  long double gap[GapRows + 1][ProfileSteps + 1];
  int32_t gapSteps[GapRows + 1];
  long double slow[ProfileSteps + 1], rise[ProfileSteps + 1], riseFromSlow[ProfileSteps + 1], brake[ProfileSteps + 1];
  long double split[SplitSizes + 1];
  int32_t ends[3];
};

inline void CopyTables(TTablesCopy& c) {
  std::memcpy(c.gap, GapProfile, GapProfileBytes);
  std::memcpy(c.gapSteps, GapSteps, sizeof GapSteps);
  std::memcpy(c.slow, SlowProfile, sizeof SlowProfile);
  std::memcpy(c.rise, RiseProfile, sizeof RiseProfile);
  std::memcpy(c.riseFromSlow, RiseFromSlowProfile, sizeof RiseFromSlowProfile);
  std::memcpy(c.brake, BrakeProfile, sizeof BrakeProfile);
  std::memcpy(c.split, SplitAllowance, sizeof SplitAllowance);
  c.ends[0] = SlowEndStep;
  c.ends[1] = RiseEndStep;
  c.ends[2] = RiseFromSlowEndStep;
}
