#include "analysis/capacity.h"

#include <algorithm>
#include <cstdio>

#include "analysis/provenance.h"

const char* LimitOf(const TCapacity& c) {
  if (c.Capacity == 0) return nullptr;
  return c.Overlapping == 0 ? "scan_edge" : c.Criterion.Active() ? "conflict" : "overlap";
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
  grid.Criterion = sweep.Criterion;
  grid.Lengths.assign(sweep.Lengths.begin() + static_cast<std::ptrdiff_t>(firstLength),
                      sweep.Lengths.begin() + static_cast<std::ptrdiff_t>(lastLength) + 1);
  for (const TScenario& base : points)
    for (const int32_t spacing : scanned) {
      TScenario point = base;
      point.SpacingPx = spacing;
      grid.Points.push_back(point);
    }
  grid.Scenario = grid.Points.front();
  grid.Energy = false;  // a capacity reports none of it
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
        c.Ticks = sweep.Ticks;
        c.Criterion = sweep.Criterion;
        bool sustained = true;
        for (size_t s = spacings; s-- > 0;) {
          const TLaneSummary& summary = reports[(p * spacings + s) * lengths + l].Lanes[lane];
          const int32_t spacing = scanned[s];
          if (summary.Conflicts > 0) {
            c.Overlapping = spacing;
            c.OverlapTick = summary.FirstConflictTick;
            c.OverlapVehicle = summary.FirstConflictVehicle;
            c.OverlapMetres = summary.FirstConflictMetres;
            c.Overlaps = summary.Conflicts;
            c.ConflictTrain = summary.FirstConflictTrain;
            c.ConflictSeat = summary.FirstConflictSeat;
            c.ConflictState = summary.FirstConflictState;
            c.ConflictAheadState = summary.FirstConflictAheadState;
            break;
          }
          c.Capacity = spacing;
          c.VehiclesEntered = summary.VehiclesEntered;
          c.GapTrend = summary.GapTrend;
          c.ProjectedConflictVehicle = summary.ProjectedConflictVehicle;
          c.Sustained = summary.Sustained;
          sustained = sustained && summary.Sustained;
          if (sustained) c.SustainedCapacity = spacing;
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

const std::vector<const char*> CapacityHorizonColumns = {
    "ticks", "vehicles_entered", "gap_trend_m_per_train", "projected_conflict_vehicle", "sustained",
    "sustained_capacity_px", "sustained_inflow_veh_h", "conflict_train", "conflict_seat", "conflict_state",
    "conflict_ahead_state"};

std::vector<const TScenarioParameter*> CapacityParameters() {
  std::vector<const TScenarioParameter*> list;
  for (const TScenarioParameter& p : ScenarioParameters)
    if (std::string(p.Name) != "spacing_px" && !p.Measure) list.push_back(&p);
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

// A column's name as the rows' criterion has it: with one, what an overlap is called becomes a
// conflict ("overlap_px" is "conflict_px").
std::string ColumnName(const std::string& name, const TCriterion& criterion) {
  const size_t at = name.find("overlap");
  if (!criterion.Active() || at == std::string::npos) return name;
  return name.substr(0, at) + "conflict" + name.substr(at + 7);
}

std::string Decimal(double value, int places) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  return text;
}

// The cells of the columns after CapacityColumns, in the order of CapacityHorizonColumns;
// the criterion's two only where there is one.
std::vector<std::string> HorizonCells(const TCapacity& c, const char* none) {
  const bool conflict = c.Overlapping != 0;
  std::vector<std::string> cells = {
      std::to_string(c.Ticks),
      c.Capacity ? std::to_string(c.VehiclesEntered) : none,
      c.Capacity && c.GapTrend ? Decimal(*c.GapTrend, 5) : none,
      Whole(c.Capacity ? c.ProjectedConflictVehicle : 0, none),
      c.Capacity ? (c.Sustained ? "true" : "false") : none,
      Whole(c.SustainedCapacity, none),
      Inflow(c.SustainedCapacity, none),
      Whole(conflict ? c.ConflictTrain : 0, none),
      Whole(conflict ? c.ConflictSeat : 0, none),
      conflict ? StateName(c.ConflictState) : none,
      conflict ? StateName(c.ConflictAheadState) : none,
  };
  AddCriterionCells(cells, c.Criterion);
  return cells;
}

// What the columns after the capacity's say, for the table's note.
std::string HorizonNote(const TCriterion& criterion) {
  std::string text =
      "ticks: the horizon of every run; vehicles_entered: the vehicles of the lane that entered the track in it, at "
      "capacity_px. gap_trend_m_per_train: there, the least-squares slope of each train's smallest gap against its "
      "train number (over the later half of the trains); projected_conflict_vehicle: the first vehicle of the "
      "first train at which that line is below the criterion's gap (\"-\": none within the fleet); sustained: the "
      "run had no conflict, none is projected and a train behind another passed the end of the line. "
      "sustained_capacity_px: the smallest spacing that, as every larger one scanned, ran sustained. conflict_train, "
      "conflict_seat, conflict_state, conflict_ahead_state: at the denser spacing, its first conflict's rear vehicle's "
      "train (at the end of the run), its seat from the front (1: the leader), its state and that of the vehicle ahead.\n";
  if (criterion.Active()) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "A conflict: a vehicle-tick on the track with a gap below %.2f m or a time gap below %.2f s (a gap "
                  "below 0 always is); \"overlap\" above reads \"conflict\".\n",
                  static_cast<double>(criterion.MinGapM), static_cast<double>(criterion.MinTimeGapS));
    text += line;
  }
  return text;
}

