#pragma once
// What the companion measures at fixed points and between neighbours, as plain functions
// over the lanes' state, so that each rule can be checked on a constructed case.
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
  int32_t Train;  // its train then, 0 when it belongs to no started train
};

// Flow over whole train cycles at one detector, in vehicles per hour: the crossings from
// the first crossing up to (not including) the first crossing of the last train that
// crossed, divided by the time between those two first crossings. None when fewer than
// two trains crossed. A vehicle of no train counts as a train of its own. `crossings` are
// in tick order.
std::optional<double> FlowOverTrainCycles(const std::vector<TCrossing>& crossings);

// A smallest value seen, with where and when it first occurred.
struct TLeast {
  bool Have = false;
  long double Value = 0;
  int32_t Tick = 0, Vehicle = 0;
  long double PositionMetres = 0;
  bool Beats(long double value) const { return !Have || value < Value; }
  void Offer(long double value, int32_t tick, int32_t vehicle, long double metres) {
    if (!Beats(value)) return;
    Have = true;
    Value = value;
    Tick = tick;
    Vehicle = vehicle;
    PositionMetres = metres;
  }
};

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
};

// Where the track ends, in pixels: the first position that has reached 5000 m.
extern const long double TrackEndPixels;

// Whether a vehicle at `pos` is on the track: 0 <= pos x 0.444 < 5000 m.
inline bool OnTrack(long double pos) { return pos >= 0.0L && pos < TrackEndPixels; }

// Tallies one tick of a lane after its passes. `prior` holds the positions before them
// (a vehicle's speed is its move in the tick x 8 m/s) and `trains` the train numbers, both
// indexed by vehicle like the lane. Vehicles after `last` are known to be off the track
// (still queued) and are not looked at.
void TallyGaps(const TVehicle* lane, const long double* prior, const int32_t* trains, int32_t tick,
               TGapTally& tally, int32_t last = VehicleCount);
