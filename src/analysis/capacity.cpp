#include "analysis/capacity.h"

#include <algorithm>
#include <cstdio>

const char* LimitOf(const TCapacity& c) {
  if (c.Capacity == 0) return nullptr;
  return c.Overlapping == 0 ? "scan_edge" : "overlap";
}

TCapacitySpacings CapacitySpacingsOf(const TSweep& sweep) {
  // Every length's range holds the spacings scanned: the longest train's is the narrowest, and
  // of a grid the points' common range.
  const int32_t longest = *std::max_element(sweep.Lengths.begin(), sweep.Lengths.end());
  TCapacitySpacings s{0, 0, 0};
  bool first = true;
  for (const TScenario& point : sweep.Points.empty() ? std::vector<TScenario>{sweep.Scenario} : sweep.Points) {
    const TSpacingRange range = SpacingRangeFor(point, sweep.Ticks, longest);
    s.Least = first ? range.Least : std::max(s.Least, range.Least);
    s.Most = first ? range.Most : std::min(s.Most, range.Most);
    first = false;
  }
  // A small fleet raises the least above the usual top: then every spacing the runs can have.
  s.Top = s.Least > DefaultCapacityTop ? s.Most : std::min(s.Most, DefaultCapacityTop);
  return s;
}

namespace {

// The capacities of the lengths Lengths[firstLength..lastLength] in each of `points`, from one
// set of runs: every spacing of each point at each of those lengths.
bool ScanPoints(const TSweep& sweep, const std::vector<TScenario>& points, size_t firstLength, size_t lastLength,
                const std::vector<int32_t>& scanned, std::vector<TCapacity>& capacities, std::string& failure) {
  TSweep grid;
  grid.Ticks = sweep.Ticks;
  grid.Seed = sweep.Seed;
  grid.Detectors = sweep.Detectors;
  grid.Lengths.assign(sweep.Lengths.begin() + static_cast<std::ptrdiff_t>(firstLength),
                      sweep.Lengths.begin() + static_cast<std::ptrdiff_t>(lastLength) + 1);
  for (const TScenario& base : points)
    for (const int32_t spacing : scanned) {
      TScenario point = base;
      point.SpacingPx = spacing;
      grid.Points.push_back(point);
    }
  grid.Scenario = grid.Points.front();
  std::vector<TRunReport> reports;
  if (!RunEveryLength(grid, reports, failure)) return false;
  // Reports are by point, spacing, then length. Scanned from the largest spacing down, the
  // first with an overlap ends the spacings the lane forms trains from.
  const size_t lengths = grid.Lengths.size(), spacings = scanned.size();
  for (size_t p = 0; p < points.size(); ++p)
    for (size_t l = 0; l < lengths; ++l)
      for (int32_t lane = 0; lane < LaneCount; ++lane) {
        TCapacity c;
        c.Scenario = points[p];
        c.Length = grid.Lengths[l];
        c.Lane = Lanes[lane].Number;
        for (size_t s = spacings; s-- > 0;) {
          const TLaneSummary& summary = reports[(p * spacings + s) * lengths + l].Lanes[lane];
          const int32_t spacing = scanned[s];
          if (summary.Overlaps > 0) {
            c.Overlapping = spacing;
            c.OverlapTick = summary.FirstOverlapTick;
            c.OverlapVehicle = summary.FirstOverlapVehicle;
            c.OverlapMetres = summary.FirstOverlapMetres;
            c.Overlaps = summary.Overlaps;
            break;
          }
          c.Capacity = spacing;
        }
        capacities.push_back(c);
      }
  return true;
}

}  // namespace

std::vector<int32_t> SpacingsFromTo(int32_t from, int32_t to) {
  std::vector<int32_t> spacings;
  for (int32_t s = from; s <= to; ++s) spacings.push_back(s);
  return spacings;
}

bool FindCapacity(const TSweep& sweep, int32_t from, int32_t to, std::vector<TCapacity>& capacities,
                  std::string& failure) {
  return FindCapacity(sweep, SpacingsFromTo(from, to), capacities, failure);
}

std::string SpacingsText(const std::vector<int32_t>& spacings) {
  if (spacings.empty()) return "";
  const bool consecutive = spacings.back() - spacings.front() + 1 == static_cast<int32_t>(spacings.size());
  if (consecutive) return std::to_string(spacings.front()) + " to " + std::to_string(spacings.back());
  std::string text;
  for (const int32_t s : spacings) text += (text.empty() ? "" : ", ") + std::to_string(s);
  return text;
}

