#include "cli/report.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

#include "cli/metrics.h"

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
    text += Format("%s\n%s  \"%s\": %s", first ? "" : ",", indent, m.Key, MetricText(m, s, m.Decimals, "null").c_str());
    first = false;
  }
  return text + "\n" + indent + "}";
}

}  // namespace

std::string RunTable(const TRunReport& report) {
  std::string text = Heading(report) + "\n";
  text += Format("%-38s", "");
  for (const TLane& lane : Lanes) text += Format(" %12s", ("lane " + std::to_string(lane.Number)).c_str());
  text += "\n";
  for (const TMetric& m : Metrics) {
    text += Format("%-38s", m.Label);
    for (int32_t lane = 0; lane < LaneCount; ++lane)
      text += Format(" %12s", MetricText(m, report.Lanes[lane], m.Decimals, "-").c_str());
    text += "\n";
  }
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
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    text += Format("  \"lane%d\": ", Lanes[lane].Number) + LaneJson(report.Lanes[lane], "  ") +
            (lane + 1 < LaneCount ? ",\n" : "\n}\n");
  return text;
}

std::string CompareCsv(const std::vector<TRunReport>& reports) {
  std::string text = "length,lane";
  for (const TMetric& m : Metrics) text += std::string(",") + m.Key;
  text += "\n";
  for (const TRunReport& r : reports)
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      text += Format("%d,%d", r.Length, Lanes[lane].Number);
      for (const TMetric& m : Metrics) text += "," + MetricText(m, r.Lanes[lane], m.Decimals, "");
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
  text += Format("%6s %4s", "length", "lane");
  for (const TMetric& m : Metrics)
    if (m.Column) text += Format(" %*s", m.ColumnWidth, m.Column);
  text += "\n";
  for (const TRunReport& r : reports)
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      text += Format("%6d %4d", r.Length, Lanes[lane].Number);
      for (const TMetric& m : Metrics)
        if (m.Column) text += Format(" %*s", m.ColumnWidth, MetricText(m, r.Lanes[lane], m.ColumnDecimals, "-").c_str());
      text += "\n";
    }
  text += "\n";
  for (const TMetric& m : Metrics)
    if (m.Column) text += Format("%-10s %s\n", m.Column, m.Label);
  return text;
}

std::string CompareJson(const std::vector<TRunReport>& reports) {
  std::string text = "[";
  for (size_t i = 0; i < reports.size(); ++i) {
    const TRunReport& r = reports[i];
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      std::string lanejson = LaneJson(r.Lanes[lane], "  ");
      text += Format("%s\n  {\"length\": %d, \"lane\": %d, \"ticks\": %d, \"seed\": %llu, \"metrics\": ",
                     (i || lane) ? "," : "", r.Length, Lanes[lane].Number, r.Ticks,
                     static_cast<unsigned long long>(r.Seed));
      text += lanejson + "}";
    }
  }
  return text + "\n]\n";
}
