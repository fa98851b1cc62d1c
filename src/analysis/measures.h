#pragma once
// What the companion measures at fixed points and between neighbours, as plain functions
// over the lanes' state, so that each rule can be checked on a constructed case.
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/state.h"
#include "sim/units.h"

// A vehicle at `pos` pixels has reached `metres` once pos x 0.444 >= metres, compared in
// extended precision as the lanes compare positions with distances.
inline bool Reached(long double pos, int32_t metres) {
  return pos * MetresPerPixel >= static_cast<long double>(metres);
}

// The smallest position that has reached `metres`: Reached(pos, metres) exactly when pos >=
// it, since multiplying by 0.444 never reverses an order. Comparing with it spares the
// multiplication in loops over every vehicle.
long double PixelsToReach(int32_t metres);

// A vehicle crossing a detector: in the first tick after whose passes it has reached it.
struct TCrossing {
  int32_t Tick;
  int32_t Vehicle;
  int32_t Train;  // its train at the end of the run, 0 when its train has not started
};

// Flow over whole train cycles at one detector, in vehicles per hour: the crossings from
// the first crossing up to (not including) the first crossing of the last train that
// crossed, divided by the time between those two first crossings. None when fewer than
// two trains crossed. The vehicles of no train, whose train had not started when the run
// ended, are one unfinished train together (within the forming region they cross before
// it starts). `crossings` are in tick order.
std::optional<double> FlowOverTrainCycles(const std::vector<TCrossing>& crossings);

// The smallest (or, Largest, the largest) value seen, with where and when it first occurred.
template <bool Largest>
struct TExtreme {
  bool Have = false;
  long double Value = 0;
  int32_t Tick = 0, Vehicle = 0;
  long double PositionMetres = 0;
  bool Beats(long double value) const { return !Have || (Largest ? value > Value : value < Value); }
  void Offer(long double value, int32_t tick, int32_t vehicle, long double metres) {
    if (!Beats(value)) return;
    Have = true;
    Value = value;
    Tick = tick;
    Vehicle = vehicle;
    PositionMetres = metres;
  }
};
using TLeast = TExtreme<false>;
using TMost = TExtreme<true>;

// A vehicle's speed in a tick, m/s: its move in the tick (pixels) x 0.444 m / 0.0556 s, with
// the metres per pixel and seconds per tick of its positions and times. A move of one pixel a
// tick, the model's nominal 8 m/s, is 7.986 m/s; its nominal 42 m/s (5.25 px) is 41.924 m/s.
inline long double SpeedOf(long double moved) { return moved * MetresPerPixel / SecondsPerTick; }

// A vehicle's acceleration from the change of its move from one tick to the next (pixels a
// tick, per tick), and its jerk from the change of that change: (speed - the speed in the tick
// before) / 0.0556 s, and so on, with the tick's 0.444 m / 0.0556 s taken out once.
inline long double AccelOf(long double change) { return change * MetresPerPixel / SecondsPerTick / SecondsPerTick; }
inline long double JerkOf(long double change) { return AccelOf(change) / SecondsPerTick; }

// Gaps between neighbours in one lane. A vehicle's gap is (position of the vehicle ahead
// - its own position) x 0.444 m, for a vehicle on the track (0 <= position x 0.444 <
// 5000 m) with a vehicle ahead; its time gap is the gap over its own speed where that
// is above 0.
struct TGapTally {
  TLeast LineGap;      // m: both cruising, members of one train
  TLeast LineTimeGap;  // s: the same pairs
  TLeast FormingGap;   // m: the rear vehicle forming
  int64_t Overlaps = 0;          // vehicle-ticks with a gap below 0
  int32_t FirstOverlapTick = 0;  // 0: none
  int32_t FirstOverlapVehicle = 0;     // the rear vehicle of the first overlap
  double FirstOverlapMetres = 0.0;     // and where it was, m from the start of the track
  // What a gap must be below to be worth scaling, once the smallest has been had: the gap in
  // pixels that gave the smallest in metres (scaling never reverses an order, so no gap at or
  // above it can give a smaller one), and for the time gap a bound on gap / move in pixels,
  // a billionth beyond the smallest's, far more than the rounding of the exact quotient.
  long double LineGapPixels = 0, FormingGapPixels = 0, TimeGapPerMove = 0;
};

