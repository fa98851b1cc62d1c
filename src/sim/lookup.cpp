#include "sim/lookup.h"

TByTicks ByTicks;

void FormByTicks() {
  for (int32_t d = 0; d < GapRowsByTicks; ++d) EnsureGapRow(9 * d);
  // A gap row is zero from its end step on (kinematics/profiles.h): the copies take those
  // zeros without reading them, so that a row built in a fresh process maps only the pages
  // of its first thousand steps or so.
  static const long double Zeros[ProfileSteps + 1] = {};
  for (int32_t c = 0; c <= HeldCounts; ++c) {
    const int64_t step = StepOf(c);
    ByTicks.Slow[c] = ProfileSpeed(SlowProfile, step);
    ByTicks.Rise[c] = ProfileSpeed(RiseProfile, step);
    ByTicks.RiseFromSlow[c] = ProfileSpeed(RiseFromSlowProfile, step);
    ByTicks.Brake[c] = ProfileSpeed(BrakeProfile, step);
    for (int32_t d = 0; d < GapRowsByTicks; ++d) {
      const long double* row = step < GapSteps[9 * d] ? GapProfile[9 * d] : Zeros;
      ByTicks.GapPlusOne[d][c] = ProfileSpeed(row, step) + 1.0L;
    }
  }
  ByTicks.Builds = ProfileBuilds;
  ByTicks.Formed = true;
  ByTicks.Jerk = Jerk;
  ByTicks.MaxAccel = MaxAccel;
  ByTicks.RampSteps = RampSteps;
}