bool FindCapacity(const TSweep& sweep, const std::vector<int32_t>& spacings, std::vector<TCapacity>& capacities,
                  std::string& failure) {
  capacities.clear();
  const std::vector<TScenario> all = sweep.Points.empty() ? std::vector<TScenario>{sweep.Scenario} : sweep.Points;
  const size_t lengths = sweep.Lengths.size();
  // The part's points and lengths, consecutive in the order of the whole: a tail of lengths of
  // one point, whole points, a head of another. Points that take the same lengths are scanned
  // in one set of runs, so that the runs of whole points share the processors.
  const TSweepPart part = PartOf(sweep);
  std::vector<TScenario> points;
  size_t firstLength = 0, lastLength = 0;
  for (int32_t i = part.First; i < part.First + part.Count;) {
    const size_t p = static_cast<size_t>(i) / lengths, l = static_cast<size_t>(i) % lengths;
    const size_t last = std::min(lengths - 1, l + static_cast<size_t>(part.First + part.Count - 1 - i));
    if (!points.empty() && (l != firstLength || last != lastLength)) {
      if (!ScanPoints(sweep, points, firstLength, lastLength, spacings, capacities, failure)) return false;
      points.clear();
    }
    points.push_back(all[p]);
    firstLength = l;
    lastLength = last;
    i += static_cast<int32_t>(last - l + 1);
  }
  if (!points.empty() && !ScanPoints(sweep, points, firstLength, lastLength, spacings, capacities, failure))
    return false;
  return true;
}

const std::vector<const char*> CapacityColumns = {
    "capacity_px", "inflow_veh_h", "limited_by", "overlap_px", "overlap_inflow_veh_h", "overlap_tick",
    "overlap_vehicle", "overlap_m", "overlap_vehicle_ticks"};

std::vector<const TScenarioParameter*> CapacityParameters() {
  std::vector<const TScenarioParameter*> list;
  for (const TScenarioParameter& p : ScenarioParameters)
    if (std::string(p.Name) != "spacing_px") list.push_back(&p);
  return list;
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

// The inflow at which the lane overlapped, the other end of the capacity's interval.
std::string OverlapInflow(const TCapacity& c, const char* none) { return Inflow(c.Overlapping, none); }

std::string Limit(const TCapacity& c, const char* none) { return LimitOf(c) ? LimitOf(c) : none; }

std::string Whole(int64_t value, const char* none) { return value == 0 ? none : std::to_string(value); }

// Where the first overlap was, m to a decimetre; `none` without one.
std::string OverlapPlace(const TCapacity& c, const char* none) {
  if (c.Overlapping == 0) return none;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", c.OverlapMetres);
  return text;
}

std::vector<const TScenarioParameter*> NamingParameters() { return CapacityParameters(); }

bool IsDefaultApartFromSpacing(TScenario s) {
  s.SpacingPx = TScenario().SpacingPx;
  return IsDefaultScenario(s);
}

// Whether the rows name their scenario in columns.
bool ScenarioColumns(const std::vector<TCapacity>& capacities, bool grid) {
  return grid || std::any_of(capacities.begin(), capacities.end(),
                             [](const TCapacity& c) { return !IsDefaultApartFromSpacing(c.Scenario); });
}

// The scenario the spacings were scanned in, without its spacing.
std::string ScenarioWords(const TScenario& scenario) {
  std::string text;
  for (const TScenarioParameter* p : NamingParameters())
    text += (text.empty() ? "" : ", ") + std::string(p->Name) + " " + ScenarioValueText(scenario, p->Name);
  return text;
}

std::string ScenarioObject(const TScenario& scenario) {
  std::string text = "{";
  bool first = true;
  for (const TScenarioParameter* p : NamingParameters()) {
    text += std::string(first ? "" : ", ") + "\"" + p->Name + "\": " + ScenarioValueText(scenario, p->Name);
    first = false;
  }
  return text + "}";
}

}  // namespace