// The safety criterion a run is held to: a vehicle-tick on the track (a vehicle with one ahead)
// is a conflict where its gap is below MinGapM metres or its time gap (the gap over its own
// speed, where that is above 0) below MinTimeGapS seconds; a gap below 0 always is one. With
// both 0 (the default) the conflicts are the overlaps.
struct TCriterion {
  long double MinGapM = 0.0L, MinTimeGapS = 0.0L;
  bool Active() const { return MinGapM > 0.0L || MinTimeGapS > 0.0L; }
};

// The criterion's two values as every front end reads them: decimals from 0 to MostHundredths
// hundredths in steps of 0.01, under the companion's option name and Python's keyword.
struct TCriterionField {
  const char* Option;
  const char* Keyword;
  int32_t MostHundredths;
  long double TCriterion::*Field;
};
inline constexpr TCriterionField CriterionFields[] = {{"min-gap-m", "min_gap_m", 10000, &TCriterion::MinGapM},
                                                      {"min-time-gap-s", "min_time_gap_s", 6000, &TCriterion::MinTimeGapS}};

// Whether a gap of `gap` pixels, the rear vehicle having moved `move` pixels in the tick, is a
// conflict under `criterion`: compared in extended precision, in metres and seconds.
inline bool IsConflict(const TCriterion& criterion, long double gap, long double move) {
  if (gap < 0.0L) return true;
  if (!criterion.Active()) return false;
  const long double metres = gap * MetresPerPixel;
  if (metres < criterion.MinGapM) return true;
  const long double speed = SpeedOf(move);
  return criterion.MinTimeGapS > 0.0L && speed > 0.0L && metres / speed < criterion.MinTimeGapS;
}

// Where the track ends, in pixels: the first position that has reached 5000 m.
extern const long double TrackEndPixels;

// Whether a vehicle at `pos` is on the track: 0 <= pos x 0.444 < 5000 m.
inline bool OnTrack(long double pos) { return pos >= 0.0L && pos < TrackEndPixels; }

// One vehicle's gap in a tick: vehicle v at `pos`, on the track, behind the vehicle at
// `aheadPos` (both records given for their states), `move` its move in the tick (pixels) and
// `trains` the train numbers indexed by vehicle. Most gaps cannot be a new smallest one: they
// are compared in pixels with the bounds the smallest ones left, and only those below are
// scaled and offered, which decides exactly.
inline void TallyGap(TGapTally& tally, const TVehicle& ahead, const TVehicle& vehicle, long double aheadPos,
                     long double pos, long double move, const int32_t* trains, int32_t tick, int32_t v) {
  const long double gap = aheadPos - pos;  // pixels
  if (gap < 0.0L) {
    if (tally.Overlaps == 0) {
      tally.FirstOverlapTick = tick;
      tally.FirstOverlapVehicle = v;
      tally.FirstOverlapMetres = static_cast<double>(pos * MetresPerPixel);
    }
    ++tally.Overlaps;
  }
  if (vehicle.Forming) {
    if (tally.FormingGap.Have && gap >= tally.FormingGapPixels) return;
    if (tally.FormingGap.Beats(gap * MetresPerPixel)) {
      tally.FormingGap.Offer(gap * MetresPerPixel, tick, v, pos * MetresPerPixel);
      tally.FormingGapPixels = gap;
    }
  } else if (vehicle.Cruising && ahead.Cruising && trains[v] > 0 && trains[v] == trains[v - 1]) {
    const bool line = !tally.LineGap.Have || gap < tally.LineGapPixels;
    const bool time = !tally.LineTimeGap.Have || !(move > 0.0L) || gap < tally.TimeGapPerMove * move;
    if (!line && !time) return;
    const long double metres = gap * MetresPerPixel;
    if (line && tally.LineGap.Beats(metres)) {
      tally.LineGap.Offer(metres, tick, v, pos * MetresPerPixel);
      tally.LineGapPixels = gap;
    }
    const long double speed = SpeedOf(move);
    if (time && speed > 0.0L && tally.LineTimeGap.Beats(metres / speed)) {
      tally.LineTimeGap.Offer(metres / speed, tick, v, pos * MetresPerPixel);
      // metres / speed is gap / move x SecondsPerTick, to a few roundings.
      const long double perMove = tally.LineTimeGap.Value / SecondsPerTick;
      tally.TimeGapPerMove = perMove + std::fabs(perMove) * 1e-9L;
    }
  }
}

