#include "kinematics/scenario.h"

#include <cmath>
#include <initializer_list>
#include <utility>

TScenario Scenario;

bool IsDefaultScenario(const TScenario& s) {
  const TScenario d;
  return s.SpacingPx == d.SpacingPx && s.Vehicles == d.Vehicles && s.SlowMps == d.SlowMps && s.CloseM == d.CloseM &&
         s.ReopenM == d.ReopenM;
}

int32_t GapRowOf(int32_t seats, long double metres) {
  return static_cast<int32_t>(std::llrint(static_cast<long double>(seats) * metres / 0.5L));
}

namespace {
TDraftingTable DraftingTableOf(std::initializer_list<std::pair<long double, long double>> points) {
  TDraftingTable t;
  for (const auto& [gap, share] : points) {
    t.Gap[t.Count] = gap;
    t.Share[t.Count++] = share;
  }
  return t;
}
}  // namespace

// The guide gives the measurements these are read from (vehicles about 3.7 m long).
TDraftingTable TScenario::DefaultDraftingAhead() {
  return DraftingTableOf({{0.5L, 0.45L}, {1.85L, 0.38L}, {3.7L, 0.3L}, {7.4L, 0.15L}, {18.5L, 0.05L}, {37.0L, 0.0L}});
}
TDraftingTable TScenario::DefaultDraftingBehind() {
  return DraftingTableOf({{0.5L, 0.25L}, {1.85L, 0.14L}, {3.7L, 0.05L}, {5.5L, 0.0L}});
}
