#pragma once
// The summary of runs as a readable table, as JSON and as CSV.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/run.h"

struct TRunReport {
  int32_t Length = 0;
  int32_t Ticks = 0;
  uint64_t Seed = 0;
  std::vector<TLengthChange> LengthChanges;
  TLaneSummary Lanes[LaneCount];
};

std::string RunTable(const TRunReport& report);
std::string RunJson(const TRunReport& report);

std::string CompareTable(const std::vector<TRunReport>& reports);
std::string CompareJson(const std::vector<TRunReport>& reports);
std::string CompareCsv(const std::vector<TRunReport>& reports);
