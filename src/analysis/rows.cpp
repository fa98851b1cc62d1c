// The rows of the trace file, and the header lines of the events, trace and crossings files.
#include <algorithm>
#include <cstdio>

#include "analysis/measures.h"
#include "analysis/recorder.h"
#include "base/colors.h"
#include "sim/lanes.h"
#include "sim/state.h"

const char* const EventsHeader = "tick,lane,vehicle,from,to,train\n";
const char* const TraceHeader =
    "tick,lane,vehicle,state,pos_px,time_s,pos_m,speed_mps,color,train,gap_m,time_gap_s,closing_mps,accel_mps2,"
    "jerk_mps3,power_kw,energy_kj\n";
const char* const CrossingsHeader = "lane,vehicle,detector_m,tick,time_s\n";

// A train number, or nothing for no train.
void TrainText(int32_t train, char* out, size_t size) {
  if (train > 0)
    std::snprintf(out, size, "%d", train);
  else
    out[0] = '\0';
}

namespace {

// A colour as #RRGGBB.
void ColorText(TColor c, char* out) {
  std::snprintf(out, 8, "#%02X%02X%02X", static_cast<unsigned>(c & 0xFF),
                static_cast<unsigned>((c >> 8) & 0xFF), static_cast<unsigned>((c >> 16) & 0xFF));
}
}  // namespace

void TRunRecorder::WriteTrace(int32_t tick) {
  if (Sink_ == nullptr) return;
  const TTraceFilter& filter = Options_.Trace;
  const long double seconds = tick * SecondsPerTick;
  for (int32_t laneIndex = 0; laneIndex < LaneCount; ++laneIndex) {
    if (filter.Lane != 0 && filter.Lane != Lanes[laneIndex].Number) continue;
    const TVehicle* lane = Lanes[laneIndex].Vehicles;
    const TLaneTally& tally = Tally_[laneIndex];
    // Vehicles beyond the fleet of a smaller scenario do not exist: they have no rows.
    const int32_t lastVehicle = std::min(filter.LastVehicle, FleetSize);
    for (int32_t v = filter.FirstVehicle; v <= lastVehicle; ++v) {
      const TVehicle& vehicle = lane[v];
      const bool onTrack = OnTrack(vehicle.Pos);
      if (filter.OnTrackOnly && !onTrack) continue;
      char color[8], train[16], gap[32] = "", timeGap[32] = "", closing[32] = "", accel[32] = "", jerk[32] = "";
      ColorText(vehicle.Color, color);
      TrainText(tally.Train[v], train, sizeof train);
      // Its motion from its positions in this tick and the three before, as far as the run has them.
      TMotion motion;
      long double before = 0.0L;
      double change2 = 0.0;
      for (int32_t back = std::min(tick, 3); back >= 0; --back) {
        const long double pos = back == 0 ? vehicle.Pos : TracePrior_[(tick - back + 1) % 3][laneIndex][v];
        change2 = Observe(motion, before, pos, tick - back);
        before = pos;
      }
      if (motion.Known >= 2) std::snprintf(accel, sizeof accel, "%.4Lf", AccelOf(motion.Change));
      if (motion.Known >= 3) std::snprintf(jerk, sizeof jerk, "%.4Lf", JerkOf(change2));
      const long double* prior = TracePrior_[tick % 3][laneIndex];
      const long double speed = SpeedOf(vehicle.Pos - prior[v]);
      // The gap to the vehicle ahead, for a vehicle on the track that has one.
      if (onTrack && v >= 2) {
        const long double metres = (lane[v - 1].Pos - vehicle.Pos) * MetresPerPixel;
        std::snprintf(gap, sizeof gap, "%.4Lf", metres);
        if (speed > 0.0L) std::snprintf(timeGap, sizeof timeGap, "%.4Lf", metres / speed);
        std::snprintf(closing, sizeof closing, "%.4Lf", speed - SpeedOf(lane[v - 1].Pos - prior[v - 1]));
      }
      // The energy measure's power in this tick (on the track only) and the vehicle's energy so far.
      char power[32] = "";
      if (tally.EnergyCache[v].Tick == tick)
        std::snprintf(power, sizeof power, "%.6f", tally.EnergyCache[v].Figures.Power / 1000.0);
      char buffer[448];
      const int n = std::snprintf(buffer, sizeof buffer,
                                  "%d,%d,%d,%s,%.21Lg,%.4Lf,%.3Lf,%.4Lf,%s,%s,%s,%s,%s,%s,%s,%s,%.6f\n", tick,
                                  Lanes[laneIndex].Number, v, StateName(StateOf(vehicle)), vehicle.Pos, seconds,
                                  vehicle.Pos * MetresPerPixel, speed, color, train, gap, timeGap, closing, accel, jerk,
                                  power, tally.EnergySoFar[v] / 1000.0);
      Sink_->TraceLine(buffer, static_cast<size_t>(n));
    }
  }
}
