#include "analysis/report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "analysis/metrics.h"
#include "analysis/provenance.h"
#include "analysis/scenario.h"

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // As long as the text is: a lane's list of 32 detectors runs to thousands of characters.
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// The scenario in one line, when it is not the default: "Scenario: spacing_px 14 (4624.5 veh/h), ...".
// The energy measure's parameters, when they are not the defaults: "Energy measure: mass_kg 1000, ...".
std::string EnergyLine(const TScenario& scenario) {
  return IsDefaultEnergy(scenario) ? "" : "Energy measure: " + EnergyScenarioWords(scenario) + "\n";
}

std::string ScenarioLine(const TScenario& scenario) {
  if (IsDefaultScenario(scenario)) return EnergyLine(scenario);
  std::string text = "Scenario:";
  for (const TScenarioParameter& p : ScenarioParameters) {
    if (p.Measure) continue;
    text += std::string(text.size() > 9 ? ", " : " ") + p.Name + " " + ScenarioValueText(scenario, p.Name);
    if (std::string(p.Name) == "spacing_px") text += Format(" (%.1Lf veh/h)", InflowOf(scenario));
  }
  return text + "\n" + EnergyLine(scenario);
}

bool AnyEnergy(const std::vector<TRunReport>& reports) {
  return std::any_of(reports.begin(), reports.end(), [](const TRunReport& r) { return !IsDefaultEnergy(r.Scenario); });
}

bool AnyScenario(const std::vector<TRunReport>& reports) {
  return std::any_of(reports.begin(), reports.end(), [](const TRunReport& r) { return !IsDefaultScenario(r.Scenario); });
}

std::string Heading(const TRunReport& r) {
  std::string text = Format("Train length %d, %d ticks (%.1f s), seed %llu\n", r.Length, r.Ticks,
                            static_cast<double>(r.Ticks * SecondsPerTick), static_cast<unsigned long long>(r.Seed));
  for (const TLengthChange& c : r.LengthChanges)
    text += Format("Lane 2 train length set to %d before tick %d\n", c.Length, c.Tick);
  return text + ScenarioLine(r.Scenario);
}

// One lane's metrics as a JSON object. Metrics of a group become one object under the
// group's key; the detectors become a list with one object per detector.
std::string LaneJson(const std::vector<TMetric>& metrics, const TLaneSummary& s, const char* indent) {
  std::string text = "{";
  bool firstEntry = true;
  auto entry = [&](const std::string& key, const std::string& value) {
    text += Format("%s\n%s  \"%s\": %s", firstEntry ? "" : ",", indent, key.c_str(), value.c_str());
    firstEntry = false;
  };
  for (size_t i = 0; i < metrics.size();) {
    const TMetric& m = metrics[i];
    if (m.Group.empty()) {
      entry(m.Key, MetricText(m, s, "null"));
      ++i;
      continue;
    }
    const bool list = m.Group == "detectors";
    std::string value = list ? "[" : "{";
    int32_t detector = -2;
    size_t j = i;
    for (; j < metrics.size() && metrics[j].Group == m.Group; ++j) {
      const TMetric& g = metrics[j];
      if (list && g.Detector != detector) {
        value += (detector == -2 ? "" : "}, ") + Format("{\"at_m\": %d", s.Detectors[g.Detector].AtMetres);
        detector = g.Detector;
      }
      value += Format("%s\"%s\": %s", list || j > i ? ", " : "", g.JsonKey.c_str(), MetricText(g, s, "null").c_str());
    }
    value += list ? (detector == -2 ? "]" : "}]") : "}";
    entry(m.Group, value);
    i = j;
  }
  return text + "\n" + indent + "}";
}

std::string Indented(const std::string& text, const std::string& indent) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    out += (line.empty() ? "" : indent) + line + (end == std::string::npos ? "" : "\n");
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

}  // namespace

const std::vector<const char*> HorizonColumns = {
    "ticks", "vehicles_entered", "trend_trains", "gap_trend_m_per_train", "projected_conflict_vehicle", "sustained",
    "conflict_tick", "conflict_vehicle", "conflict_train", "conflict_seat", "conflict_state", "conflict_ahead_state",
    "conflict_m", "conflicted"};

std::vector<std::string> ColumnsWithCriterion(const std::vector<const char*>& columns, const TCriterion& criterion) {
  std::vector<std::string> names(columns.begin(), columns.end());
  if (criterion.Active()) {
    names.push_back("min_gap_m");
    names.push_back("min_time_gap_s");
  }
  return names;
}

