#include "sim/deferral.h"

#include <cmath>
#include <cstring>

#include "sim/lanes.h"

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

// Back to 80 bits: m units of the last bit of a value of biased exponent unitExponent, m with at
// most 64 significant bits, with the sign bit given. False where that is out of range.
bool FromUnits(TWide m, int32_t unitExponent, uint16_t sign, long double& result) {
  const int32_t length = BitLength(m);
  const int32_t exponent = unitExponent + length - 64;
  if (length == 0 || exponent <= 0 || exponent >= 0x7FFF) return false;
  const uint64_t significand =
      length >= 64 ? static_cast<uint64_t>(m >> (length - 64)) : static_cast<uint64_t>(m) << (64 - length);
  result = ValueOf(TExtended{significand, static_cast<uint16_t>(sign | exponent)});
  return true;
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
  return FromUnits(m, qe, 0x8000, result);
}

// sum rounded to a multiple of 2^drop, to the nearest, ties to the even multiple.
TWide RoundedTo(TWide sum, int32_t drop) {
  const TWide unit = static_cast<TWide>(1) << drop;
  const TWide low = sum & (unit - 1), half = unit >> 1, base = sum - low;
  if (low < half) return base;
  if (low > half) return base + unit;
  return ((base >> drop) & 1) == 0 ? base : base + unit;
}

// The same as StepsInUnits for a positive pos and a positive step, the sums growing: in whole
// units of the smaller of the two last bits. While the sums stay within one binade and the
// position is a multiple of the binade's last bit (an even one where the step's lost bits are
// exactly half of it), each sum rounds the step by the same amount, so the binade's run of steps
// is one addition; the first step into a binade is made on its own.
bool StepsUpInUnits(long double pos, long double step, int32_t count, long double& result) {
  const TExtended p = BitsOf(pos), q = BitsOf(step);
  if ((p.SignExponent & 0x8000) != 0 || (q.SignExponent & 0x8000) != 0) return false;
  const int32_t pe = p.SignExponent, qe = q.SignExponent;
  if (pe == 0 || pe == 0x7FFF || qe == 0 || qe == 0x7FFF) return false;
  if ((p.Significand >> 63) == 0 || (q.Significand >> 63) == 0) return false;
  const int32_t unitExponent = pe < qe ? pe : qe;
  if (pe - unitExponent > 60 || qe - unitExponent > 60) return false;
  TWide m = static_cast<TWide>(p.Significand) << (pe - unitExponent);
  const TWide s = static_cast<TWide>(q.Significand) << (qe - unitExponent);
  // Every sum on the way stays below 2^126: count steps of s added to m.
  if (BitLength(m) > 124 || BitLength(s) + 32 > 124) return false;
  int64_t left = count;
  while (left > 0) {
    const TWide sum = m + s;  // exact
    const int32_t length = BitLength(sum);
    if (length <= 64) {
      // Sums of at most 64 bits are exact: all those that stay so, in one.
      const TWide room = ((static_cast<TWide>(1) << 64) - 1) - sum;
      const TWide taken = StepsWithin(room, s, left);
      m += taken * s;
      left -= static_cast<int64_t>(taken);
      continue;
    }
    const int32_t drop = length - 64;
    const TWide unit = static_cast<TWide>(1) << drop;
    const TWide below = s & (unit - 1), half = unit >> 1;
    if ((m & (unit - 1)) != 0 || (below == half && ((m >> drop) & 1) != 0)) {
      m = RoundedTo(sum, drop);
      --left;
      continue;
    }
    // The rounded step: down, up, or at a tie to the even neighbour, which keeps m an even
    // multiple of the unit, so the same for every step of the binade.
    const TWide increase = below < half                              ? s - below
                           : below > half                            ? s - below + unit
                           : (((m + s - below) >> drop) & 1) == 0 ? s - below
                                                                     : s - below + unit;
    // Steps whose exact sum stays below 2^length, this one included.
    const TWide room = ((static_cast<TWide>(1) << length) - 1) - sum;
    const TWide taken = StepsWithin(room, increase, left);
    m += taken * increase;
    left -= static_cast<int64_t>(taken);
  }
  return FromUnits(m, unitExponent, 0, result);
}

