#include "cli/report.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// A value with `decimals` places, or `none` when there is nothing to report.
std::string Value(const std::optional<double>& v, int decimals, const char* none) {
  return v ? Format("%.*f", decimals, *v) : std::string(none);
}

struct TMetric {
  const char* Label;  // table
  const char* Key;    // JSON and CSV
  std::string (*Text)(const TLaneSummary&, const char* none);
};

const TMetric Metrics[] = {
    {"trains started", "trains_started",
     [](const TLaneSummary& s, const char*) { return std::to_string(s.TrainsStarted); }},
    {"trains at line speed", "trains_at_line_speed",
     [](const TLaneSummary& s, const char*) { return std::to_string(s.TrainsAtLineSpeed); }},
    {"trains split", "trains_split",
     [](const TLaneSummary& s, const char*) { return std::to_string(s.TrainsSplit); }},
    {"vehicles past the end (5 km)", "vehicles_past_end",
     [](const TLaneSummary& s, const char*) { return std::to_string(s.VehiclesPastEnd); }},
    {"mean time, entry to accelerating (s)", "mean_time_to_accel_s",
     [](const TLaneSummary& s, const char* none) { return Value(s.MeanTimeToAccel, 3, none); }},
    {"max time, entry to accelerating (s)", "max_time_to_accel_s",
     [](const TLaneSummary& s, const char* none) { return Value(s.MaxTimeToAccel, 3, none); }},
    {"mean time, entry to line speed (s)", "mean_time_to_line_speed_s",
     [](const TLaneSummary& s, const char* none) { return Value(s.MeanTimeToLineSpeed, 3, none); }},
    {"max time, entry to line speed (s)", "max_time_to_line_speed_s",
     [](const TLaneSummary& s, const char* none) { return Value(s.MaxTimeToLineSpeed, 3, none); }},
    {"mean distance at line speed (m)", "mean_line_speed_distance_m",
     [](const TLaneSummary& s, const char* none) { return Value(s.MeanLineSpeedDistance, 3, none); }},
    {"smallest gap on the track (m)", "min_gap_m",
     [](const TLaneSummary& s, const char* none) { return Value(s.MinGap, 4, none); }},
    {"  at tick", "min_gap_tick",
     [](const TLaneSummary& s, const char* none) {
       return s.MinGap ? std::to_string(s.MinGapTick) : std::string(none);
     }},
    {"  rear vehicle of the pair", "min_gap_vehicle",
     [](const TLaneSummary& s, const char* none) {
       return s.MinGap ? std::to_string(s.MinGapVehicle) : std::string(none);
     }},
    {"throughput at the end (vehicles/h)", "throughput_veh_per_h",
     [](const TLaneSummary& s, const char*) { return Format("%.1f", s.Throughput); }},
};

std::string Heading(const TRunReport& r) {
  std::string text = Format("Train length %d, %d ticks (%.1f s), seed %llu\n", r.Length, r.Ticks,
                            static_cast<double>(r.Ticks * SecondsPerTick),
                            static_cast<unsigned long long>(r.Seed));
  for (const TLengthChange& c : r.LengthChanges)
    text += Format("Lane 2 train length set to %d before tick %d\n", c.Length, c.Tick);
  return text;
}

std::string LaneJson(const TLaneSummary& s, const char* indent) {
  std::string text = "{";
  bool first = true;
  for (const TMetric& m : Metrics) {
    text += Format("%s\n%s  \"%s\": %s", first ? "" : ",", indent, m.Key, m.Text(s, "null").c_str());
    first = false;
  }
  return text + "\n" + indent + "}";
}

}  // namespace

std::string RunTable(const TRunReport& report) {
  std::string text = Heading(report) + "\n";
  text += Format("%-38s %12s %12s\n", "", "lane 1", "lane 2");
  for (const TMetric& m : Metrics)
    text += Format("%-38s %12s %12s\n", m.Label, m.Text(report.Lanes[0], "-").c_str(),
                   m.Text(report.Lanes[1], "-").c_str());
  return text;
}