void AddCriterionCells(std::vector<std::string>& cells, const TCriterion& criterion) {
  if (!criterion.Active()) return;
  cells.push_back(Format("%.2f", static_cast<double>(criterion.MinGapM)));
  cells.push_back(Format("%.2f", static_cast<double>(criterion.MinTimeGapS)));
}

std::vector<std::string> HorizonColumnsOf(const TCriterion& criterion) {
  return ColumnsWithCriterion(HorizonColumns, criterion);
}

std::vector<std::string> HorizonCellsOf(const TRunReport& r, int32_t lane, const TCriterion& criterion,
                                        const char* none) {
  const TLaneSummary& s = r.Lanes[lane];
  const bool conflict = s.Conflicts > 0;
  auto whole = [&](int64_t value, bool have) { return have ? std::to_string(value) : std::string(none); };
  std::vector<std::string> cells = {
      std::to_string(r.Ticks),
      std::to_string(s.VehiclesEntered),
      std::to_string(s.TrendTrains),
      s.GapTrend ? Format("%.5f", *s.GapTrend) : none,
      whole(s.ProjectedConflictVehicle, s.ProjectedConflictVehicle != 0),
      s.Sustained ? "true" : "false",
      whole(s.FirstConflictTick, conflict),
      whole(s.FirstConflictVehicle, conflict),
      whole(s.FirstConflictTrain, conflict && s.FirstConflictTrain != 0),
      whole(s.FirstConflictSeat, conflict),
      conflict ? StateName(s.FirstConflictState) : none,
      conflict ? StateName(s.FirstConflictAheadState) : none,
      conflict ? Format("%.1f", s.FirstConflictMetres) : none,
      conflict ? "true" : "false",
  };
  AddCriterionCells(cells, criterion);
  return cells;
}

TRunReport ReportOf(const TRunOptions& options, const TRunResult& result) {
  TRunReport report;
  report.Scenario = options.Scenario;
  report.Length = options.Length;
  report.Ticks = options.Ticks;
  report.Seed = options.Seed;
  report.LengthChanges = options.LengthChanges;
  report.Detectors = options.Detectors;
  report.Criterion = options.Criterion;
  std::copy(std::begin(result.Lanes), std::end(result.Lanes), std::begin(report.Lanes));
  return report;
}

std::string RunTable(const TRunReport& report) {
  const std::vector<TMetric> metrics = MetricsFor(report.Detectors, report.Criterion.Active());
  std::string text = Heading(report) + "\n";
  text += Format("%-38s", "");
  for (const TLane& lane : AllLanes) text += Format(" %12s", ("lane " + std::to_string(lane.Number)).c_str());
  text += "\n";
  for (const TMetric& m : metrics) {
    text += Format("%-38s", m.Label.c_str());
    for (int32_t lane = 0; lane < LaneCount; ++lane)
      text += Format(" %12s", MetricText(m, report.Lanes[lane], "-").c_str());
    text += "\n";
  }
  return text;
}

std::string RunJson(const TRunReport& report, const TProvenance* provenance) {
  const std::vector<TMetric> metrics = MetricsFor(report.Detectors, report.Criterion.Active());
  std::string text = Format("{\n  \"length\": %d,\n  \"ticks\": %d,\n  \"seconds\": %.4f,\n  \"seed\": %llu,\n",
                            report.Length, report.Ticks, static_cast<double>(report.Ticks * SecondsPerTick),
                            static_cast<unsigned long long>(report.Seed));
  text += "  \"set_length2\": [";
  for (size_t i = 0; i < report.LengthChanges.size(); ++i)
    text += Format("%s{\"tick\": %d, \"length\": %d}", i ? ", " : "", report.LengthChanges[i].Tick,
                   report.LengthChanges[i].Length);
  text += "],\n";
  if (!IsDefaultScenario(report.Scenario)) {
    text += "  \"scenario\": {";
    for (const TScenarioParameter& p : ScenarioParameters)
      if (!p.Measure) text += Format("\"%s\": %s, ", p.Name, ScenarioValueText(report.Scenario, p.Name).c_str());
    text += Format("\"inflow_veh_h\": %.4Lf},\n", InflowOf(report.Scenario));
  }
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    text += Format("  \"lane%d\": ", Lanes[lane].Number) + LaneJson(metrics, report.Lanes[lane], "  ") +
            (lane + 1 < LaneCount ? ",\n" : "");
  if (provenance != nullptr) text += ",\n  \"provenance\": " + ProvenanceJson(*provenance);
  // The energy measure's parameters, last, where they are not the defaults.
  if (!IsDefaultEnergy(report.Scenario)) text += ",\n  \"energy_measure\": {" + EnergyScenarioMembers(report.Scenario) + "}";
  return text + "\n}\n";
}