std::string CapacityTable(const std::vector<TCapacity>& capacities, const TScenario& scenario,
                          const std::vector<int32_t>& spacings, bool grid) {
  char line[512];
  std::string text = "Spacings " + SpacingsText(spacings) + " px scanned " +
                     (grid ? "in each scenario" : "(" + ScenarioWords(scenario) + ")") + "\n\n";
  // A grid's rows name their scenario after the length and lane, as in the CSV; each column
  // as wide as its widest entry.
  std::vector<std::pair<const char*, size_t>> columns;
  if (grid)
    for (const TScenarioParameter* p : NamingParameters()) {
      size_t width = std::string(p->Name).size();
      for (const TCapacity& c : capacities) width = std::max(width, ScenarioValueText(c.Scenario, p->Name).size());
      columns.emplace_back(p->Name, width);
    }
  auto scenarioCells = [&](const TCapacity* c) {
    std::string cells;
    char cell[64];
    for (const auto& [name, width] : columns) {
      std::snprintf(cell, sizeof cell, " %*s", static_cast<int>(width),
                    c ? ScenarioValueText(c->Scenario, name).c_str() : name);
      cells += cell;
    }
    return cells;
  };
  std::snprintf(line, sizeof line, "%6s %4s", "length", "lane");
  text += line;
  text += scenarioCells(nullptr);
  // The columns of the CSV, each as wide as its name or its widest value.
  auto cellsOf = [](const TCapacity& c) {
    return std::vector<std::string>{Whole(c.Capacity, "-"),     Inflow(c.Capacity, "-"),      Limit(c, "-"),
                                    Whole(c.Overlapping, "-"),  OverlapInflow(c, "-"),        Whole(c.OverlapTick, "-"),
                                    Whole(c.OverlapVehicle, "-"), OverlapPlace(c, "-"),       Whole(c.Overlaps, "-")};
  };
  std::vector<size_t> widths;
  for (const char* name : CapacityColumns) widths.push_back(std::string(name).size());
  for (const TCapacity& c : capacities) {
    const std::vector<std::string> cells = cellsOf(c);
    for (size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], cells[i].size());
  }
  auto cellsText = [&](const std::vector<std::string>& cells) {
    std::string row;
    for (size_t i = 0; i < cells.size(); ++i) row += std::string(widths[i] - cells[i].size() + 1, ' ') + cells[i];
    return row + "\n";
  };
  text += cellsText(std::vector<std::string>(CapacityColumns.begin(), CapacityColumns.end()));
  for (const TCapacity& c : capacities) {
    std::snprintf(line, sizeof line, "%6d %4d", c.Length, c.Lane);
    text += line;
    text += scenarioCells(&c);
    text += cellsText(cellsOf(c));
  }
  text +=
      "\ncapacity_px: the smallest spacing from which the lane ran without an overlap, as every larger one scanned "
      "did (inflow_veh_h its inflow). limited_by: overlap when the next smaller spacing, overlap_px, had one (the "
      "capacity lies between inflow_veh_h and overlap_inflow_veh_h); scan_edge when none down to the least spacing "
      "scanned had one (the capacity is inflow_veh_h or more). At overlap_px follow its first tick with an overlap, "
      "the rear vehicle of that overlap and where it was (m), and the vehicle-ticks with a gap below 0. \"-\": none "
      "in the spacings scanned.\n";
  return text;
}

std::string CapacityCsv(const std::vector<TCapacity>& capacities, bool grid) {
  const bool named = ScenarioColumns(capacities, grid);
  std::string text = "length,lane";
  if (named)
    for (const TScenarioParameter* p : NamingParameters()) text += std::string(",") + p->Name;
  for (const char* column : CapacityColumns) text += std::string(",") + column;
  text += "\n";
  for (const TCapacity& c : capacities) {
    text += std::to_string(c.Length) + "," + std::to_string(c.Lane);
    if (named)
      for (const TScenarioParameter* p : NamingParameters()) text += "," + ScenarioValueText(c.Scenario, p->Name);
    text += "," + Whole(c.Capacity, "") + "," + Inflow(c.Capacity, "") + "," + Limit(c, "") + "," +
            Whole(c.Overlapping, "") + "," + OverlapInflow(c, "") + "," + Whole(c.OverlapTick, "") + "," +
            Whole(c.OverlapVehicle, "") + "," + OverlapPlace(c, "") + "," + Whole(c.Overlaps, "") + "\n";
  }
  return text;
}

std::string CapacityJson(const std::vector<TCapacity>& capacities, const TScenario& scenario,
                         const std::vector<int32_t>& spacings, bool grid) {
  // The least and the largest spacing scanned; every one of them too where they are not consecutive.
  std::string text = "{\n  \"spacings_px\": [" + std::to_string(spacings.front()) + ", " +
                     std::to_string(spacings.back()) + "],\n";
  if (SpacingsText(spacings).find(',') != std::string::npos)
    text += "  \"spacings_scanned_px\": [" + SpacingsText(spacings) + "],\n";
  if (!grid) text += "  \"scenario\": " + ScenarioObject(scenario) + ",\n";
  text += "  \"capacity\": [";
  for (size_t i = 0; i < capacities.size(); ++i) {
    const TCapacity& c = capacities[i];
    const std::string limit = LimitOf(c) ? std::string("\"") + LimitOf(c) + "\"" : "null";
    text += std::string(i ? "," : "") + "\n    {\"length\": " + std::to_string(c.Length) + ", \"lane\": " +
            std::to_string(c.Lane) + (grid ? ", \"scenario\": " + ScenarioObject(c.Scenario) : "") +
            ", \"capacity_px\": " + Whole(c.Capacity, "null") + ", \"inflow_veh_h\": " + Inflow(c.Capacity, "null") +
            ", \"limited_by\": " + limit + ", \"overlap_px\": " + Whole(c.Overlapping, "null") +
            ", \"overlap_inflow_veh_h\": " + OverlapInflow(c, "null") + ", \"overlap_tick\": " +
            Whole(c.OverlapTick, "null") + ", \"overlap_vehicle\": " + Whole(c.OverlapVehicle, "null") +
            ", \"overlap_m\": " + OverlapPlace(c, "null") + ", \"overlap_vehicle_ticks\": " + Whole(c.Overlaps, "null") +
            "}";
  }
  return text + "\n  ]\n}\n";
}