// Tallies one tick of a whole lane after its passes, vehicle by vehicle as above. `prior` holds
// the positions before them (a vehicle's speed is SpeedOf its move in the tick) and `trains` the
// train numbers, both indexed by vehicle like the lane.
void TallyGaps(const TVehicle* lane, const long double* prior, const int32_t* trains, int32_t tick,
               TGapTally& tally);

// What passengers feel. A vehicle's acceleration in a tick is (its speed in the tick - its
// speed in the tick before) / 0.0556 s, its jerk (its acceleration in the tick - the one in the
// tick before) / 0.0556 s: known once its positions after the passes of the two (for the jerk,
// three) ticks before are known too. Vehicles on the track are counted, in two groups by their
// state after the passes: forming, and the manoeuvres of a train (accelerating, cruising,
// braking, splitting).
constexpr int32_t ComfortGroups = 2;
inline int32_t ComfortGroupOf(const TVehicle& v) { return v.Forming ? 0 : 1; }

// A vehicle's motion as far as it is known, in pixels and ticks: Known of its move in tick
// Tick and the change of the move from the tick before (for AccelOf): 0 none, 2 both, 3 when
// the change of the tick before is known too, so that the change of the change (for JerkOf)
// can be. The move is the difference of two extended positions; it and its changes are kept
// as doubles (16 digits, for values reported with 3 or 4 decimals), which the summary's
// sweep over every vehicle on the track in every tick handles several times faster.
struct TMotion {
  int32_t Tick = INT32_MIN, Known = 0;  // INT32_MIN: never observed
  double Move = 0, Change = 0;
};

// Takes a vehicle's move in `tick` (its position after the passes of `tick` less the one
// after the tick before, if the motion has seen that tick) and returns the change of the
// change (for JerkOf) when Known is 3 (0 otherwise).
inline double ObserveMove(TMotion& m, double move, int32_t tick) {
  const bool next = m.Tick != INT32_MIN && m.Tick + 1 == tick;
  const int32_t known = next ? (m.Known < 3 ? m.Known + 1 : 3) : 0;
  double change2 = 0.0;
  if (known >= 1) {
    if (known >= 2) {
      const double change = move - m.Move;
      if (known >= 3) change2 = change - m.Change;
      m.Change = change;
    }
    m.Move = move;
  }
  m.Known = known;
  m.Tick = tick;
  return change2;
}

// The same from the two positions. Positions are not kept here: the caller has them.
inline double Observe(TMotion& m, long double prior, long double pos, int32_t tick) {
  return ObserveMove(m, static_cast<double>(pos - prior), tick);
}

// Per group: the largest |change| and |change of change| of a vehicle on the track with where
// and when, and the sums of their squares over the vehicle-ticks that have them (in pixels and
// ticks: AccelOf and JerkOf make them m/s^2 and m/s^3).
struct TComfortTally {
  TMost Accel[ComfortGroups], Jerk[ComfortGroups];
  double AccelSquares[ComfortGroups] = {}, JerkSquares[ComfortGroups] = {};
  int64_t AccelTicks[ComfortGroups] = {}, JerkTicks[ComfortGroups] = {};
};