TSummaryCsv::TSummaryCsv(const std::vector<int32_t>& detectors, bool scenarioColumns, bool horizon,
                         const TCriterion& criterion, bool energyColumns)
    : Metrics_(MetricsFor(detectors, criterion.Active())), Scenario_(scenarioColumns), Horizon_(horizon),
      Energy_(energyColumns), Criterion_(criterion) {}

std::string TSummaryCsv::Header() const {
  std::string text = "length,lane";
  // The metrics hold the inflow (inflow_veh_h) already.
  if (Scenario_) {
    for (const TScenarioParameter& p : ScenarioParameters)
      if (!p.Measure) text += std::string(",") + p.Name;
  }
  for (const TMetric& m : Metrics_)
    if (!m.Energy) text += "," + m.Key;
  if (Horizon_)
    for (const std::string& column : HorizonColumnsOf(Criterion_)) text += "," + column;
  // The energy measure's metrics and parameters after every other column.
  for (const TMetric& m : Metrics_)
    if (m.Energy) text += "," + m.Key;
  if (Energy_)
    for (const std::string& name : EnergyScenarioNames()) text += "," + name;
  return text + "\n";
}

std::string TSummaryCsv::Rows(const TRunReport& r) const {
  std::string text;
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    text += Format("%d,%d", r.Length, Lanes[lane].Number);
    if (Scenario_) {
      for (const TScenarioParameter& p : ScenarioParameters)
        if (!p.Measure) text += "," + ScenarioValueText(r.Scenario, p.Name);
    }
    for (const TMetric& m : Metrics_)
      if (!m.Energy) text += "," + MetricText(m, r.Lanes[lane], "");
    if (Horizon_)
      for (const std::string& cell : HorizonCellsOf(r, lane, Criterion_, "")) text += "," + cell;
    for (const TMetric& m : Metrics_)
      if (m.Energy) text += "," + MetricText(m, r.Lanes[lane], "");
    // A table's pairs in quotes: their commas are not the CSV's.
    if (Energy_)
      for (const std::string& name : EnergyScenarioNames()) {
        const std::string value = ScenarioValueText(r.Scenario, name);
        text += "," + (value.find(',') == std::string::npos ? value : "\"" + value + "\"");
      }
    text += "\n";
  }
  return text;
}

std::string SummaryCsv(const std::vector<TRunReport>& reports, bool scenarioColumns) {
  const TSummaryCsv csv(reports.empty() ? std::vector<int32_t>{} : reports[0].Detectors,
                        scenarioColumns || AnyScenario(reports), false,
                        reports.empty() ? TCriterion() : reports[0].Criterion, AnyEnergy(reports));
  std::string text = csv.Header();
  for (const TRunReport& r : reports) text += csv.Rows(r);
  return text;
}

TCompareTable::TCompareTable(const TRunReport& first, bool scenarioColumns, bool energyColumns)
    : Metrics_(MetricsFor(first.Detectors, first.Criterion.Active())), ScenarioColumns_(scenarioColumns),
      EnergyColumns_(energyColumns) {
  Heading_ = Format("%d ticks (%.1f s) per run, seed %llu\n", first.Ticks, static_cast<double>(first.Ticks * SecondsPerTick),
                    static_cast<unsigned long long>(first.Seed));
  if (!scenarioColumns) Heading_ += ScenarioLine(first.Scenario);
  Heading_ += "\n";
  // Each column as wide as its widest entry; values with the places the CSV holds.
  for (const TMetric& m : Metrics_) Widths_.push_back(m.Column.size());
  if (scenarioColumns)
    for (const TScenarioParameter& p : ScenarioParameters)
      if (!p.Measure) {
        ScenarioNames_.push_back(p.Name);
        ScenarioWidths_.push_back(std::string(p.Name).size());
      }
  if (energyColumns)
    for (const std::string& name : EnergyScenarioNames()) EnergyWidths_.push_back(name.size());
}

