#include "analysis/capacity.h"

#include <algorithm>
#include <cstdio>

#include "analysis/scenario.h"

TCapacitySpacings CapacitySpacingsOf(const TSweep& sweep) {
  // Every length's range holds the spacings scanned: the longest train's is the narrowest.
  const int32_t longest = *std::max_element(sweep.Lengths.begin(), sweep.Lengths.end());
  const TSpacingRange range = SpacingRangeFor(sweep.Scenario, sweep.Ticks, longest);
  // A small fleet raises the least above the usual top: then every spacing the run can have.
  const int32_t top = range.Least > DefaultCapacityTop ? range.Most : std::min(range.Most, DefaultCapacityTop);
  return {range.Least, range.Most, top};
}

bool FindCapacity(const TSweep& sweep, int32_t from, int32_t to, std::vector<TCapacity>& capacities,
                  std::string& failure) {
  TSweep grid = sweep;
  grid.Points.clear();
  for (int32_t spacing = from; spacing <= to; ++spacing) {
    TScenario point = sweep.Scenario;
    point.SpacingPx = spacing;
    grid.Points.push_back(point);
  }
  grid.Shard = grid.Shards = 1;
  std::vector<TRunReport> reports;
  if (!RunEveryLength(grid, reports, failure)) return false;
  // Reports are by spacing, then length. Scanned from the largest spacing down, the first with
  // an overlap ends the spacings the lane forms trains from.
  const size_t lengths = sweep.Lengths.size();
  capacities.clear();
  for (size_t l = 0; l < lengths; ++l)
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      TCapacity c;
      c.Length = sweep.Lengths[l];
      c.Lane = Lanes[lane].Number;
      for (size_t p = grid.Points.size(); p-- > 0;) {
        const TLaneSummary& s = reports[p * lengths + l].Lanes[lane];
        if (s.Overlaps > 0) {
          c.Overlapping = grid.Points[p].SpacingPx;
          c.OverlapTick = s.FirstOverlapTick;
          c.OverlapVehicle = s.FirstOverlapVehicle;
          c.OverlapMetres = s.FirstOverlapMetres;
          c.Overlaps = s.Overlaps;
          break;
        }
        c.Capacity = grid.Points[p].SpacingPx;
      }
      capacities.push_back(c);
    }
  return true;
}

namespace {

std::string Inflow(int32_t spacing, const char* none) {
  if (spacing == 0) return none;
  TScenario s;
  s.SpacingPx = spacing;
  char text[32];
  std::snprintf(text, sizeof text, "%.1Lf", InflowOf(s));
  return text;
}

std::string Whole(int64_t value, const char* none) { return value == 0 ? none : std::to_string(value); }

// Where the first overlap was, m to a decimetre; `none` without one.
std::string OverlapPlace(const TCapacity& c, const char* none) {
  if (c.Overlapping == 0) return none;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", c.OverlapMetres);
  return text;
}

// The scenario the spacings were scanned in, without its spacing.
std::string ScenarioWords(const TScenario& scenario) {
  std::string text;
  for (const TScenarioParameter& p : ScenarioParameters)
    if (std::string(p.Name) != "spacing_px")
      text += (text.empty() ? "" : ", ") + std::string(p.Name) + " " + ScenarioValueText(scenario, p.Name);
  return text;
}

}  // namespace

std::string CapacityTable(const std::vector<TCapacity>& capacities, const TScenario& scenario, int32_t from, int32_t to) {
  char line[256];
  std::snprintf(line, sizeof line, "Spacings %d to %d px scanned (%s)\n\n", from, to, ScenarioWords(scenario).c_str());
  std::string text = line;
  std::snprintf(line, sizeof line, "%6s %4s %11s %11s %13s %12s %15s %9s %13s\n", "length", "lane", "capacity_px",
                "inflow_veh_h", "overlap_px", "overlap_tick", "overlap_vehicle", "overlap_m", "vehicle_ticks");
  text += line;
  for (const TCapacity& c : capacities) {
    std::snprintf(line, sizeof line, "%6d %4d %11s %11s %13s %12s %15s %9s %13s\n", c.Length, c.Lane,
                  Whole(c.Capacity, "-").c_str(), Inflow(c.Capacity, "-").c_str(), Whole(c.Overlapping, "-").c_str(),
                  Whole(c.OverlapTick, "-").c_str(), Whole(c.OverlapVehicle, "-").c_str(), OverlapPlace(c, "-").c_str(),
                  Whole(c.Overlaps, "-").c_str());
    text += line;
  }
  text +=
      "\ncapacity_px: the smallest spacing from which the lane ran without an overlap, as every larger one scanned "
      "did (inflow_veh_h its inflow); overlap_px: the next smaller, the largest with an overlap, whose first tick "
      "with one, the rear vehicle of that overlap and where it was (m), and the vehicle-ticks with a gap below 0 "
      "follow. \"-\": none in the spacings scanned.\n";
  return text;
}

std::string CapacityCsv(const std::vector<TCapacity>& capacities) {
  std::string text =
      "length,lane,capacity_px,inflow_veh_h,overlap_px,overlap_tick,overlap_vehicle,overlap_m,overlap_vehicle_ticks\n";
  for (const TCapacity& c : capacities)
    text += std::to_string(c.Length) + "," + std::to_string(c.Lane) + "," + Whole(c.Capacity, "") + "," +
            Inflow(c.Capacity, "") + "," + Whole(c.Overlapping, "") + "," + Whole(c.OverlapTick, "") + "," +
            Whole(c.OverlapVehicle, "") + "," + OverlapPlace(c, "") + "," + Whole(c.Overlaps, "") + "\n";
  return text;
}

std::string CapacityJson(const std::vector<TCapacity>& capacities, const TScenario& scenario, int32_t from, int32_t to) {
  std::string text = "{\n  \"spacings_px\": [" + std::to_string(from) + ", " + std::to_string(to) + "],\n  \"scenario\": {";
  bool first = true;
  for (const TScenarioParameter& p : ScenarioParameters)
    if (std::string(p.Name) != "spacing_px") {
      text += std::string(first ? "" : ", ") + "\"" + p.Name + "\": " + ScenarioValueText(scenario, p.Name);
      first = false;
    }
  text += "},\n  \"capacity\": [";
  for (size_t i = 0; i < capacities.size(); ++i) {
    const TCapacity& c = capacities[i];
    text += std::string(i ? "," : "") + "\n    {\"length\": " + std::to_string(c.Length) + ", \"lane\": " +
            std::to_string(c.Lane) + ", \"capacity_px\": " + Whole(c.Capacity, "null") + ", \"inflow_veh_h\": " +
            Inflow(c.Capacity, "null") + ", \"overlap_px\": " + Whole(c.Overlapping, "null") +
            ", \"overlap_tick\": " + Whole(c.OverlapTick, "null") + ", \"overlap_vehicle\": " +
            Whole(c.OverlapVehicle, "null") + ", \"overlap_m\": " + OverlapPlace(c, "null") +
            ", \"overlap_vehicle_ticks\": " + Whole(c.Overlaps, "null") + "}";
  }
  return text + "\n  ]\n}\n";
}
