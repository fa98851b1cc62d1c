#include "analysis/measures.h"

#include <algorithm>
#include <cmath>
#include <map>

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
  for (const TCrossing& c : crossings) firstOfTrain.emplace(c.Train > 0 ? c.Train : 0, c.Tick);
  if (firstOfTrain.size() < 2) return std::nullopt;
  int32_t lastStart = crossings.front().Tick;
  for (const auto& entry : firstOfTrain) lastStart = entry.second > lastStart ? entry.second : lastStart;
  const int32_t start = crossings.front().Tick;
  if (lastStart <= start) return std::nullopt;
  int64_t count = 0;
  for (const TCrossing& c : crossings) count += c.Tick < lastStart;
  const long double seconds = static_cast<long double>(lastStart - start) * SecondsPerTick;
  return static_cast<double>(static_cast<long double>(count) / seconds * 3600.0L);
}

void TallyGaps(const TVehicle* lane, const long double* prior, const int32_t* trains, int32_t tick,
               TGapTally& tally, int32_t last, int32_t first) {
  // Most gaps cannot be a new smallest one: they are compared in pixels with the bounds the
  // smallest ones left, and only those below are scaled and offered, which decides exactly.
  for (int32_t v = std::max(2, first); v <= last; ++v) {
    const long double pos = lane[v].Pos;
    if (!OnTrack(pos)) continue;
    const long double gap = lane[v - 1].Pos - pos;  // pixels
    if (gap < 0.0L) {
      if (tally.Overlaps == 0) tally.FirstOverlapTick = tick;
      ++tally.Overlaps;
    }
    if (lane[v].Forming) {
      if (tally.FormingGap.Have && gap >= tally.FormingGapPixels) continue;
      if (tally.FormingGap.Beats(gap * MetresPerPixel)) {
        tally.FormingGap.Offer(gap * MetresPerPixel, tick, v, pos * MetresPerPixel);
        tally.FormingGapPixels = gap;
      }
    } else if (lane[v].Cruising && lane[v - 1].Cruising && trains[v] > 0 && trains[v] == trains[v - 1]) {
      const long double move = pos - prior[v];
      const bool line = !tally.LineGap.Have || gap < tally.LineGapPixels;
      const bool time = !tally.LineTimeGap.Have || !(move > 0.0L) || gap < tally.TimeGapPerMove * move;
      if (!line && !time) continue;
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
}

void TallyComfort(const TVehicle* lane, long double* prior, TMotion* motion, int32_t tick,
                  TComfortTally& tally, long double near, int32_t last, int32_t first) {
  // Tallied in locals, which the compiler keeps in registers; the extremes are offered only
  // when beaten.
  double accelMost[ComfortGroups], jerkMost[ComfortGroups], accelSquares[ComfortGroups], jerkSquares[ComfortGroups];
  int64_t accelTicks[ComfortGroups], jerkTicks[ComfortGroups];
  for (int32_t g = 0; g < ComfortGroups; ++g) {
    accelMost[g] = tally.Accel[g].Have ? static_cast<double>(tally.Accel[g].Value) : -1.0;
    jerkMost[g] = tally.Jerk[g].Have ? static_cast<double>(tally.Jerk[g].Value) : -1.0;
    accelSquares[g] = tally.AccelSquares[g], jerkSquares[g] = tally.JerkSquares[g];
    accelTicks[g] = tally.AccelTicks[g], jerkTicks[g] = tally.JerkTicks[g];
  }
  for (int32_t v = first; v <= last; ++v) {
    const long double pos = lane[v].Pos;
    // Past the end a vehicle is no longer followed: it never comes back.
    if (pos < near || pos >= TrackEndPixels) continue;
    TMotion& m = motion[v];
    const double change2 = std::fabs(Observe(m, prior[v], pos, tick));
    prior[v] = pos;
    if (pos < 0.0L || m.Known < 2) continue;
    const int32_t g = ComfortGroupOf(lane[v]);
    const double change = std::fabs(m.Change);
    if (change > accelMost[g]) {
      accelMost[g] = change;
      tally.Accel[g].Offer(change, tick, v, pos * MetresPerPixel);
    }
    accelSquares[g] += change * change;
    ++accelTicks[g];
    if (m.Known < 3) continue;
    if (change2 > jerkMost[g]) {
      jerkMost[g] = change2;
      tally.Jerk[g].Offer(change2, tick, v, pos * MetresPerPixel);
    }
    jerkSquares[g] += change2 * change2;
    ++jerkTicks[g];
  }
  for (int32_t g = 0; g < ComfortGroups; ++g) {
    tally.AccelSquares[g] = accelSquares[g], tally.JerkSquares[g] = jerkSquares[g];
    tally.AccelTicks[g] = accelTicks[g], tally.JerkTicks[g] = jerkTicks[g];
  }
}
