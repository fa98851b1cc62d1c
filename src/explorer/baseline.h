#pragma once
// A baseline to compare the run shown with: a run pinned with its report and its diagram, and
// each metric's difference between the two as the summary shows them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/metrics.h"
#include "analysis/report.h"
#include "analysis/spacetime.h"
#include "explorer/run_choice.h"

struct TBaseline {
  TTimelineRun Run;
  TRunReport Report;
  TSpaceTimeData Diagram;
  std::string ScenarioFile;  // the file it came from, empty for none
};

// The metrics a report's summary shows: MetricsFor its detectors, with the conflicts under a criterion.
std::vector<TMetric> MetricsOf(const TRunReport& report);

// The rows of a summary of both: the metrics of `shown` and, each in its place, those of
// `baseline` that `shown` has not (another detector, the conflicts of a criterion), by key.
std::vector<TMetric> MetricsOfBoth(const std::vector<TMetric>& shown, const std::vector<TMetric>& baseline);

// The metric of `metrics` with the key, or none.
const TMetric* MetricByKey(const std::vector<TMetric>& metrics, const std::string& key);

// The difference of two values as MetricText shows them with `places` places: now - then, to
// the same places with its sign ("+0.125", "-3", "0.000"), computed from the texts exactly, so
// that it is what the two shown values differ by. None when either has no value.
std::optional<std::string> DifferenceText(const std::string& now, const std::string& then, int32_t places);
