#pragma once
// The summary metrics of a run, defined once. The list drives every output that shows
// them: the run table, JSON and CSV, compare's table, CSV and JSON, and the definitions
// in --help. A new metric is one entry here and the tally that fills its field.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/run.h"

struct TMetric {
  const char* Label;       // the run table's row
  const char* Key;         // JSON key and CSV column
  const char* Column;      // compare table's column, nullptr where that table leaves it out
  int32_t ColumnWidth;     // width of that column
  int32_t Decimals;        // places in the run table, JSON and CSV (0: a whole number)
  int32_t ColumnDecimals;  // places in compare's table
  const char* Definition;  // what it is, exactly, for --help
  std::optional<double> (*Of)(const TLaneSummary&);  // no value: nothing qualified
};

extern const std::vector<TMetric> Metrics;

// A metric's value with `decimals` places, or `none` when it has none.
std::string MetricText(const TMetric& metric, const TLaneSummary& summary, int32_t decimals, const char* none);
