#pragma once
// Runs of several train lengths with the same ticks, seed and detectors.
#include <string>
#include <vector>

#include "analysis/report.h"
#include "analysis/run.h"

struct TSweep {
  int32_t Ticks = LastTick;
  uint64_t Seed = 0;
  std::vector<int32_t> Lengths{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // ascending
  std::vector<int32_t> Detectors{std::begin(DefaultDetectors), std::end(DefaultDetectors)};
  TScenario Scenario;  // of every run
};

// The lanes are module-level state, so runs cannot share a process at the same time; the
// lengths are spread over one child process per processor, each returning its summaries
// through a pipe. Without fork (or when it fails) they run one after another here. A worker
// that crashes, fails or delivers less than its share fails the sweep: false, with `failure`
// saying which worker and why. The reports come in the order of the lengths.
bool RunEveryLength(const TSweep& sweep, std::vector<TRunReport>& reports, std::string& failure);