// pos after count steps in one addition, where that is every addition's result: the step a
// multiple of the position's last bit, count times the step exact, and the sum within the
// position's binade. Every sum on the way then lies between the two, a multiple of that last
// bit within the binade, which the 64 bits hold exactly. (A sum that leaves the binade is a
// multiple of the last bit too: in the binade below it is exact, above it rounds to the power of
// two at least; either way its exponent tells.) False where that does not hold.
bool InOneBinade(long double pos, long double step, int32_t count, long double& result) {
  const TExtended p = BitsOf(pos), q = BitsOf(step);
  const int32_t pe = p.SignExponent & 0x7FFF, qe = q.SignExponent & 0x7FFF;
  if (pe == 0 || pe == 0x7FFF || qe == 0 || qe == 0x7FFF || (p.Significand >> 63) == 0 || (q.Significand >> 63) == 0)
    return false;
  const int32_t low = __builtin_ctzll(q.Significand);  // the step's lowest bit, 2^(qe + low) in the exponent's terms
  if (qe + low < pe || low < 32 - __builtin_clz(static_cast<uint32_t>(count))) return false;
  const long double sum = pos + static_cast<long double>(count) * step;
  if (BitsOf(sum).SignExponent != p.SignExponent) return false;
  result = sum;
  return true;
}

// Below this many steps, adding them one by one costs less than working them out (or than
// telling whether the position is whole).
constexpr int32_t StepsWorthWorkingOut = 128;

// A deferral's records as a new lay-out leaves them: nothing deferred, nothing owed.
void Reset(TDeferral& deferral) {
  for (int32_t& since : deferral.Since) since = NotDeferred;
  deferral.Queue = FleetSize + 1;
  deferral.Front = 0;
  deferral.Cruisers = false;
  deferral.Layout = FleetLayouts;
}

// Settles vehicle i to the lane's last pass, deferred still, or (release) no longer.
inline void SettleOne(TDeferral& deferral, TVehicle* lane, int32_t i, bool release) {
  const int32_t since = deferral.Since[i];
  if (since == NotDeferred) return;
  if (since < deferral.LastTick) lane[i].Pos = SettledTo(deferral, lane[i], i, deferral.LastTick);
  deferral.Since[i] = release ? NotDeferred : deferral.LastTick;
}

// Settles the cruisers, and ends their deferral.
void EndCruisers(TDeferral& deferral, TVehicle* lane) {
  const int32_t to = deferral.Queue <= FleetSize ? deferral.Queue - 1 : FleetSize;
  for (int32_t i = deferral.Front + 1; i <= to; ++i) SettleOne(deferral, lane, i, true);
  deferral.Cruisers = false;
}

}  // namespace

long double AfterSteps(long double pos, long double step, int32_t count) {
  // A cruiser's or a front's steps (few bits) within one binade, the common case on the track.
  if (count >= 2) {
    long double sum;
    if (InOneBinade(pos, step, count, sum)) return sum;
  }
  if (count >= StepsWorthWorkingOut) {
    // Whole steps on a whole position: every sum on the way is a whole number below 2^63,
    // exact in 64 bits of mantissa, so one addition gives the same bits as all of them.
    if (step == 1.0L && IsWhole(pos)) return pos + static_cast<long double>(count);
    long double worked;
    if (StepsInUnits(pos, step, count, worked) || StepsUpInUnits(pos, step, count, worked)) return worked;
    // Rounding to the nearest is symmetric: negative steps are the mirror of positive ones
    // (no sum on the way reaches 0, where the mirror would change the sign of a zero).
    if (StepsInUnits(-pos, -step, count, worked) || StepsUpInUnits(-pos, -step, count, worked)) return -worked;
  }
  for (int32_t n = 0; n < count; ++n) pos = pos + step;
  return pos;
}

long double SettledTo(const TDeferral& deferral, const TVehicle& v, int32_t i, int32_t to) {
  const int32_t since = deferral.Since[i];
  if (since == NotDeferred || to <= since) return v.Pos;
  const int64_t owed = static_cast<int64_t>(to) - since;
  return AfterSteps(v.Pos, deferral.Step[i], owed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(owed));
}