std::string TCompareTable::Cells(const TRunReport& r) {
  std::vector<std::string> values;
  for (size_t i = 0; i < ScenarioWidths_.size(); ++i) {
    values.push_back(ScenarioValueText(r.Scenario, ScenarioNames_[i]));
    ScenarioWidths_[i] = std::max(ScenarioWidths_[i], values.back().size());
  }
  std::vector<std::string> energy;
  for (size_t i = 0; i < EnergyWidths_.size(); ++i) {
    energy.push_back(ScenarioValueText(r.Scenario, EnergyScenarioNames()[i]));
    EnergyWidths_[i] = std::max(EnergyWidths_[i], energy.back().size());
  }
  std::string cells;
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    cells += std::to_string(r.Length) + "\t" + std::to_string(Lanes[lane].Number);
    for (const std::string& value : values) cells += "\t" + value;
    for (size_t i = 0; i < Metrics_.size(); ++i) {
      const std::string text = MetricText(Metrics_[i], r.Lanes[lane], "-");
      Widths_[i] = std::max(Widths_[i], text.size());
      if (!Metrics_[i].Column.empty()) cells += "\t" + text;
    }
    for (const std::string& value : energy) cells += "\t" + value;
    cells += "\n";
  }
  return cells;
}

std::string TCompareTable::Head() const {
  std::string text = Heading_ + Format("%6s %4s", "length", "lane");
  for (size_t i = 0; i < ScenarioWidths_.size(); ++i)
    text += Format(" %*s", static_cast<int>(ScenarioWidths_[i]), ScenarioNames_[i].c_str());
  for (size_t i = 0; i < Metrics_.size(); ++i)
    if (!Metrics_[i].Column.empty()) text += Format(" %*s", static_cast<int>(Widths_[i]), Metrics_[i].Column.c_str());
  for (size_t i = 0; i < EnergyWidths_.size(); ++i)
    text += Format(" %*s", static_cast<int>(EnergyWidths_[i]), EnergyScenarioNames()[i].c_str());
  return text + "\n";
}

std::string TCompareTable::Row(const std::string& cells) const {
  std::vector<std::string> values;
  for (size_t at = 0;;) {
    const size_t tab = cells.find('\t', at);
    values.push_back(cells.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  size_t k = 0;
  const std::string length = k < values.size() ? values[k++] : "", lane = k < values.size() ? values[k++] : "";
  std::string text = Format("%6s %4s", length.c_str(), lane.c_str());
  for (size_t i = 0; i < ScenarioWidths_.size() && k < values.size(); ++i, ++k)
    text += Format(" %*s", static_cast<int>(ScenarioWidths_[i]), values[k].c_str());
  for (size_t i = 0; i < Metrics_.size(); ++i)
    if (!Metrics_[i].Column.empty() && k < values.size())
      text += Format(" %*s", static_cast<int>(Widths_[i]), values[k++].c_str());
  for (size_t i = 0; i < EnergyWidths_.size() && k < values.size(); ++i, ++k)
    text += Format(" %*s", static_cast<int>(EnergyWidths_[i]), values[k].c_str());
  return text + "\n";
}

std::string TCompareTable::Tail() const {
  std::string text = "\n";
  for (const TMetric& m : Metrics_)
    if (!m.Column.empty()) text += Format("%-11s %s\n", m.Column.c_str(), m.Label.c_str());
  text += "The table shows the values with the places the CSV and JSON hold; more columns are in them.\n";
  return text;
}

std::string CompareTable(const std::vector<TRunReport>& reports, bool scenarioColumns) {
  if (reports.empty()) return "";
  TCompareTable table(reports[0], scenarioColumns, scenarioColumns && AnyEnergy(reports));
  std::string cells;
  for (const TRunReport& r : reports) cells += table.Cells(r);
  std::string text = table.Head();
  for (size_t at = 0; at < cells.size();) {
    const size_t end = cells.find('\n', at);
    text += table.Row(cells.substr(at, end - at));
    at = end + 1;
  }
  return text + table.Tail();
}

std::string CompareJsonItem(const TRunReport& report, bool first, const TProvenance* provenance) {
  std::string run = RunJson(report, provenance);
  run.pop_back();  // its newline: the list goes on
  return (first ? "" : ",\n") + Indented(run, "  ");
}

std::string CompareJsonEnd(bool any) { return any ? "\n]\n" : "]\n"; }

std::string CompareJson(const std::vector<TRunReport>& reports) {
  std::string text = "[\n";
  for (size_t i = 0; i < reports.size(); ++i) text += CompareJsonItem(reports[i], i == 0);
  return text + CompareJsonEnd(!reports.empty());
}

std::string OverlapWarnings(const TRunReport& report) {
  std::string text;
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    const TLaneSummary& s = report.Lanes[lane];
    if (s.Overlaps == 0) continue;
    text += Format("traincmp-cli: warning: lane %d: vehicles overlap (a gap below 0 m) from tick %d on, %lld "
                   "vehicle-ticks in all\n",
                   Lanes[lane].Number, s.FirstOverlapTick, static_cast<long long>(s.Overlaps));
  }
  return text;
}
