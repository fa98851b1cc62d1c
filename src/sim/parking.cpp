#include "sim/parking.h"

#include <cmath>
#include <cstring>

namespace {

// A whole number of pixels, small enough that adding whole steps to it stays exact.
bool IsWhole(long double pos) {
  return pos > -4611686018427387904.0L && pos < 4611686018427387904.0L &&
         static_cast<long double>(static_cast<int64_t>(pos)) == pos;
}

// An x87 extended value: a 64-bit significand with its leading bit, then the sign and the
// 15-bit biased exponent; the value is Significand x 2^(Exponent - 16383 - 63).
struct TExtended {
  uint64_t Significand;
  uint16_t SignExponent;
};

TExtended BitsOf(long double x) {
  TExtended e;
  std::memcpy(&e.Significand, &x, 8);
  std::memcpy(&e.SignExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return e;
}

long double ValueOf(TExtended e) {
  long double x = 0.0L;
  std::memcpy(&x, &e.Significand, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &e.SignExponent, 2);
  return x;
}

using TWide = unsigned __int128;

int32_t BitLength(TWide v) {
  const uint64_t high = static_cast<uint64_t>(v >> 64), low = static_cast<uint64_t>(v);
  return high != 0 ? 128 - __builtin_clzll(high) : low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// A rough double of v, from its two halves (no library call).
double Approximately(TWide v) {
  return static_cast<double>(static_cast<uint64_t>(v >> 64)) * 18446744073709551616.0 +
         static_cast<double>(static_cast<uint64_t>(v));
}

// min(floor(room / decrease) + 1, left), left >= 1, without a 128-bit division (a library
// call that cost more than the rest of settling): where the quotient is below left it is
// below 2^31, so an estimate in doubles, off by far less than one, put right by whole
// multiples, gives it.
TWide StepsWithin(TWide room, TWide decrease, int64_t left) {
  if (room >= static_cast<TWide>(left - 1) * decrease) return static_cast<TWide>(left);
  const double estimate = Approximately(room) / Approximately(decrease);
  TWide q = estimate <= 0.0 ? 0 : static_cast<TWide>(static_cast<uint64_t>(estimate));
  while (q > 0 && q * decrease > room) --q;
  while ((q + 1) * decrease <= room) ++q;
  return q + 1;
}

// pos + step, count times over, each sum rounded to the nearest extended value (ties to even),
// for a negative pos and a positive step that keep every sum below 0. Worked out in whole
// units of the step's last bit, in which every value on the way is a whole number: while the
// sums stay within one binade, each rounds the step the same way, so the binade's whole run of
// steps is one subtraction. False where that does not apply; the caller then adds one by one.
bool StepsInUnits(long double pos, long double step, int32_t count, long double& result) {
  const TExtended p = BitsOf(pos), q = BitsOf(step);
  const int32_t pe = p.SignExponent & 0x7FFF, qe = q.SignExponent;  // step: sign bit 0
  if ((p.SignExponent & 0x8000) == 0 || (q.SignExponent & 0x8000) != 0) return false;
  if (pe == 0 || pe == 0x7FFF || qe == 0 || qe == 0x7FFF) return false;
  if ((p.Significand >> 63) == 0 || (q.Significand >> 63) == 0) return false;
  const int32_t shift = pe - qe;
  if (shift < 0 || shift > 60) return false;
  TWide m = static_cast<TWide>(p.Significand) << shift;  // |pos| in units of the step's last bit
  const TWide unitsOfStep = q.Significand;
  int64_t left = count;
  while (left > 0) {
    if (m <= unitsOfStep) return false;  // the next sum would not be below 0
    const TWide sum = m - unitsOfStep;   // |pos + step|, exact
    const int32_t length = BitLength(sum);
    if (length <= 64) {
      // Sums of at most 64 bits are exact, and so is every smaller one after them.
      if (m <= static_cast<TWide>(left) * unitsOfStep) return false;
      m -= static_cast<TWide>(left) * unitsOfStep;
      break;
    }
    // Sums in [2^(length-1), 2^length) keep 64 bits: they are rounded to multiples of 2^drop,
    // as m already is. The step loses its bits below 2^drop: it rounds down when they are
    // under half of it and up when over; exactly half is a tie, settled by the even neighbour.
    const int32_t drop = length - 64;
    const TWide unit = static_cast<TWide>(1) << drop;
    const TWide below = unitsOfStep & (unit - 1);
    const TWide half = unit >> 1;
    const TWide upper = m - (unitsOfStep - below);  // the neighbour of the sum above it
    if (below == half) {
      m = ((upper >> drop) & 1) == 0 ? upper : upper - unit;
      --left;
      continue;
    }
    const TWide decrease = below < half ? unitsOfStep - below : unitsOfStep - below + unit;
    // Steps whose exact sum stays at or above 2^(length-1), this one included, as far as
    // `left` goes: floor(room / decrease) + 1.
    const TWide room = sum - (static_cast<TWide>(1) << (length - 1));
    const TWide taken = StepsWithin(room, decrease, left);
    m -= taken * decrease;
    left -= static_cast<int64_t>(taken);
  }
  // Back to 80 bits: m has at most 64 significant bits.
  const int32_t length = BitLength(m);
  const int32_t exponent = qe + length - 64;
  if (exponent <= 0 || exponent >= 0x7FFF) return false;
  const uint64_t significand =
      length >= 64 ? static_cast<uint64_t>(m >> (length - 64)) : static_cast<uint64_t>(m) << (64 - length);
  result = ValueOf(TExtended{significand, static_cast<uint16_t>(0x8000 | exponent)});
  return true;
}

// Below this many steps, adding them one by one costs less than working them out (or than
// telling whether the position is whole).
constexpr int32_t StepsWorthWorkingOut = 128;

}  // namespace

long double AfterSteps(long double pos, long double step, int32_t count) {
  if (count >= StepsWorthWorkingOut) {
    // Whole steps on a whole position: every sum on the way is a whole number below 2^63,
    // exact in 64 bits of mantissa, so one addition gives the same bits as all of them.
    if (step == 1.0L && IsWhole(pos)) return pos + static_cast<long double>(count);
    long double worked;
    if (StepsInUnits(pos, step, count, worked)) return worked;
  }
  for (int32_t n = 0; n < count; ++n) pos = pos + step;
  return pos;
}

long double AfterWholeSteps(long double pos, int32_t count) {
  // Within a binade [2^(e-1), 2^e), e <= 62, the position is a whole multiple of its last
  // bit, 2^(e-64) <= 1/4, and so is 1: every sum below 2^e is exact, so the sums up to the
  // last one below 2^e are one addition. The one that reaches 2^e or beyond rounds, and is
  // made as the passes make it.
  while (count > 0) {
    if (!(pos >= 1.0L && pos < 4611686018427387904.0L)) {
      for (; count > 0; --count) pos = pos + 1.0L;
      break;
    }
    int exponent = 0;
    std::frexp(pos, &exponent);                   // pos < 2^exponent
    const long double room = std::ldexp(1.0L, exponent) - pos;  // exact: pos >= 2^(exponent-1)
    // Sums pos + k stay below 2^exponent for k < room.
    const long double within = std::ceil(room) - 1.0L;
    const int32_t exact = within >= static_cast<long double>(count) ? count : static_cast<int32_t>(within);
    if (exact > 0) {
      pos = pos + static_cast<long double>(exact);
      count -= exact;
    }
    if (count > 0) {
      pos = pos + 1.0L;
      --count;
    }
  }
  return pos;
}

void Settle(TParking& parking, TVehicle* lane) {
  // A fleet laid out again has replaced the records the parking describes: they owe nothing,
  // and nothing of them is parked.
  if (parking.Layout != FleetLayouts) parking.First = FleetSize + 1;
  for (int32_t i = parking.First; i <= FleetSize; ++i) lane[i].Pos = AfterSteps(lane[i].Pos, parking.Step[i], parking.Owed);
  parking.Owed = 0;
  SettleSkipped(parking, lane);
  if (parking.LeftLayout != FleetLayouts) parking.Left = 0;
  if (parking.Left > FleetSize) parking.Left = FleetSize;
  for (int32_t i = 1; i <= parking.Left; ++i) {
    const int64_t owed = static_cast<int64_t>(parking.LastTick) - parking.LeftSince[i];
    if (owed > 0) lane[i].Pos = AfterWholeSteps(lane[i].Pos, static_cast<int32_t>(owed));
    parking.LeftSince[i] = parking.LastTick;
  }
}

void SettleSkipped(TParking& parking, TVehicle* lane) {
  if (!parking.Skipping) return;
  const bool current = parking.SkipLayout == FleetLayouts;
  for (int32_t i = 1; i <= VehicleCount; ++i) {
    if (parking.Skipped[i] == 0) continue;
    if (current && i <= FleetSize) lane[i].Pos = lane[i].Pos + static_cast<long double>(parking.Skipped[i]) * 5.25L;
    parking.Skipped[i] = 0;
  }
  parking.Skipping = false;
}

void Rejoin(TParking& parking, TVehicle* lane) {
  Settle(parking, lane);
  parking.Left = 0;
}

void Unpark(TParking& parking, TVehicle* lane) {
  Settle(parking, lane);
  parking.First = FleetSize + 1;
  parking.Left = 0;
}

int32_t BeginPass(TParking& parking, TVehicle* lane, bool rulesUnchanged, bool leftHold, bool skipHold) {
  if (parking.Layout != FleetLayouts || !rulesUnchanged || parking.LastTick == INT32_MIN ||
      static_cast<int64_t>(Tick) != static_cast<int64_t>(parking.LastTick) + 1) {
    Unpark(parking, lane);
    return parking.First;
  }
  if (parking.Left > 0 && (!leftHold || parking.LeftLayout != FleetLayouts)) Rejoin(parking, lane);
  if (parking.Skipping && (!skipHold || parking.SkipLayout != FleetLayouts)) SettleSkipped(parking, lane);
  if (skipHold && !parking.Skipping) {
    parking.Skipping = true;
    parking.SkipLayout = FleetLayouts;
  }
  while (parking.First <= FleetSize && parking.Until[parking.First] < Tick) {
    TVehicle& v = lane[parking.First];
    v.Pos = AfterSteps(v.Pos, parking.Step[parking.First], parking.Owed);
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
