#pragma once
// Runs of several train lengths with the same ticks, seed and detectors, in one scenario or in
// each point of a grid of scenarios.
#include <string>
#include <vector>

#include "analysis/report.h"
#include "analysis/run.h"

struct TSweep {
  int32_t Ticks = LastTick;
  uint64_t Seed = 0;
  std::vector<int32_t> Lengths{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // ascending
  std::vector<int32_t> Detectors{std::begin(DefaultDetectors), std::end(DefaultDetectors)};
  TScenario Scenario;  // of every run, unless Points are given
  // The points of a grid of scenarios: every length is run in each, the points varying
  // slowest. Empty: Scenario alone.
  std::vector<TScenario> Points;
  // Part Shard of Shards (1..Shards) of the runs in that order: consecutive runs, the parts as
  // even as whole runs make them, so that the parts in order are the whole.
  int32_t Shard = 1, Shards = 1;
};

// How many runs the sweep's part holds, and the first of them in the order of the whole.
struct TSweepPart {
  int32_t First, Count;
};
TSweepPart PartOf(const TSweep& sweep);

// The lanes are module-level state, so runs cannot share a process at the same time; the
// lengths are spread over one child process per processor, each returning its summaries
// through a pipe. Without fork (or when it fails) they run one after another here. A worker
// that crashes, fails or delivers less than its share fails the sweep: false, with `failure`
// saying which worker and why. The reports come in the order of the runs: point, then length.
bool RunEveryLength(const TSweep& sweep, std::vector<TRunReport>& reports, std::string& failure);
