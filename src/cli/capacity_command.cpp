// The command `capacity`: for each rule and train length, the densest queue it forms trains
// from without an overlap, found by running every spacing of a range.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "analysis/capacity.h"
#include "analysis/drawing.h"
#include "analysis/scenario.h"
#include "cli/checks.h"
#include "cli/command_outputs.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/scenario_options.h"
#include "cli/status.h"
#include "cli/values.h"
#include "sim/units.h"

TOutcome CapacityCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  TScenarioRequest scenario;
  if (TOutcome failure = ParseWithScenario(CapacitySpec, arguments, {}, parsed, scenario)) return failure;
  if (parsed.Help()) {
    Print(HelpOf(CapacitySpec));
    return Finished();
  }
  const char* command = CapacitySpec.Name;
  TSweep sweep;
  sweep.Scenario = scenario.Scenario;
  int32_t first = 1, last = MaxTrainLength;
  if (parsed.Has("lengths")) {
    const auto range = RangeOf(parsed.Value("lengths"), 1, MaxTrainLength);
    if (!range)
      return UsageError("--lengths takes A:B with 1 <= A <= B <= 10, not " + Quoted(parsed.Value("lengths")), command);
    first = range->first;
    last = range->second;
  }
  sweep.Lengths.clear();
  for (int32_t n = first; n <= last; ++n) sweep.Lengths.push_back(n);
  const TCapacitySpacings range = CapacitySpacingsOf(sweep);
  // A small fleet can leave no spacing at all.
  if (range.Least > range.Most) return ScenarioFits(sweep.Scenario, sweep.Ticks, last, command, &scenario, false);
  int32_t from = range.Least;
  int32_t to = range.Top;
  if (parsed.Has("spacings")) {
    const auto given = RangeOf(parsed.Value("spacings"), range.Least, range.Most);
    if (!given || given->first == given->second)
      return UsageError("--spacings takes A:B with " + std::to_string(range.Least) + " <= A < B <= " +
                            std::to_string(range.Most) + " (the spacings a run with trains of " + std::to_string(last) +
                            " can have), not " + Quoted(parsed.Value("spacings")),
                        command);
    from = given->first;
    to = given->second;
  }
  if (TOutcome failure = CheckOptions(CapacitySpec, parsed, {"csv", "plot"})) return failure;
  const std::optional<std::string> plot = PathOf(parsed, "plot");
  if (plot)
    if (TOutcome failure = CanDraw()) return failure;
  TNamedOutputs named;
  for (const char* option : {"csv", "plot"})
    if (parsed.Has(option)) named.emplace_back(option, parsed.Value(option));
  if (TOutcome failure = DistinctOutputs(named, true, command)) return failure;
  TOutputs outputs;
  TOutputFile csvFile, plotFile;
  if (TOutcome failure = outputs.Open(PathOf(parsed, "csv"), csvFile)) return failure;
  if (TOutcome failure = outputs.Open(plot, plotFile)) return failure;

  std::vector<TCapacity> capacities;
  std::string failure;
  std::optional<TSweepProgress> progress("capacity");
  const bool found = FindCapacity(sweep, from, to, capacities, failure);
  progress.reset();
  if (!found) return Failure(failure);
  if (parsed.Has("csv")) csvFile.Write(CapacityCsv(capacities));
  if (plot) plotFile.Write(Drawing->CapacityPlot(*FigureFormatOf(*plot), capacities, sweep.Scenario));
  const std::string summary = parsed.Has("json") ? CapacityJson(capacities, sweep.Scenario, from, to)
                                                 : CapacityTable(capacities, sweep.Scenario, from, to);
  if (TOutcome failure = outputs.Commit("", summary)) return failure;
  return Finished();
}
