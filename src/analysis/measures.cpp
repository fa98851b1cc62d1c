/*
 * Turns positions and detector crossings into measures: the pixel position that reaches a
 * distance, flow over train cycles, and one tick's gap and comfort tallies for a lane. TallyGaps
 * only reads `prior` while TallyComfort moves it on, so if both share the array, gaps come first.
 */
#include "analysis/measures.h"

#include <algorithm>
#include <cmath>
#include <map>

long double PixelsToReach(int32_t metres) {
  const long double target = static_cast<long double>(metres);
  // The rounded quotient may lie either side of the boundary; the loops step it up, then down, one
  // representable value at a time.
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
  // emplace keeps the first tick per train, which is why the crossings must be in tick order.
  for (const TCrossing& c : crossings) firstOfTrain.emplace(c.Train > 0 ? c.Train : 0, c.Tick);
  if (firstOfTrain.size() < 2) return std::nullopt;
  int32_t lastStart = crossings.front().Tick;
  for (const auto& entry : firstOfTrain) lastStart = entry.second > lastStart ? entry.second : lastStart;
  const int32_t start = crossings.front().Tick;
  if (lastStart <= start) return std::nullopt;
  int64_t count = 0;
  // First crossings at ticks 100 and 200 with another at 110 give 2 vehicles in 100 x 0.0556 =
  // 5.56 s, about 1295 an hour.
  for (const TCrossing& c : crossings) count += c.Tick < lastStart;
  const long double seconds = static_cast<long double>(lastStart - start) * SecondsPerTick;
  return static_cast<double>(static_cast<long double>(count) / seconds * 3600.0L);
}

void TallyGaps(const TVehicle* lane, const long double* prior, const int32_t* trains, int32_t tick,
               TGapTally& tally) {
  // Vehicle 1 has none ahead.
  for (int32_t v = 2; v <= VehicleCount; ++v) {
    const long double pos = lane[v].Pos;
    if (OnTrack(pos)) TallyGap(tally, lane[v - 1], lane[v], lane[v - 1].Pos, pos, pos - prior[v], trains, tick, v);
  }
}

void TallyComfort(const TVehicle* lane, long double* prior, TMotion* motion, int32_t tick,
                  TComfortTally& tally, long double near) {
  TComfortTick comfort(tally);
  for (int32_t v = 1; v <= VehicleCount; ++v) {
    const long double pos = lane[v].Pos;
    // Past the end a vehicle is no longer followed: it never comes back.
    if (pos < near || pos >= TrackEndPixels) continue;
    // Must precede the update of `prior`, which supplies the move.
    comfort.Add(lane[v], motion[v], pos - prior[v], pos, tick, v);
    prior[v] = pos;
  }
  // Writes the sums and counts back; without it this tick's would be lost.
  comfort.Finish();
}
