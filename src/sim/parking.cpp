#include "sim/parking.h"

#include <cmath>

namespace {

// A whole number of pixels, small enough that adding whole steps to it stays exact.
bool IsWhole(long double pos) {
  return pos > -4611686018427387904.0L && pos < 4611686018427387904.0L &&
         static_cast<long double>(static_cast<int64_t>(pos)) == pos;
}

void SettleVehicle(TVehicle& v, long double step, int32_t owed) {
  if (owed <= 0) return;
  // Whole steps on a whole position: every sum on the way is a whole number below 2^63,
  // exact in 64 bits of mantissa, so one addition gives the same bits as all of them.
  if (step == 1.0L && IsWhole(v.Pos)) {
    v.Pos = v.Pos + static_cast<long double>(owed);
    return;
  }
  long double pos = v.Pos;
  for (int32_t n = 0; n < owed; ++n) pos = pos + step;
  v.Pos = pos;
}

}  // namespace

void Settle(TParking& parking, TVehicle* lane) {
  // A fleet laid out again has replaced the records the parking describes: they owe nothing,
  // and nothing of them is parked.
  if (parking.Layout != FleetLayouts) parking.First = VehicleCount + 1;
  for (int32_t i = parking.First; i <= VehicleCount; ++i) SettleVehicle(lane[i], parking.Step[i], parking.Owed);
  parking.Owed = 0;
}

void Unpark(TParking& parking, TVehicle* lane) {
  Settle(parking, lane);
  parking.First = VehicleCount + 1;
}

int32_t BeginPass(TParking& parking, TVehicle* lane, bool rulesUnchanged) {
  if (parking.Layout != FleetLayouts || !rulesUnchanged || parking.LastTick == INT32_MIN ||
      Tick != parking.LastTick + 1) {
    Unpark(parking, lane);
    return parking.First;
  }
  while (parking.First <= VehicleCount && parking.Until[parking.First] < Tick) {
    SettleVehicle(lane[parking.First], parking.Step[parking.First], parking.Owed);
    ++parking.First;
  }
  return parking.First;
}

int32_t StepsBelowEntry(long double pos, long double step) {
  // Within these sizes the sum of up to 2^24 steps is off its exact value by less than 2^-7
  // pixel, so one pixel and one step to spare keep a parked vehicle below 0.
  if (!(pos > -4294967296.0L && pos <= -2.0L) || !(step >= 0.0625L && step <= 64.0L)) return 0;
  const long double steps = std::floor((-1.0L - pos) / step) - 1.0L;
  if (!(steps >= 1.0L)) return 0;
  return steps > 16777216.0L ? 16777216 : static_cast<int32_t>(steps);
}
