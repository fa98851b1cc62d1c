#pragma once
// The parameters of a scenario: the queue's spacing, the vehicles per lane, lane 2's slow-down
// speed and the distances the rules close up and re-open by. One plain value that the table
// builders and the fleet set-up read; its defaults are the program's own constants, bit for bit.
// The window never changes it; the companion sets it before a run.
#include <cstdint>

// A drafting table of the energy measure: the share of a vehicle's air drag saved at a gap (m)
// to its neighbour, points with rising gaps. No table or pass reads it.
constexpr int32_t MaxDraftingPoints = 16;
struct TDraftingTable {
  int32_t Count = 0;
  long double Gap[MaxDraftingPoints] = {};
  long double Share[MaxDraftingPoints] = {};
};

struct TScenario {
  int32_t SpacingPx = 18;      // pixels between queued vehicles: one arrives every SpacingPx ticks
  int32_t Vehicles = 1000;     // vehicles per lane, at most VehicleCount
  long double SlowMps = 3.5L;  // the speed lane 2 slows to, m/s
  long double CloseM = 4.5L;   // lane 1: metres each seat closes up by, and re-opens by when splitting
  long double ReopenM = 4.5L;  // lane 2: metres each seat re-opens by when splitting
  // What the companion's energy measure reads (analysis/energy.h): nothing that moves a
  // vehicle. Defaults for a light automated guideway vehicle; the guide gives their sources.
  long double MassKg = 1000.0L;        // vehicle with its load, kg
  long double DragAreaM2 = 0.8L;       // drag coefficient x frontal area, m^2
  long double RollingCoeff = 0.01L;    // rolling resistance coefficient
  long double AirDensity = 1.225L;     // kg/m^3
  long double DriveEff = 0.85L;        // share of the supply's energy that reaches the wheels
  long double RegenEff = 0.6L;         // share of the braking energy returned to the supply
  int32_t Drafting = 1;                // 1: the drafting tables apply; 0: no vehicle drafts
  TDraftingTable DraftingAhead = DefaultDraftingAhead();    // by the gap to the vehicle ahead
  TDraftingTable DraftingBehind = DefaultDraftingBehind();  // by the gap to the vehicle behind

  static TDraftingTable DefaultDraftingAhead();
  static TDraftingTable DefaultDraftingBehind();
};

extern TScenario Scenario;

// Whether every parameter that moves vehicles holds its default, bit for bit (the energy
// measure's are told by IsDefaultEnergy in analysis/energy.h).
bool IsDefaultScenario(const TScenario& s);

// The gap-table row of a gap of `seats` seats at `metres` a seat: Round(seats x metres / 0.5).
int32_t GapRowOf(int32_t seats, long double metres);