// One tick's comfort tally of a lane, vehicle by vehicle: the extremes and sums are kept in
// locals, which the compiler keeps in registers, and go back into the tally at Finish; the
// extremes are offered only when beaten.
class TComfortTick {
 public:
  explicit TComfortTick(TComfortTally& tally) : Tally_(tally) {
    for (int32_t g = 0; g < ComfortGroups; ++g) {
      AccelMost_[g] = tally.Accel[g].Have ? static_cast<double>(tally.Accel[g].Value) : -1.0;
      JerkMost_[g] = tally.Jerk[g].Have ? static_cast<double>(tally.Jerk[g].Value) : -1.0;
      AccelSquares_[g] = tally.AccelSquares[g], JerkSquares_[g] = tally.JerkSquares[g];
      AccelTicks_[g] = tally.AccelTicks[g], JerkTicks_[g] = tally.JerkTicks[g];
    }
  }
  // Vehicle v at `pos`, on the track or queued within the distance followed before the entry,
  // `move` its move in the tick: its motion is observed, and counted if it is on the track.
  // Always inlined, or its locals would live in memory for the whole sweep.
  [[gnu::always_inline]] void Add(const TVehicle& vehicle, TMotion& m, long double move, long double pos, int32_t tick, int32_t v) {
    AddMove(vehicle, m, static_cast<double>(move), !(pos < 0.0L), pos, tick, v);
  }
  // The same with the move already a double and whether the vehicle is on the track (pos >=
  // 0) already known; pos is read only where an extreme is offered.
  [[gnu::always_inline]] void AddMove(const TVehicle& vehicle, TMotion& m, double move, bool onTrack,
                                      const long double& pos, int32_t tick, int32_t v) {
    const double change2 = std::fabs(ObserveMove(m, move, tick));
    if (!onTrack || m.Known < 2) return;
    // Each group's locals by a constant index, so that they stay in registers.
    if (ComfortGroupOf(vehicle) == 0)
      AddIn<0>(m, change2, pos, tick, v);
    else
      AddIn<1>(m, change2, pos, tick, v);
  }
  // n vehicle-ticks of the manoeuvres' group whose change and change of change are both 0 and
  // known, on the track, with both extremes already had: each only counts a tick (a change of
  // 0 beats no extreme and adds nothing to a sum of squares), so they are counted together.
  void AddSteady(int64_t n) {
    AccelTicks_[1] += n;
    JerkTicks_[1] += n;
  }
  void Finish() {
    for (int32_t g = 0; g < ComfortGroups; ++g) {
      Tally_.AccelSquares[g] = AccelSquares_[g], Tally_.JerkSquares[g] = JerkSquares_[g];
      Tally_.AccelTicks[g] = AccelTicks_[g], Tally_.JerkTicks[g] = JerkTicks_[g];
    }
  }

 private:
  // A change of exactly 0 (a vehicle keeping its move, as a train cruising does) adds +0 to a
  // sum of squares, which leaves it as it is: that addition is left out.
  template <int32_t G>
  [[gnu::always_inline]] void AddIn(const TMotion& m, double change2, const long double& pos, int32_t tick, int32_t v) {
    const double change = std::fabs(m.Change);
    if (change > AccelMost_[G]) {
      AccelMost_[G] = change;
      Tally_.Accel[G].Offer(change, tick, v, pos * MetresPerPixel);
    }
    if (change != 0.0) AccelSquares_[G] += change * change;
    ++AccelTicks_[G];
    if (m.Known < 3) return;
    if (change2 > JerkMost_[G]) {
      JerkMost_[G] = change2;
      Tally_.Jerk[G].Offer(change2, tick, v, pos * MetresPerPixel);
    }
    if (change2 != 0.0) JerkSquares_[G] += change2 * change2;
    ++JerkTicks_[G];
  }

  TComfortTally& Tally_;
  double AccelMost_[ComfortGroups], JerkMost_[ComfortGroups], AccelSquares_[ComfortGroups], JerkSquares_[ComfortGroups];
  int64_t AccelTicks_[ComfortGroups], JerkTicks_[ComfortGroups];
};

// Tallies one tick of a whole lane after its passes: every vehicle that is on the track or
// queued within `near` pixels of the entry has its motion observed, from `prior`, its position
// after the tick before, which then becomes its position now, and one on the track is counted
// (motion and prior are indexed by vehicle like the lane).
void TallyComfort(const TVehicle* lane, long double* prior, TMotion* motion, int32_t tick,
                  TComfortTally& tally, long double near);
