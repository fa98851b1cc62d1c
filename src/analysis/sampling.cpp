// The samples of the space-time diagram taken during a run, and its rows once it is over.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "analysis/recorder.h"
#include "analysis/spacetime.h"
#include "sim/lanes.h"
#include "sim/deferral.h"
#include "sim/state.h"

namespace {

// Vehicle k is queued k x spacing pixels before the entry and moves at most 17/16 pixel a
// tick until it enters (a pixel, a follower closing up a little faster: under 1.001 pixels),
// so it cannot enter before tick 16 k spacing / 17. Vehicles 1 to the last that can enter
// by tick `to`, and one more to spare, at every spacing and fleet size.
int32_t KeptVehicles(int32_t to, int32_t spacing, int32_t fleet) {
  const int64_t reachable = static_cast<int64_t>(std::max<int32_t>(0, to)) * 17 / (16 * std::max<int32_t>(1, spacing));
  return static_cast<int32_t>(std::min<int64_t>(fleet, reachable + 2));
}

}  // namespace

// The samples of the diagram: about one per pixel column of a panel over the whole run,
// and every tick of the first 1500 (83 s), where trains form, or of the ranges asked for.
// Only vehicles that can have entered by the set's last tick are kept (KeptVehicles).
void TRunRecorder::PlanSpaceTime() {
  const int32_t ticks = Options_.Ticks;
  auto plan = [&](TSampleSet& set, int32_t from, int32_t to, int32_t every) {
    set.FromTick = from;
    set.ToTick = to;
    set.Every = std::max<int32_t>(1, every);
    set.Vehicles = KeptVehicles(to, Spacing, FleetSize);
    // Room for every sample at once: grown step by step, the vectors would be copied and
    // their pages touched again several times over.
    const size_t samples = static_cast<size_t>(std::max<int32_t>(0, to - from) / set.Every + 2);
    set.Ticks.reserve(samples);
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      set.Metres[lane].reserve(samples * static_cast<size_t>(set.Vehicles));
      set.States[lane].reserve(samples * static_cast<size_t>(set.Vehicles));
    }
  };
  plan(Diagram_.Coarse, 0, ticks, (ticks + 699) / 700);
  if (Options_.SpaceTimeTime || Options_.SpaceTimeDistance) {
    const auto time = Options_.SpaceTimeTime.value_or(std::pair<double, double>(0.0, ticks * static_cast<double>(SecondsPerTick)));
    const int32_t from = std::max<int32_t>(0, static_cast<int32_t>(std::floor(time.first / static_cast<double>(SecondsPerTick))));
    const int32_t to = std::min<int32_t>(ticks, static_cast<int32_t>(std::ceil(time.second / static_cast<double>(SecondsPerTick))));
    plan(Diagram_.Fine, from, std::max(from, to), (to - from + 699) / 700);
  } else {
    plan(Diagram_.Fine, 0, std::min<int32_t>(ticks, 1500), 1);
  }
}

// A vehicle's position as settling would make it (sim/deferral.h), without settling the rest
// of the queue: a sample reads only the vehicles that can have entered by its set's end. One
// sampled before is settled from there.
long double TRunRecorder::SettledPos(int32_t laneIndex, int32_t v, int32_t tick) {
  TSampled& sampled = Sampled_[laneIndex][v];
  if (sampled.Tick == tick) return sampled.Pos;
  const TLane& lane = Lanes[laneIndex];
  const long double settled = sampled.Tick != INT32_MIN && sampled.Tick < tick
                                  ? SettledPosFrom(lane, v, sampled.Tick, sampled.Pos)
                                  : ::SettledPos(lane, v);
  sampled.Tick = tick;
  sampled.Pos = settled;
  return settled;
}

void TRunRecorder::SampleInto(TSampleSet& set, int32_t tick) {
  if (!set.Wants(tick)) return;
  set.Ticks.push_back(tick);
  const size_t n = static_cast<size_t>(set.Vehicles);
  for (int32_t laneIndex = 0; laneIndex < LaneCount; ++laneIndex) {
    const TVehicle* lane = Lanes[laneIndex].Vehicles;
    // The vehicles in front of the deferred queue are where their Pos says (the diagram's runs
    // leave no other vehicle out); those of the queue are settled (SettledPos).
    const int32_t queue = QueueFrom(Lanes[laneIndex]);
    std::vector<float>& metres = set.Metres[laneIndex];
    std::vector<uint8_t>& states = set.States[laneIndex];
    metres.resize(metres.size() + n);
    states.resize(states.size() + n);
    float* m = metres.data() + metres.size() - n;
    uint8_t* s = states.data() + states.size() - n;
    for (int32_t v = 1; v <= set.Vehicles; ++v) {
      const long double pos = v < queue ? lane[v].Pos : SettledPos(laneIndex, v, tick);
      *m++ = static_cast<float>(pos * MetresPerPixel);
      *s++ = static_cast<uint8_t>(StateOf(lane[v]));
    }
  }
}

