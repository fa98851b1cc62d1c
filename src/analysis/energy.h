#pragma once
// The energy measure: what each vehicle draws from the supply to move as it moves, with the
// air drag it is spared by running close behind or ahead of another vehicle. It measures; it
// moves nothing. Per vehicle and tick at whose end the vehicle is on the track:
//   F = m a + m g c_r + 1/2 rho CdA (1 - r) v^2,   g = 9.81 m/s^2
//   r = r_ahead(gap ahead) + r_behind(gap behind), each read from its drafting table
//   P = F v;   E = P dt / eta_drive where P >= 0, P dt eta_regen where P < 0;   dt = 0.0556 s
// with v, a and the gaps as the trace gives them; a lane's energy per vehicle-km is the sum
// of E over its vehicles and ticks over the sum of v dt. The arithmetic is in double.
#include <cstdint>
#include <optional>

#include "kinematics/scenario.h"
#include "sim/state.h"

constexpr double StandardGravity = 9.81;  // m/s^2
constexpr int32_t EnergyStates = 5;       // forming, accelerating, cruising, braking, splitting

// Whether two scenarios' energy measure parameters are the same, bit for bit; whether they
// are the defaults.
bool SameEnergy(const TScenario& a, const TScenario& b);
bool IsDefaultEnergy(const TScenario& s);

// A drafting table's share at `gap` metres: linear between its points, the first point's share
// below the first gap, 0 beyond the last point or in a table without points.
double DraftingShare(const TDraftingTable& table, double gap);

// A drafting table in double, with the slope of each segment.
struct TDraftingPoints {
  int32_t Count = 0;
  double Gap[MaxDraftingPoints] = {}, Share[MaxDraftingPoints] = {}, Slope[MaxDraftingPoints] = {};
  explicit TDraftingPoints(const TDraftingTable& table);
  // DraftingShare of the table.
  double At(double gap) const {
    if (Count <= 0) return 0.0;
    if (gap < Gap[0]) return Share[0];
    for (int32_t i = 1; i < Count; ++i)
      if (gap <= Gap[i]) return Share[i - 1] + Slope[i] * (gap - Gap[i - 1]);
    return gap == Gap[Count - 1] ? Share[Count - 1] : 0.0;
  }
};

// The model's constants, from a scenario, in double.
struct TEnergyModel {
  double Mass = 0, DragArea = 0, Rolling = 0, AirDensity = 0, DriveEff = 1, RegenEff = 0;
  bool Drafting = true;
  TDraftingPoints Ahead, Behind;
  explicit TEnergyModel(const TScenario& s);
  // The drag share r of a vehicle with these gaps (metres; none where there is no such gap).
  double Share(bool hasAhead, double ahead, bool hasBehind, double behind) const {
    if (!Drafting) return 0.0;
    return (hasAhead ? Ahead.At(ahead) : 0.0) + (hasBehind ? Behind.At(behind) : 0.0);
  }
  // Tractive force (N) at speed v (m/s), acceleration a (m/s^2) and drag share r.
  double Force(double v, double a, double r) const {
    return Mass * a + Mass * StandardGravity * Rolling + 0.5 * AirDensity * DragArea * (1.0 - r) * v * v;
  }
  // The energy of a tick at power p (W), J: drawn where p >= 0 (p x dt / eta_drive, its factor
  // taken once), returned where p < 0.
  double TickEnergy(double p) const { return p >= 0.0 ? p * DrawnPerWatt : p * ReturnedPerWatt; }
  double DrawnPerWatt = 0, ReturnedPerWatt = 0;  // dt / eta_drive, dt x eta_regen
};

// One vehicle-tick of the model: its power (W, with the drafting) and energy (J) with and
// without the drafting.
struct TTickEnergy {
  double Power, Energy, Alone;
};
inline TTickEnergy TickEnergyOf(const TEnergyModel& model, double v, double a, double r) {
  const double p = model.Force(v, a, r) * v;
  const double e = model.TickEnergy(p);
  return {p, e, r == 0.0 ? e : model.TickEnergy(model.Force(v, a, 0.0) * v)};
}

// A lane's sums: energy with and without drafting, J, the distance, m, and the energy by the
// vehicles' state after the tick's passes.
struct TEnergyTally {
  double Energy = 0, EnergyAlone = 0, Metres = 0;
  double ByState[EnergyStates] = {};
  // One vehicle-tick at speed v; adds its energy to `vehicleSoFar` (J) too.
  void Add(const TTickEnergy& e, double v, TState state, double& vehicleSoFar) {
    Energy += e.Energy;
    EnergyAlone += e.Alone;
    Metres += v * 0.0556;
    ByState[static_cast<int32_t>(state)] += e.Energy;
    vehicleSoFar += e.Energy;
  }
};

// What a lane's summary reports of its energy, Wh per vehicle-km; none where no vehicle was on
// the track. Plain data.
struct TEnergySummary {
  std::optional<double> WhPerKm, AloneWhPerKm, SavedShare;
  std::optional<double> ByState[EnergyStates];
};
TEnergySummary EnergySummaryOf(const TEnergyTally& tally);
