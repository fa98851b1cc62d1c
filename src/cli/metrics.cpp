#include "cli/metrics.h"

#include <cstdio>

namespace {

std::optional<double> Whole(int32_t n) { return static_cast<double>(n); }

}  // namespace

const std::vector<TMetric> Metrics = {
    {"trains started", "trains_started", "started", 7, 0, 0, "groups that leave forming",
     [](const TLaneSummary& s) { return Whole(s.TrainsStarted); }},
    {"trains at line speed", "trains_at_line_speed", "at_line", 7, 0, 0,
     "groups that reach cruising (42 m/s), directly or on the way to a later state within the same tick",
     [](const TLaneSummary& s) { return Whole(s.TrainsAtLineSpeed); }},
    {"trains split", "trains_split", "split", 6, 0, 0, "groups that reach splitting",
     [](const TLaneSummary& s) { return Whole(s.TrainsSplit); }},
    {"vehicles past the end (5 km)", "vehicles_past_end", "past", 6, 0, 0,
     "vehicles whose position x 0.444 is 5000 m or more after the last tick",
     [](const TLaneSummary& s) { return Whole(s.VehiclesPastEnd); }},
    {"mean time, entry to accelerating (s)", "mean_time_to_accel_s", "accel_s", 9, 3, 2,
     "over started trains, the mean of (tick the group leaves forming - tick its last vehicle entered) x 0.0556 s",
     [](const TLaneSummary& s) { return s.MeanTimeToAccel; }},
    {"max time, entry to accelerating (s)", "max_time_to_accel_s", "accel_max", 9, 3, 2,
     "the maximum of the same times", [](const TLaneSummary& s) { return s.MaxTimeToAccel; }},
    {"mean time, entry to line speed (s)", "mean_time_to_line_speed_s", "line_s", 9, 3, 2,
     "over trains at line speed, the mean of (tick the group reaches cruising - tick its last vehicle entered) x "
     "0.0556 s",
     [](const TLaneSummary& s) { return s.MeanTimeToLineSpeed; }},
    {"max time, entry to line speed (s)", "max_time_to_line_speed_s", "line_max", 9, 3, 2,
     "the maximum of the same times", [](const TLaneSummary& s) { return s.MaxTimeToLineSpeed; }},
    {"mean distance at line speed (m)", "mean_line_speed_distance_m", "line_m", 9, 3, 1,
     "over trains at line speed, the mean position x 0.444 m of the group's last vehicle after the passes of the "
     "tick the group reaches cruising",
     [](const TLaneSummary& s) { return s.MeanLineSpeedDistance; }},
    {"smallest gap on the track (m)", "min_gap_m", "gap_m", 8, 4, 3,
     "the minimum over ticks (after the passes) and over consecutive vehicles k-1, k both on the track "
     "(0 <= position x 0.444 < 5000 m) of (pos[k-1] - pos[k]) x 0.444 m",
     [](const TLaneSummary& s) { return s.MinGap; }},
    {"  at tick", "min_gap_tick", nullptr, 0, 0, 0, "the first tick at which the smallest gap occurs",
     [](const TLaneSummary& s) { return s.MinGap ? Whole(s.MinGapTick) : std::nullopt; }},
    {"  rear vehicle of the pair", "min_gap_vehicle", nullptr, 0, 0, 0, "the rear vehicle k of that pair",
     [](const TLaneSummary& s) { return s.MinGap ? Whole(s.MinGapVehicle) : std::nullopt; }},
    {"throughput at the end (vehicles/h)", "throughput_veh_per_h", "veh_per_h", 10, 1, 1,
     "vehicles past the end x 3600 / (T x 0.0556 s), per hour",
     [](const TLaneSummary& s) { return std::optional<double>(s.Throughput); }},
};

std::string MetricText(const TMetric& metric, const TLaneSummary& summary, int32_t decimals, const char* none) {
  const std::optional<double> value = metric.Of(summary);
  if (!value) return none;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, *value);
  return buffer;
}
