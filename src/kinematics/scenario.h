#pragma once
// The parameters of a scenario: the queue's spacing, the vehicles per lane, lane 2's slow-down
// speed and the distances the rules close up and re-open by. One plain value that the table
// builders and the fleet set-up read; its defaults are the program's own constants, bit for bit.
// The window never changes it; the companion sets it before a run.
#include <cstdint>

struct TScenario {
  int32_t SpacingPx = 18;      // pixels between queued vehicles: one arrives every SpacingPx ticks
  int32_t Vehicles = 1000;     // vehicles per lane, at most VehicleCount
  long double SlowMps = 3.5L;  // the speed lane 2 slows to, m/s
  long double CloseM = 4.5L;   // lane 1: metres each seat closes up by, and re-opens by when splitting
  long double ReopenM = 4.5L;  // lane 2: metres each seat re-opens by when splitting
};

extern TScenario Scenario;

// Whether every parameter holds its default, bit for bit.
bool IsDefaultScenario(const TScenario& s);

// The gap-table row of a gap of `seats` seats at `metres` a seat: Round(seats x metres / 0.5).
int32_t GapRowOf(int32_t seats, long double metres);
