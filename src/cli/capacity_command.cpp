// The command `capacity`: for each rule and train length, the densest queue it forms trains
// from without an overlap, found by running every spacing of a range; in one scenario or in
// each point of a grid of them.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "analysis/capacity.h"
#include "analysis/drawing.h"
#include "analysis/scenario.h"
#include "analysis/scenario_file.h"
#include "frontend/checks.h"
#include "cli/command_outputs.h"
#include "cli/commands.h"
#include "frontend/command_tables.h"
#include "analysis/output.h"
#include "cli/progress.h"
#include "frontend/scenario_options.h"
#include "frontend/status.h"
#include "frontend/values.h"
#include "sim/units.h"

namespace {

// The most train lengths a sweep's chart draws, each a labelled line per lane.
constexpr size_t MostChartLengths = 4;

// The spacing is what capacity scans: a value of it from --set or the scenario file would be
// ignored, so it is refused.
TOutcome NoSpacingGiven(const TArguments& parsed, const TScenarioRequest& request, const char* command) {
  for (const std::string& set : parsed.Values("set"))
    if (set.substr(0, set.find('=')) == "spacing_px")
      return UsageError("--set spacing_px: capacity scans the spacing (give --spacings A:B instead)", command);
  for (const std::string& sweep : parsed.Values("sweep"))
    if (sweep.substr(0, sweep.find('=')) == "spacing_px")
      return UsageError("--sweep spacing_px: capacity scans the spacing (give --spacings A:B instead)", command);
  // A capacity reports nothing of the energy measure: a sweep of one of its parameters would
  // repeat the same rows, naming none of them.
  for (const std::string& sweep : parsed.Values("sweep"))
    for (const TScenarioParameter& p : ScenarioParameters)
      if (p.Measure && sweep.substr(0, sweep.find('=')) == p.Name)
        return UsageError("--sweep " + std::string(p.Name) +
                              ": capacity reports nothing of the energy measure, whose parameter it is",
                          command);
  // The file's, named by its file and line.
  for (const auto& [name, origin] : request.Origins)
    if (name == "spacing_px")
      return UsageError(origin + "capacity scans the spacing (remove it from the file, or give --spacings A:B)",
                        command);
  return std::nullopt;
}

}  // namespace

