#pragma once
// The summary of runs as a readable table, as JSON and as CSV.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/run.h"
#include "kinematics/scenario.h"

struct TRunReport {
  int32_t Length = 0;
  int32_t Ticks = 0;
  uint64_t Seed = 0;
  std::vector<TLengthChange> LengthChanges;
  std::vector<int32_t> Detectors;  // metres, ascending
  TLaneSummary Lanes[LaneCount];
  TScenario Scenario;  // the summaries name it when it is not the default
};

// The report of one run made with `options`.
TRunReport ReportOf(const TRunOptions& options, const TRunResult& result);

std::string RunTable(const TRunReport& report);
std::string RunJson(const TRunReport& report);

// One row per run and lane; `run --csv` writes the same columns for its one run. With
// `scenarioColumns` (or when any report's scenario is not the default) a column per scenario
// parameter follows the length and the lane.
std::string SummaryCsv(const std::vector<TRunReport>& reports, bool scenarioColumns = false);
// With `scenarioColumns`, a column per scenario parameter after the length (for a grid);
// otherwise a non-default scenario is named under the heading.
std::string CompareTable(const std::vector<TRunReport>& reports, bool scenarioColumns = false);
// A list of exactly what `run --json` prints, one per run.
std::string CompareJson(const std::vector<TRunReport>& reports);

// One warning line per lane in which vehicles overlapped, empty when none did.
std::string OverlapWarnings(const TRunReport& report);