void TRunRecorder::Sample(int32_t tick) {
  const bool coarse = Diagram_.Coarse.Wants(tick);
  SampleInto(Diagram_.Coarse, tick);
  SampleInto(Diagram_.Fine, tick);
  // Where a vehicle first overlaps the one ahead, seen at the coarse samples: one mark per
  // vehicle keeps the lines under the marks readable.
  if (!coarse || tick == 0) return;
  for (int32_t laneIndex = 0; laneIndex < LaneCount; ++laneIndex) {
    const TVehicle* lane = Lanes[laneIndex].Vehicles;
    for (int32_t v = 2; v <= Diagram_.Coarse.Vehicles; ++v)
      if (!Overlapped_[laneIndex][v] && OnTrack(lane[v].Pos) && lane[v - 1].Pos < lane[v].Pos) {
        Overlapped_[laneIndex][v] = true;
        Diagram_.Overlaps[laneIndex].push_back(TSpaceTimeMark{tick, static_cast<float>(lane[v].Pos * MetresPerPixel)});
      }
  }
}

// The rows of the diagram once the run is over: the ranges asked for, or the whole run
// (as far as vehicles went) and the forming region found in the data: two and a half
// times as far as the last vehicles of the first three trains had come when their trains
// started, for as long as it took those vehicles to get there.
void TRunRecorder::FinishSpaceTime() {
  const int32_t ticks = Options_.Ticks;
  const double seconds = ticks * static_cast<double>(SecondsPerTick);
  char title[256];
  std::snprintf(title, sizeof title, "Train length %d, %d ticks (%.1f s), seed %llu", Options_.Length, ticks, seconds,
                static_cast<unsigned long long>(Options_.Seed));
  Diagram_.Title = title;
  Diagram_.Ticks = ticks;
  for (const TLengthChange& c : Options_.LengthChanges) Diagram_.LengthChanges.emplace_back(c.Tick, c.Length);
  if (Options_.SpaceTimeTime || Options_.SpaceTimeDistance) {
    TSpaceTimeRange range;
    range.TimeFrom = Options_.SpaceTimeTime ? Options_.SpaceTimeTime->first : 0.0;
    range.TimeTo = Options_.SpaceTimeTime ? Options_.SpaceTimeTime->second : seconds;
    range.DistanceFrom = Options_.SpaceTimeDistance ? Options_.SpaceTimeDistance->first : 0.0;
    range.DistanceTo = Options_.SpaceTimeDistance ? Options_.SpaceTimeDistance->second : static_cast<double>(TrackEndMetres);
    range.Name = "the range asked for";
    Diagram_.Rows.push_back(range);
    // The title names what is shown, and of which run.
    std::snprintf(title, sizeof title, "Train length %d, seed %llu: %g to %g s, %g to %g m of a run of %d ticks (%.1f s)",
                  Options_.Length, static_cast<unsigned long long>(Options_.Seed), range.TimeFrom, range.TimeTo,
                  range.DistanceFrom, range.DistanceTo, ticks, seconds);
    Diagram_.Title = title;
    return;
  }
  float farthest = 0;
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    for (float m : Diagram_.Coarse.Metres[lane]) farthest = std::max(farthest, m);
  TSpaceTimeRange whole;
  whole.TimeTo = seconds;
  whole.DistanceTo = std::min(static_cast<double>(TrackEndMetres), NiceCeiling(std::max(1.0f, farthest)));
  whole.Name = "whole run";
  Diagram_.Rows.push_back(whole);

  double start = 0;
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    for (int32_t i = 0; i < Tally_[lane].StartCount; ++i) start = std::max(start, Tally_[lane].StartMetres[i]);
  TSpaceTimeRange forming;
  forming.DistanceTo = std::min(whole.DistanceTo, start > 0 ? NiceCeiling(2.5 * start) : 250.0);
  // The first sample at which the last vehicle of each lane's third train (or its last
  // started one) has come that far.
  const TSampleSet& fine = Diagram_.Fine;
  int32_t until = fine.ToTick;
  for (size_t i = 0; i < fine.Ticks.size(); ++i) {
    bool all = true;
    for (int32_t lane = 0; lane < LaneCount && all; ++lane) {
      const TLaneTally& tally = Tally_[lane];
      const int32_t v = tally.StartCount > 0 ? tally.StartLast[tally.StartCount - 1] : 1;
      all = v <= fine.Vehicles && fine.Metres[lane][i * fine.Vehicles + (v - 1)] >= forming.DistanceTo;
    }
    if (all) {
      until = fine.Ticks[i];
      break;
    }
  }
  forming.TimeTo = std::min(fine.ToTick * static_cast<double>(SecondsPerTick),
                            std::ceil(until * static_cast<double>(SecondsPerTick) / 5.0) * 5.0);
  forming.TimeTo = std::max(forming.TimeTo, static_cast<double>(SecondsPerTick));
  forming.Name = "forming region";
  Diagram_.Rows.push_back(forming);
}
