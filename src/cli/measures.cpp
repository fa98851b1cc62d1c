/*
 * Works out the flow at a detector from a list of crossings, and scans a lane one tick at a time
 * for its smallest gaps, overlaps, accelerations and jerks. The two scans only add to the tallies
 * passed in, so the caller hands them the same tally tick after tick, in rising order if first
 * occurrences are to be right.
 */
#include "cli/measures.h"

#include <cmath>
#include <map>

// The division can round to either side of the exact limit, so the first loop steps up until the
// product reaches the target and the second steps down while the next lower value still does.
long double PixelsToReach(int32_t metres) {
  const long double target = static_cast<long double>(metres);
  long double p = target / MetresPerPixel;
  while (p * MetresPerPixel < target) p = nextafterl(p, HUGE_VALL);
  while (nextafterl(p, -HUGE_VALL) * MetresPerPixel >= target) p = nextafterl(p, -HUGE_VALL);
  return p;
}

const long double TrackEndPixels = PixelsToReach(static_cast<int32_t>(TrackEndMetres));

std::optional<double> FlowOverTrainCycles(const std::vector<TCrossing>& crossings) {
  if (crossings.empty()) return std::nullopt;
  // The first crossing of every train, the vehicles of no train (train 0) being one.
  std::map<int32_t, int32_t> firstOfTrain;
  // emplace keeps a tick already stored, so with crossings in tick order each entry is its train's
  // first.
  for (const TCrossing& c : crossings) firstOfTrain.emplace(c.Train > 0 ? c.Train : 0, c.Tick);
  if (firstOfTrain.size() < 2) return std::nullopt;
  int32_t lastStart = crossings.front().Tick;
  for (const auto& entry : firstOfTrain) lastStart = entry.second > lastStart ? entry.second : lastStart;
  const int32_t start = crossings.front().Tick;
  if (lastStart <= start) return std::nullopt;
  int64_t count = 0;
  // Crossings in tick lastStart open the next cycle and stay out: train 1 at ticks 100 and 110 and
  // train 2 at 200 give 2 vehicles in 100 x 0.0556 = 5.56 s, about 1295 veh/h.
  for (const TCrossing& c : crossings) count += c.Tick < lastStart;
  const long double seconds = static_cast<long double>(lastStart - start) * SecondsPerTick;
  return static_cast<double>(static_cast<long double>(count) / seconds * 3600.0L);
}

void TallyGaps(const TVehicle* lane, const long double* prior, const int32_t* trains, int32_t tick,
               TGapTally& tally, int32_t last) {
  // The smallest gaps are kept in pixels as they are found: scaling to metres keeps the
  // order, so only a new smallest one is scaled.
  for (int32_t v = 2; v <= last; ++v) {
    const long double pos = lane[v].Pos;
    if (!OnTrack(pos)) continue;
    const long double gap = lane[v - 1].Pos - pos;  // pixels
    if (gap < 0.0L) {
      if (tally.Overlaps == 0) tally.FirstOverlapTick = tick;
      ++tally.Overlaps;
    }
    if (lane[v].Forming) {
      if (tally.FormingGap.Beats(gap * MetresPerPixel))
        tally.FormingGap.Offer(gap * MetresPerPixel, tick, v, pos * MetresPerPixel);
    } else if (lane[v].Cruising && lane[v - 1].Cruising && trains[v] > 0 && trains[v] == trains[v - 1]) {
      const long double metres = gap * MetresPerPixel;
      tally.LineGap.Offer(metres, tick, v, pos * MetresPerPixel);
      const long double speed = SpeedOf(pos - prior[v]);
      if (speed > 0.0L) tally.LineTimeGap.Offer(metres / speed, tick, v, pos * MetresPerPixel);
    }
  }
}

void TallyComfort(const TVehicle* lane, TMotion* motion, int32_t tick, TComfortTally& tally, long double near,
                  int32_t last) {
  for (int32_t v = 1; v <= last; ++v) {
    const long double pos = lane[v].Pos;
    // Past the end a vehicle is no longer followed: it never comes back.
    if (pos < near || pos >= TrackEndPixels) continue;
    TMotion& m = motion[v];
    // Observe runs before the next test so that a vehicle still short of position 0 builds up its
    // motion history before it is tallied.
    Observe(m, pos, tick);
    if (pos < 0.0L || m.Known < 2) continue;
    const int32_t g = ComfortGroupOf(lane[v]);
    const long double metres = pos * MetresPerPixel;
    tally.Accel[g].Offer(std::fabs(m.Accel), tick, v, metres);
    tally.AccelSquares[g] += m.Accel * m.Accel;
    ++tally.AccelTicks[g];
    if (m.Known < 3) continue;
    tally.Jerk[g].Offer(std::fabs(m.Jerk), tick, v, metres);
    tally.JerkSquares[g] += m.Jerk * m.Jerk;
    ++tally.JerkTicks[g];
  }
}
