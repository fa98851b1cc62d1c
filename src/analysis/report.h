#pragma once
// The summary of runs as a readable table, as JSON and as CSV.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/metrics.h"
#include "analysis/run.h"
#include "kinematics/scenario.h"

struct TProvenance;

struct TRunReport {
  int32_t Length = 0;
  int32_t Ticks = 0;
  uint64_t Seed = 0;
  std::vector<TLengthChange> LengthChanges;
  std::vector<int32_t> Detectors;  // metres, ascending
  TLaneSummary Lanes[MaxLaneCount];
  TScenario Scenario;  // the summaries name it when it is not the default
  TCriterion Criterion;  // the summaries add its conflicts when it is not the default
};

// The report of one run made with `options`.
TRunReport ReportOf(const TRunOptions& options, const TRunResult& result);

std::string RunTable(const TRunReport& report);
// With `provenance` (the companion's), its object (ProvenanceJson) is the object's last member.
std::string RunJson(const TRunReport& report, const TProvenance* provenance = nullptr);

// One row per run and lane; `run --csv` writes the same columns for its one run. With
// `scenarioColumns` (or when any report's scenario is not the default) a column per scenario
// parameter follows the length and the lane.
std::string SummaryCsv(const std::vector<TRunReport>& reports, bool scenarioColumns = false);
// With `scenarioColumns`, a column per scenario parameter after the length and the lane, as in
// the CSV (for a grid); otherwise a non-default scenario is named under the heading.
std::string CompareTable(const std::vector<TRunReport>& reports, bool scenarioColumns = false);
// A list of exactly what `run --json` prints, one per run.
std::string CompareJson(const std::vector<TRunReport>& reports);

// The same texts made a run at a time, for sweeps too large to hold every report at once.
// SummaryCsv is Header() and then Rows() of each report; `scenarioColumns` must then say
// whether any report's scenario is not the default.
class TSummaryCsv {
 public:
  // With `horizon` (compare's rows), HorizonColumnsOf(criterion) follow the metrics; a
  // criterion adds the conflicts to the metrics. The energy measure's metrics follow them, and
  // with `energyColumns` (a report's energy measure not the default) a column per parameter of
  // the energy measure.
  TSummaryCsv(const std::vector<int32_t>& detectors, bool scenarioColumns, bool horizon = false,
              const TCriterion& criterion = TCriterion(), bool energyColumns = false);
  std::string Header() const;
  std::string Rows(const TRunReport& report) const;

 private:
  std::vector<TMetric> Metrics_;
  bool Scenario_, Horizon_, Energy_;
  TCriterion Criterion_;
};
// CompareTable in two passes, as its columns are as wide as their widest entry: Cells() of
// each report measures its rows and gives their cells (a line per row, cells separated by
// tabs) to keep; then Head(), Row() of each line kept, and Tail() make the table.
class TCompareTable {
 public:
  // With `energyColumns` (and scenarioColumns) the energy measure's parameters follow the metrics.
  TCompareTable(const TRunReport& first, bool scenarioColumns, bool energyColumns = false);
  std::string Cells(const TRunReport& report);
  std::string Head() const;
  std::string Row(const std::string& cells) const;  // a line of Cells without its newline
  std::string Tail() const;

 private:
  std::vector<TMetric> Metrics_;
  bool ScenarioColumns_, EnergyColumns_;
  std::string Heading_;
  std::vector<std::string> ScenarioNames_;
  std::vector<size_t> Widths_, ScenarioWidths_, EnergyWidths_;
};
// CompareJson a run at a time: "[\n", then each report's item, then the end.
std::string CompareJsonItem(const TRunReport& report, bool first, const TProvenance* provenance = nullptr);
std::string CompareJsonEnd(bool any);

// The columns at the end of compare's rows: the run's horizon (ticks) and the vehicles of the
// lane that entered in it, the trend of the trains' smallest gaps (TLaneSummary), the first
// conflict, whether the lane had one, and the criterion where there is one; and their cells
// for lane index `lane` of a report, `none` where there is nothing.
extern const std::vector<const char*> HorizonColumns;
// The names of `columns`, and with a criterion its two columns after them (min_gap_m,
// min_time_gap_s); and its two cells after `cells`, as those columns hold them.
std::vector<std::string> ColumnsWithCriterion(const std::vector<const char*>& columns, const TCriterion& criterion);
void AddCriterionCells(std::vector<std::string>& cells, const TCriterion& criterion);
std::vector<std::string> HorizonColumnsOf(const TCriterion& criterion);
std::vector<std::string> HorizonCellsOf(const TRunReport& report, int32_t lane, const TCriterion& criterion,
                                        const char* none);

// One warning line per lane in which vehicles overlapped, empty when none did.
std::string OverlapWarnings(const TRunReport& report);
