#include "analysis/energy.h"

#include "analysis/measures.h"
#include "analysis/recorder.h"
#include "sim/lanes.h"
#include "sim/units.h"

namespace {
bool SameTable(const TDraftingTable& a, const TDraftingTable& b) {
  if (a.Count != b.Count) return false;
  for (int32_t i = 0; i < a.Count; ++i)
    if (a.Gap[i] != b.Gap[i] || a.Share[i] != b.Share[i]) return false;
  return true;
}
}  // namespace

bool IsDefaultEnergy(const TScenario& s) { return SameEnergy(s, TScenario()); }

bool SameEnergy(const TScenario& s, const TScenario& d) {
  return s.MassKg == d.MassKg && s.DragAreaM2 == d.DragAreaM2 && s.RollingCoeff == d.RollingCoeff &&
         s.AirDensity == d.AirDensity && s.DriveEff == d.DriveEff && s.RegenEff == d.RegenEff &&
         s.Drafting == d.Drafting && SameTable(s.DraftingAhead, d.DraftingAhead) &&
         SameTable(s.DraftingBehind, d.DraftingBehind);
}

double DraftingShare(const TDraftingTable& table, double gap) { return TDraftingPoints(table).At(gap); }

TEnergyModel::TEnergyModel(const TScenario& s)
    : Mass(static_cast<double>(s.MassKg)), DragArea(static_cast<double>(s.DragAreaM2)),
      Rolling(static_cast<double>(s.RollingCoeff)), AirDensity(static_cast<double>(s.AirDensity)),
      DriveEff(static_cast<double>(s.DriveEff)), RegenEff(static_cast<double>(s.RegenEff)),
      Drafting(s.Drafting != 0), Ahead(s.DraftingAhead), Behind(s.DraftingBehind),
      DrawnPerWatt(static_cast<double>(SecondsPerTick) / DriveEff),
      ReturnedPerWatt(static_cast<double>(SecondsPerTick) * RegenEff) {}

TDraftingPoints::TDraftingPoints(const TDraftingTable& table)
    : Count(table.Count < 0 ? 0 : table.Count < MaxDraftingPoints ? table.Count : MaxDraftingPoints) {
  for (int32_t i = 0; i < Count; ++i) {
    Gap[i] = static_cast<double>(table.Gap[i]);
    Share[i] = static_cast<double>(table.Share[i]);
    if (i > 0) Slope[i] = (Share[i] - Share[i - 1]) / (Gap[i] - Gap[i - 1]);
  }
}

TEnergySummary EnergySummaryOf(const TEnergyTally& tally) {
  TEnergySummary s;
  if (!(tally.Metres > 0.0)) return s;
  // J per m is kJ per km; / 3.6 makes it Wh per km.
  const double km = tally.Metres / 1000.0;
  s.WhPerKm = tally.Energy / 3600.0 / km;
  s.AloneWhPerKm = tally.EnergyAlone / 3600.0 / km;
  if (tally.EnergyAlone != 0.0) s.SavedShare = 1.0 - tally.Energy / tally.EnergyAlone;
  for (int32_t i = 0; i < EnergyStates; ++i) s.ByState[i] = tally.ByState[i] / 3600.0 / km;
  return s;
}

// The recorder's part: after the sweep of a lane's tick, every vehicle it went over has its
// position now, but one the sweep passed over while it cruised steadily (which the passes may
// have skipped): that one has moved its rule's cruising step a tick since the tick before the
// sweep first passed over it, the sums exact there (recorder.h), so its position is the one then
// plus the step times the ticks since, in one exact addition. Its move and change of move are
// those of a steady cruise; any other vehicle's are the sweep's own (TMotion, as the trace has
// them). The gaps are those of the trace.
namespace {
// SpeedOf and AccelOf as factors in double: a move of pixels in a tick is m/s, a change of move
// from a tick to the next m/s^2.
const double SpeedPerMove = static_cast<double>(MetresPerPixel / SecondsPerTick);
const double AccelPerChange = static_cast<double>(MetresPerPixel / SecondsPerTick / SecondsPerTick);
}  // namespace