void Settle(TDeferral& deferral, TVehicle* lane) {
  // A fleet laid out again has replaced the records the deferral describes: they owe nothing.
  if (deferral.Layout != FleetLayouts) {
    Reset(deferral);
    return;
  }
  // The front, the cruisers between (where there may be some) and the queue.
  for (int32_t i = 1; i <= FleetSize; ++i) {
    if (i > deferral.Front && i < deferral.Queue && !deferral.Cruisers) {
      i = deferral.Queue - 1;
      continue;
    }
    SettleOne(deferral, lane, i, false);
  }
}

void EndDeferral(TDeferral& deferral, TVehicle* lane) {
  Settle(deferral, lane);
  for (int32_t i = 1; i <= FleetSize; ++i) deferral.Since[i] = NotDeferred;
  deferral.Queue = FleetSize + 1;
  deferral.Front = 0;
  deferral.Cruisers = false;
}

void EndFront(TDeferral& deferral, TVehicle* lane) {
  const int32_t front = deferral.Front <= FleetSize ? deferral.Front : FleetSize;
  for (int32_t i = 1; i <= front; ++i) SettleOne(deferral, lane, i, true);
  deferral.Front = 0;
}

int32_t BeginPass(TDeferral& deferral, TVehicle* lane, bool queueHolds, bool frontHolds, bool cruisersHold) {
  if (deferral.Layout != FleetLayouts) {
    Reset(deferral);
  } else if (!queueHolds || deferral.LastTick == INT32_MIN ||
             static_cast<int64_t>(Tick) != static_cast<int64_t>(deferral.LastTick) + 1) {
    EndDeferral(deferral, lane);
  } else {
    if (deferral.Front > 0 && !frontHolds) EndFront(deferral, lane);
    if (deferral.Cruisers && !cruisersHold) EndCruisers(deferral, lane);
    while (deferral.Queue <= FleetSize && deferral.Until[deferral.Queue] < Tick) {
      Rejoin(deferral, lane[deferral.Queue], deferral.Queue);
      ++deferral.Queue;
    }
  }
  if (deferral.Queue > FleetSize) deferral.Queue = FleetSize + 1;
  deferral.Cruisers = cruisersHold;
  return deferral.Front + 1;
}

void SettleChanged(TDeferral& deferral, TVehicle* lane, const TPassReport& report, TMoveLog* log) {
  if (!deferral.Cruisers) return;
  for (int32_t c = 0; c < report.ChangeCount; ++c) {
    const int32_t first = report.Changes[c].First - 1;
    const int32_t from = first > deferral.Front + 1 ? first : deferral.Front + 1;
    const int32_t last = report.Changes[c].Last + 1;
    const int32_t to = last < deferral.Queue - 1 ? last : deferral.Queue - 1;
    for (int32_t i = from; i <= to; ++i) {
      if (deferral.Since[i] == NotDeferred) continue;
      TVehicle& v = lane[i];
      const long double step = deferral.Step[i];
      Rejoin(deferral, v, i);
      AdvanceVehicle<true>(v, step, log, i);
    }
  }
}

int32_t StepsBelowEntry(long double pos, long double step) {
  // Within these sizes the sum of up to 2^24 steps is off its exact value by less than 2^-7
  // pixel, so one pixel and one step to spare keep a deferred vehicle below 0.
  if (!(pos > -4294967296.0L && pos <= -2.0L) || !(step >= 0.0625L && step <= 64.0L)) return 0;
  const long double steps = std::floor((-1.0L - pos) / step) - 1.0L;
  if (!(steps >= 1.0L)) return 0;
  return steps > 16777216.0L ? 16777216 : static_cast<int32_t>(steps);
}

void SettleRange(const TLane& lane, int32_t first, int32_t last) {
  TDeferral& deferral = *lane.Deferral;
  if (deferral.Layout != FleetLayouts) return;
  if (deferral.Front < first && !deferral.Cruisers && last < deferral.Queue) return;
  if (first < 1) first = 1;
  if (last > FleetSize) last = FleetSize;
  for (int32_t i = first; i <= last; ++i) SettleOne(deferral, lane.Vehicles, i, false);
}