TOutcome CapacityCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  TScenarioRequest scenario;
  if (TOutcome failure = ParseWithScenario(CapacitySpec, arguments,
                                           {"lengths", "ticks", "sweep", "shard", "spacings", "min_gap_m",
                                            "min_time_gap_s"},
                                           parsed, scenario))
    return failure;
  if (parsed.Help()) {
    Print(HelpOf(CapacitySpec));
    return Finished();
  }
  const char* command = CapacitySpec.Name;
  if (TOutcome failure = NoSpacingGiven(parsed, scenario, command)) return failure;
  if (TOutcome failure = CheckOptions(CapacitySpec, parsed, {"ticks", "lengths"})) return failure;
  TSweep sweep;
  sweep.Ticks = WholeOf(parsed, "ticks", LastTick);
  sweep.Scenario = scenario.Scenario;
  if (TOutcome failure = CriterionOptions(parsed, command, sweep.Criterion)) return failure;
  if (parsed.Has("lengths")) sweep.Lengths = WholesOf(parsed, "lengths");
  const int32_t last = sweep.Lengths.back();
  if (TOutcome failure = GridOptions(parsed, command, sweep)) return failure;
  // A sweep's rows name their scenario whatever it is, so that every part has the same columns;
  // the parts of one scenario have the columns of the whole.
  const bool grid = parsed.Has("sweep");
  // Every length's range holds the spacings scanned: the longest train's is the narrowest, and
  // in a grid the points' common range.
  const TCapacitySpacings range = CapacitySpacingsOf(sweep);
  // A small fleet leaves no spacing at all, or raises the least above the usual top: then
  // every spacing the run can have is scanned.
  if (range.Least > range.Most) {
    for (const TScenario& point : sweep.Points.empty() ? std::vector<TScenario>{sweep.Scenario} : sweep.Points) {
      const TSpacingRange own = SpacingRangeFor(point, sweep.Ticks, last);
      if (own.Least > own.Most)
        if (TOutcome failure = ScenarioFits(point, sweep.Ticks, last, command, sweep.Points.empty() ? &scenario : nullptr,
                                                false))
          return failure;
    }
    return UsageError("--sweep: its points share no spacing a run with trains of " + std::to_string(last) +
                          " can have, so no scan covers them all",
                      command);
  }
  std::vector<int32_t> spacings;
  for (int32_t s = range.Least; s <= range.Top; ++s) spacings.push_back(s);
  if (parsed.Has("spacings")) {
    const auto given = WholeList(parsed.Value("spacings"), range.Least, range.Most);
    if (!given || given->size() < 2)
      return UsageError("--spacings takes at least two spacings " + std::to_string(range.Least) + " to " +
                            std::to_string(range.Most) + " (those a run with trains of " + std::to_string(last) +
                            (grid ? " can have in every scenario of the grid" : " can have") +
                            ") as A:B, A:B:STEP or N1,N2,..., each once, not " + Quoted(parsed.Value("spacings")),
                        command);
    spacings = *given;
    std::sort(spacings.begin(), spacings.end());
  }
  if (TOutcome failure = CheckOptions(CapacitySpec, parsed, {"csv", "plot"})) return failure;
  const std::optional<std::string> plot = PathOf(parsed, "plot");
  // A sweep's chart draws a few lengths against one parameter.
  const std::vector<std::string> swept = parsed.Values("sweep");
  if (plot && !swept.empty() && (swept.size() != 1 || sweep.Lengths.size() > MostChartLengths))
    return UsageError("--plot with --sweep draws at most " + std::to_string(MostChartLengths) +
                          " train lengths (--lengths A:B) against one swept parameter",
                      command);
  if (plot)
    if (TOutcome failure = CanDraw()) return failure;
  TNamedOutputs named;
  for (const char* option : {"csv", "plot", "save-scenario"})
    if (parsed.Has(option)) named.emplace_back(option, parsed.Value(option));
  if (TOutcome failure = DistinctOutputs(named, true, command, PathOf(parsed, "scenario"))) return failure;
  TOutputs outputs;
  TOutputFile csvFile, plotFile, saveFile;
  if (TOutcome failure = outputs.Open(PathOf(parsed, "csv"), csvFile)) return failure;
  if (TOutcome failure = outputs.Open(plot, plotFile)) return failure;
  if (TOutcome failure = outputs.Open(PathOf(parsed, "save-scenario"), saveFile)) return failure;
  SetProvenance(parsed, sweep);

  std::vector<TCapacity> capacities;
  std::string failure;
  std::optional<TSweepProgress> progress("capacity");
  const bool found = FindCapacity(sweep, spacings, capacities, failure);
  progress.reset();
  if (!found) return Failure(failure);
  if (parsed.Has("csv")) csvFile.Write(CapacityCsv(capacities, grid));
  if (parsed.Has("save-scenario")) {
    // What was given, as given, so that the file repeats this command's output.
    TScenarioRun run;
    if (parsed.Has("lengths")) run.Lengths = sweep.Lengths;
    if (parsed.Has("ticks")) run.Ticks = sweep.Ticks;
    if (!swept.empty()) run.Sweeps = swept;
    if (parsed.Has("shard")) run.Shard = std::to_string(sweep.Shard) + "/" + std::to_string(sweep.Shards);
    if (parsed.Has("spacings")) run.Spacings = parsed.Value("spacings");
    if (parsed.Has("min-gap-m")) run.MinGapM = parsed.Value("min-gap-m");
    if (parsed.Has("min-time-gap-s")) run.MinTimeGapS = parsed.Value("min-time-gap-s");
    // Without the spacing, which capacity scans (and refuses from a file).
    std::string text = ScenarioFileText(sweep.Scenario, run);
    if (const size_t at = text.find("\nspacing_px = "); at != std::string::npos)
      text.erase(at + 1, text.find('\n', at + 1) - at);
    saveFile.Write(text);
  }
  if (plot) {
    TCapacityChart chart;
    chart.Spacings = spacings;
    if (!swept.empty()) chart.Parameter = swept[0].substr(0, swept[0].find('='));
    plotFile.Write(Drawing->CapacityPlot(*FigureFormatOf(*plot), capacities, chart));
  }
  const std::string summary = parsed.Has("json") ? CapacityJson(capacities, sweep.Scenario, spacings, grid)
                                                 : CapacityTable(capacities, sweep.Scenario, spacings, grid);
  if (TOutcome failure = outputs.Commit("", summary)) return failure;
  return Finished();
}
