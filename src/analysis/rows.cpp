// The CSV rows of a run's records (records.h) and the header lines of their files, and the
// trace's records themselves, made from the vehicles after the passes of a tick.
#include <algorithm>
#include <cstdio>

#include "analysis/measures.h"
#include "analysis/records.h"
#include "analysis/recorder.h"
#include "base/colors.h"
#include "sim/lanes.h"
#include "sim/state.h"

const char* const EventsHeader = "tick,lane,vehicle,from,to,train\n";
const char* const TraceHeader =
    "tick,lane,vehicle,state,pos_px,time_s,pos_m,speed_mps,color,train,gap_m,time_gap_s,closing_mps,accel_mps2,"
    "jerk_mps3,power_kw,energy_kj\n";
const char* const CrossingsHeader = "lane,vehicle,detector_m,tick,time_s\n";

namespace {

// A train number, or nothing for no train.
void TrainText(int32_t train, char* out, size_t size) {
  if (train > 0)
    std::snprintf(out, size, "%d", train);
  else
    out[0] = '\0';
}

// A colour as #RRGGBB.
void ColorText(TColor c, char* out) {
  std::snprintf(out, 8, "#%02X%02X%02X", static_cast<unsigned>(c & 0xFF),
                static_cast<unsigned>((c >> 8) & 0xFF), static_cast<unsigned>((c >> 16) & 0xFF));
}

// A decimal of the trace, empty when it has none.
void OptionalText(const std::optional<long double>& value, char* out, size_t size) {
  if (value)
    std::snprintf(out, size, "%.*Lf", TracePlaces, *value);
  else
    out[0] = '\0';
}

}  // namespace

std::string FixedText(long double value, int32_t places) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*Lf", places, value);
  return text;
}

std::string PixelsText(long double pixels) {
  char text[64];
  std::snprintf(text, sizeof text, "%.21Lg", pixels);
  return text;
}

std::string TrainText(int32_t train) { return train > 0 ? std::to_string(train) : std::string(); }

size_t EventCsv(const TEventRecord& r, char* out) {
  char train[16];
  TrainText(r.Train, train, sizeof train);
  return static_cast<size_t>(std::snprintf(out, CsvRowSize, "%d,%d,%d,%s,%s,%s\n", r.Tick, r.Lane, r.Vehicle,
                                           StateName(r.From), StateName(r.To), train));
}

size_t CrossingCsv(const TCrossingRecord& r, char* out) {
  return static_cast<size_t>(std::snprintf(out, CsvRowSize, "%d,%d,%d,%d,%.*Lf\n", r.Lane, r.Vehicle, r.DetectorMetres,
                                           r.Tick, TracePlaces, r.Tick * SecondsPerTick));
}

size_t TraceCsv(const TTraceRecord& r, char* out) {
  char color[8], train[16], gap[32], timeGap[32], closing[32], accel[32], jerk[32];
  ColorText(r.Color, color);
  TrainText(r.Train, train, sizeof train);
  OptionalText(r.GapMetres, gap, sizeof gap);
  OptionalText(r.TimeGapSeconds, timeGap, sizeof timeGap);
  OptionalText(r.ClosingMps, closing, sizeof closing);
  OptionalText(r.AccelMps2, accel, sizeof accel);
  OptionalText(r.JerkMps3, jerk, sizeof jerk);
  char power[32] = "";
  if (r.PowerKw) std::snprintf(power, sizeof power, "%.*f", TraceEnergyPlaces, *r.PowerKw);
  return static_cast<size_t>(std::snprintf(
      out, CsvRowSize, "%d,%d,%d,%s,%.21Lg,%.*Lf,%.*Lf,%.*Lf,%s,%s,%s,%s,%s,%s,%s,%s,%.*f\n", r.Tick, r.Lane, r.Vehicle,
      StateName(r.State), r.PosPx, TracePlaces, r.Seconds, TraceMetresPlaces, r.PosMetres, TracePlaces, r.SpeedMps,
      color, train, gap, timeGap, closing, accel, jerk, power, TraceEnergyPlaces, r.EnergyKj));
}

void TCsvRunSink::Event(const TEventRecord& record) {
  char row[CsvRowSize];
  EventLine(row, EventCsv(record, row));
}

void TCsvRunSink::Crossing(const TCrossingRecord& record) {
  char row[CsvRowSize];
  CrossingLine(row, CrossingCsv(record, row));
}

void TCsvRunSink::Trace(const TTraceRecord& record) {
  char row[CsvRowSize];
  TraceLine(row, TraceCsv(record, row));
}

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
      TTraceRecord row{tick, Lanes[laneIndex].Number, v, StateOf(vehicle), vehicle.Pos, seconds,
                       vehicle.Pos * MetresPerPixel, 0.0L, vehicle.Color, tally.Train[v], {}, {}, {}, {}, {}, {}, 0.0};
      // Its motion from its positions in this tick and the three before, as far as the run has them.
      TMotion motion;
      long double before = 0.0L;
      double change2 = 0.0;
      for (int32_t back = std::min(tick, 3); back >= 0; --back) {
        const long double pos = back == 0 ? vehicle.Pos : TracePrior_[(tick - back + 1) % 3][laneIndex][v];
        change2 = Observe(motion, before, pos, tick - back);
        before = pos;
      }
      if (motion.Known >= 2) row.AccelMps2 = AccelOf(motion.Change);
      if (motion.Known >= 3) row.JerkMps3 = JerkOf(change2);
      const long double* prior = TracePrior_[tick % 3][laneIndex];
      const long double speed = SpeedOf(vehicle.Pos - prior[v]);
      row.SpeedMps = speed;
      // The gap to the vehicle ahead, for a vehicle on the track that has one.
      if (onTrack && v >= 2) {
        const long double metres = (lane[v - 1].Pos - vehicle.Pos) * MetresPerPixel;
        row.GapMetres = metres;
        if (speed > 0.0L) row.TimeGapSeconds = metres / speed;
        row.ClosingMps = speed - SpeedOf(lane[v - 1].Pos - prior[v - 1]);
      }
      // The energy measure's power in this tick (on the track only) and the vehicle's energy so far.
      if (tally.EnergyCache[v].Tick == tick) row.PowerKw = tally.EnergyCache[v].Figures.Power / 1000.0;
      row.EnergyKj = tally.EnergySoFar[v] / 1000.0;
      Sink_->Trace(row);
    }
  }
}