void TRunRecorder::TallyEnergy(int32_t laneIndex, int32_t tick) {
  const TVehicle* lane = Lanes[laneIndex].Vehicles;
  TLaneTally& tally = Tally_[laneIndex];
  const int32_t first = tally.SweptFirst, near = tally.SweptNear;
  // The sweep passed over vehicle v in this tick when it was to before the sweep (its window as
  // the tick before left it) and still is (the sweep ends it for a vehicle whose train the pass
  // moved on).
  const int32_t* steady = tally.SteadyUntil;
  int32_t* before = tally.EnergySteady;
  const auto passedOver = [&](int32_t v) { return before[v] >= tick && steady[v] >= tick; };
  const long double* base = tally.SteadyPos;
  const int32_t* baseTick = tally.SteadyPosTick;
  const long double cruising = Lanes[laneIndex].Moves->Cruising;  // sim/lanes.h
  const double cruisingMove = static_cast<double>(cruising);
  const auto posOf = [&](int32_t v) {
    return passedOver(v) ? base[v] + cruising * static_cast<long double>(tick - baseTick[v]) : lane[v].Pos;
  };
  TEnergyCache* cache = tally.EnergyCache;
  double* soFar = tally.EnergySoFar;
  // The sums in locals, which stay in registers, and back into the tally at the end.
  TEnergyTally sums = tally.Energy;
  for (int32_t v = first; v <= near; ++v) {
    TEnergyCache& c = cache[v];
    // Passed over with the vehicle behind it, both cruising steadily: it moved the step, as
    // did its neighbours, so its move, acceleration and gaps are those of the tick before, to
    // the bit, and so are its figures.
    if (passedOver(v) && v < near && passedOver(v + 1) && c.Tick == tick - 1) {
      c.Tick = tick;
      sums.Add(c.Figures, c.Speed, TState::Cruising, soFar[v]);
      continue;
    }
    const long double pos = posOf(v);
    if (!OnTrack(pos)) continue;
    double move = cruisingMove, change = 0.0;
    int32_t known = 2;
    if (!passedOver(v)) {
      const TMotion& m = tally.Motion[v];
      move = m.Move;
      change = m.Change;
      known = m.Tick == tick ? m.Known : 0;
    }
    if (known < 2) change = 0.0;  // the first tick: no acceleration
    const long double behindPos = v < near ? posOf(v + 1) : 0.0L;
    const bool hasAhead = v >= 2, hasBehind = v < near && OnTrack(behindPos);
    const double ahead = hasAhead ? static_cast<double>((posOf(v - 1) - pos) * MetresPerPixel) : 0.0;
    const double behind = hasBehind ? static_cast<double>((pos - behindPos) * MetresPerPixel) : 0.0;
    // A vehicle keeps the same inputs from tick to tick for long stretches (a train cruising):
    // its figures are then those of the tick before, the same doubles.
    if (!(c.Tick == tick - 1 && c.Move == move && c.Change == change && c.HasAhead == hasAhead &&
          c.HasBehind == hasBehind && c.Ahead == ahead && c.Behind == behind)) {
      c.Speed = move * SpeedPerMove;
      const double accel = change * AccelPerChange;
      c.Figures = TickEnergyOf(Model_, c.Speed, accel, Model_.Share(hasAhead, ahead, hasBehind, behind));
      c.Move = move, c.Change = change, c.Ahead = ahead, c.Behind = behind;
      c.HasAhead = hasAhead, c.HasBehind = hasBehind;
    }
    c.Tick = tick;
    sums.Add(c.Figures, c.Speed, StateOf(lane[v]), soFar[v]);
  }
  tally.Energy = sums;
  // A vehicle the sweep may pass over from the next tick on has its position kept as it is now.
  for (int32_t v = first; v <= near; ++v) {
    if (steady[v] > tick && !passedOver(v)) {
      tally.SteadyPos[v] = lane[v].Pos;
      tally.SteadyPosTick[v] = tick;
    }
    before[v] = steady[v];
  }
}
