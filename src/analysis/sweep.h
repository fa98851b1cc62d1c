#pragma once
// Runs of several train lengths with the same ticks, seed and detectors, in one scenario or in
// each point of a grid of scenarios.
#include <functional>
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
  TCriterion Criterion;  // what a conflict is, in every run
  bool Energy = true;  // the energy measure in the summaries (TRunOptions::Energy)
};

// How many runs the sweep's part holds, and the first of them in the order of the whole.
struct TSweepPart {
  int32_t First, Count;
};
TSweepPart PartOf(const TSweep& sweep);

// What a front end adds to every sweep of its process: a progress line, a way to stop, a
// worker count. Module-level, so that the sweeps made for it by other analysis (a capacity
// study) get them too; every member may be left empty.
struct TSweepHooks {
  // In this process, each time the next run in order is delivered: runs done of the part's all.
  std::function<void(int32_t done, int32_t all)> Progress;
  // Asked in this process between runs and at least every tenth of a second while it waits
  // for its workers; true stops the sweep: the workers are killed and reaped, and the sweep
  // returns false with the failure "cancelled".
  std::function<bool()> Cancelled;
  // In the process that makes it, before run `run` (its position in the whole sweep).
  std::function<void(int32_t run)> BeforeRun;
  // Processes to run in; 0: one per processor this process may use (its affinity mask).
  int32_t Workers = 0;
};
extern TSweepHooks SweepHooks;

// The processors this process may run on (its affinity mask, as taskset sets it), at least 1.
int32_t UsableProcessors();

// The lanes are module-level state, so runs cannot share a process at the same time: the
// runs are made by child processes, one per processor, each taking the next run not yet
// taken and returning its summaries through a pipe that this process reads as they come.
// Without fork (or with one worker) they run one after another here. Each report is handed to
// `report` in the order of the runs (point, then length) as soon as the runs before it are
// done, so that a sweep of any size holds only the runs a little ahead of the slowest. A
// worker that crashes or fails fails the sweep at once (its runs are not quietly repeated):
// false, with `failure` naming the grid points it had and why it failed; the other workers
// are then ended.
bool RunSweep(const TSweep& sweep, const std::function<void(const TRunReport&)>& report, std::string& failure);
// The same, with every report of the part collected in order.
bool RunEveryLength(const TSweep& sweep, std::vector<TRunReport>& reports, std::string& failure);

// The runs at positions `runs` of the whole sweep in short: each swept parameter's values and
// the lengths among them, "slow_mps 2 to 3, lengths 4 and 9", when the runs are every
// combination of those; else each point in turn with its own lengths, joined by "; ".
std::string RunsText(const TSweep& sweep, const std::vector<int32_t>& runs);
