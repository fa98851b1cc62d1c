#include "kinematics/scenario.h"

#include <cmath>

TScenario Scenario;

bool IsDefaultScenario(const TScenario& s) {
  const TScenario d;
  return s.SpacingPx == d.SpacingPx && s.Vehicles == d.Vehicles && s.SlowMps == d.SlowMps && s.CloseM == d.CloseM &&
         s.ReopenM == d.ReopenM;
}

int32_t GapRowOf(int32_t seats, long double metres) {
  return static_cast<int32_t>(std::llrint(static_cast<long double>(seats) * metres / 0.5L));
}