std::vector<std::string> HorizonNames(const TCriterion& criterion) {
  return ColumnsWithCriterion(CapacityHorizonColumns, criterion);
}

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
    std::vector<std::string> cells{Whole(c.Capacity, "-"),     Inflow(c.Capacity, "-"),      Limit(c, "-"),
                                    Whole(c.Overlapping, "-"),  OverlapInflow(c, "-"),        Whole(c.OverlapTick, "-"),
                                    Whole(c.OverlapVehicle, "-"), OverlapPlace(c, "-"),       Whole(c.Overlaps, "-")};
    for (const std::string& cell : HorizonCells(c, "-")) cells.push_back(cell);
    return cells;
  };
  const TCriterion criterion = capacities.empty() ? TCriterion() : capacities.front().Criterion;
  std::vector<std::string> names;
  for (const char* name : CapacityColumns) names.push_back(ColumnName(name, criterion));
  for (const std::string& name : HorizonNames(criterion)) names.push_back(name);
  std::vector<size_t> widths;
  for (const std::string& name : names) widths.push_back(name.size());
  for (const TCapacity& c : capacities) {
    const std::vector<std::string> cells = cellsOf(c);
    for (size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], cells[i].size());
  }
  auto cellsText = [&](const std::vector<std::string>& cells) {
    std::string row;
    for (size_t i = 0; i < cells.size(); ++i) row += std::string(widths[i] - cells[i].size() + 1, ' ') + cells[i];
    return row + "\n";
  };
  text += cellsText(names);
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
  text += HorizonNote(criterion);
  return text;
}

std::string CapacityCsv(const std::vector<TCapacity>& capacities, bool grid) {
  const bool named = ScenarioColumns(capacities, grid);
  const TCriterion criterion = capacities.empty() ? TCriterion() : capacities.front().Criterion;
  std::string text = "length,lane";
  if (named)
    for (const TScenarioParameter* p : NamingParameters()) text += std::string(",") + p->Name;
  for (const char* column : CapacityColumns) text += "," + ColumnName(column, criterion);
  for (const std::string& column : HorizonNames(criterion)) text += "," + column;
  text += "\n";
  for (const TCapacity& c : capacities) {
    text += std::to_string(c.Length) + "," + std::to_string(c.Lane);
    if (named)
      for (const TScenarioParameter* p : NamingParameters()) text += "," + ScenarioValueText(c.Scenario, p->Name);
    text += "," + Whole(c.Capacity, "") + "," + Inflow(c.Capacity, "") + "," + Limit(c, "") + "," +
            Whole(c.Overlapping, "") + "," + OverlapInflow(c, "") + "," + Whole(c.OverlapTick, "") + "," +
            Whole(c.OverlapVehicle, "") + "," + OverlapPlace(c, "") + "," + Whole(c.Overlaps, "");
    for (const std::string& cell : HorizonCells(c, "")) text += "," + cell;
    text += "\n";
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
    const auto key = [&](const char* name) { return "\"" + ColumnName(name, c.Criterion) + "\": "; };
    const std::string limit = LimitOf(c) ? std::string("\"") + LimitOf(c) + "\"" : "null";
    text += std::string(i ? "," : "") + "\n    {\"length\": " + std::to_string(c.Length) + ", \"lane\": " +
            std::to_string(c.Lane) + (grid ? ", \"scenario\": " + ScenarioObject(c.Scenario) : "") +
            ", \"capacity_px\": " + Whole(c.Capacity, "null") + ", \"inflow_veh_h\": " + Inflow(c.Capacity, "null") +
            ", \"limited_by\": " + limit + ", " + key("overlap_px") + Whole(c.Overlapping, "null") +
            ", " + key("overlap_inflow_veh_h") + OverlapInflow(c, "null") + ", " + key("overlap_tick") +
            Whole(c.OverlapTick, "null") + ", " + key("overlap_vehicle") + Whole(c.OverlapVehicle, "null") +
            ", " + key("overlap_m") + OverlapPlace(c, "null") + ", " + key("overlap_vehicle_ticks") + Whole(c.Overlaps, "null");
    const std::vector<std::string> names = HorizonNames(c.Criterion), cells = HorizonCells(c, "null");
    for (size_t k = 0; k < names.size(); ++k) {
      // The states are texts.
      const bool quoted = cells[k] != "null" && (names[k] == "conflict_state" || names[k] == "conflict_ahead_state");
      text += ", \"" + names[k] + "\": " + (quoted ? "\"" + cells[k] + "\"" : cells[k]);
    }
    text += "}";
  }
  text += "\n  ]";
  if (!Provenance.Program.empty()) text += ",\n  \"provenance\": " + ProvenanceJson(Provenance);
  return text + "\n}\n";
}
