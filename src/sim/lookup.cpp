#include "sim/lookup.h"

TByTicks ByTicks;

void FormByTicks() {
  for (int32_t d = 0; d < GapRowsByTicks; ++d) EnsureGapRow(9 * d);
  for (int32_t c = 0; c <= HeldCounts; ++c) {
    const int64_t step = StepOf(c);
    ByTicks.Slow[c] = ProfileSpeed(SlowProfile, step);
    ByTicks.Rise[c] = ProfileSpeed(RiseProfile, step);
    ByTicks.RiseFromSlow[c] = ProfileSpeed(RiseFromSlowProfile, step);
    ByTicks.Brake[c] = ProfileSpeed(BrakeProfile, step);
    for (int32_t d = 0; d < GapRowsByTicks; ++d) ByTicks.GapPlusOne[d][c] = ProfileSpeed(GapProfile[9 * d], step) + 1.0L;
  }
  ByTicks.Builds = ProfileBuilds;
  ByTicks.Formed = true;
}
