#pragma once
// The summary metrics of a run, defined once. The list drives every output that shows
// them: the run table, JSON and CSV, compare's table, CSV and JSON, and the definitions
// in --help. A new metric is one entry in metrics.cpp and the tally that fills its field.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/run.h"

// Whether more or less of a metric is better, or neither.
enum class TBetter { Neither, More, Less };

struct TMetric {
  std::string Label;       // the run table's row
  std::string Key;         // CSV column; also the JSON key unless the metric sits in a group
  std::string HelpKey;     // the key as --help names it ("flow_Xm_veh_h" for every detector)
  std::string Column;      // compare table's column, empty where that table leaves it out
  int32_t Decimals = 0;    // places everywhere (0: a whole number)
  std::string Definition;  // what it is, exactly, for --help; empty for a detector's repeats
  // JSON: a metric of a group is written as Group: {JsonKey: value, ...}; the group
  // "detectors" is a list with one object per detector.
  std::string Group, JsonKey;
  int32_t Detector = -1;  // index of the detector a per-detector metric reads
  // Which lane does better on it: More (a flow, a smallest gap, trains at line speed), Less (a
  // time, an overlap, an acceleration), or Neither (a count of what happened, a tick, a place).
  TBetter Better = TBetter::Neither;
  std::optional<double> (*Of)(const TLaneSummary&, int32_t detector) = nullptr;  // none: nothing qualified
  // Its value is a tick of the run (when something happened first or last, or an extreme).
  bool AtTick = false;
  // The energy measure's (analysis/energy.h): last in the list, and in compare's rows after
  // every other column.
  bool Energy = false;
};

// The metrics of runs with the given detectors (metres, ascending), in the order the
// summary shows them: the comparison first.
// With `conflicts` (runs held to a criterion, TCriterion), the conflicts and their first tick
// follow the overlaps.
std::vector<TMetric> MetricsFor(const std::vector<int32_t>& detectors, bool conflicts = false);

// A metric's value of one lane with its places, or `none` when it has none.
std::string MetricText(const TMetric& metric, const TLaneSummary& summary, const char* none);