std::string RunJson(const TRunReport& report) {
  std::string text = Format("{\n  \"length\": %d,\n  \"ticks\": %d,\n  \"seconds\": %.4f,\n  \"seed\": %llu,\n",
                            report.Length, report.Ticks, static_cast<double>(report.Ticks * SecondsPerTick),
                            static_cast<unsigned long long>(report.Seed));
  text += "  \"set_length2\": [";
  for (size_t i = 0; i < report.LengthChanges.size(); ++i)
    text += Format("%s{\"tick\": %d, \"length\": %d}", i ? ", " : "", report.LengthChanges[i].Tick,
                   report.LengthChanges[i].Length);
  text += "],\n";
  text += "  \"lane1\": " + LaneJson(report.Lanes[0], "  ") + ",\n";
  text += "  \"lane2\": " + LaneJson(report.Lanes[1], "  ") + "\n}\n";
  return text;
}

std::string CompareCsv(const std::vector<TRunReport>& reports) {
  std::string text = "length,lane";
  for (const TMetric& m : Metrics) text += std::string(",") + m.Key;
  text += "\n";
  for (const TRunReport& r : reports)
    for (int lane = 0; lane < 2; ++lane) {
      text += Format("%d,%d", r.Length, lane + 1);
      for (const TMetric& m : Metrics) text += "," + m.Text(r.Lanes[lane], "");
      text += "\n";
    }
  return text;
}

std::string CompareTable(const std::vector<TRunReport>& reports) {
  std::string text;
  if (!reports.empty())
    text += Format("%d ticks (%.1f s) per run, seed %llu\n\n", reports[0].Ticks,
                   static_cast<double>(reports[0].Ticks * SecondsPerTick),
                   static_cast<unsigned long long>(reports[0].Seed));
  text += Format("%6s %4s %7s %7s %6s %6s %9s %9s %9s %9s %9s %8s %10s\n", "length", "lane", "started",
                 "at_line", "split", "past", "accel_s", "accel_max", "line_s", "line_max", "line_m",
                 "gap_m", "veh_per_h");
  for (const TRunReport& r : reports)
    for (int lane = 0; lane < 2; ++lane) {
      const TLaneSummary& s = r.Lanes[lane];
      text += Format("%6d %4d %7d %7d %6d %6d %9s %9s %9s %9s %9s %8s %10.1f\n", r.Length, lane + 1,
                     s.TrainsStarted, s.TrainsAtLineSpeed, s.TrainsSplit, s.VehiclesPastEnd,
                     Value(s.MeanTimeToAccel, 2, "-").c_str(), Value(s.MaxTimeToAccel, 2, "-").c_str(),
                     Value(s.MeanTimeToLineSpeed, 2, "-").c_str(), Value(s.MaxTimeToLineSpeed, 2, "-").c_str(),
                     Value(s.MeanLineSpeedDistance, 1, "-").c_str(), Value(s.MinGap, 3, "-").c_str(),
                     s.Throughput);
    }
  text +=
      "\nstarted, at_line, split: trains; past: vehicles past the 5 km end; accel_s, line_s: mean s from\n"
      "the last vehicle's entry to accelerating / line speed (_max: maximum); line_m: mean distance (m) of\n"
      "the last vehicle at line speed; gap_m: smallest gap on the track; veh_per_h: throughput at the end.\n";
  return text;
}

std::string CompareJson(const std::vector<TRunReport>& reports) {
  std::string text = "[";
  for (size_t i = 0; i < reports.size(); ++i) {
    const TRunReport& r = reports[i];
    for (int lane = 0; lane < 2; ++lane) {
      std::string lanejson = LaneJson(r.Lanes[lane], "  ");
      text += Format("%s\n  {\"length\": %d, \"lane\": %d, \"ticks\": %d, \"seed\": %llu, \"metrics\": ",
                     (i || lane) ? "," : "", r.Length, lane + 1, r.Ticks,
                     static_cast<unsigned long long>(r.Seed));
      text += lanejson + "}";
    }
  }
  return text + "\n]\n";
}
