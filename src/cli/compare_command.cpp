// The command `compare`: a run for each train length, in parallel, with their summaries and chart.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "analysis/drawing.h"
#include "analysis/formats.h"
#include "analysis/report.h"
#include "analysis/sweep.h"
#include "cli/checks.h"
#include "cli/command_outputs.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/scenario_options.h"
#include "cli/status.h"
#include "sim/units.h"

TOutcome CompareCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  TScenarioRequest scenario;
  if (TOutcome failure = ParseWithScenario(CompareSpec, arguments, {"lengths", "ticks", "detectors", "sweep", "shard"}, parsed, scenario))
    return failure;
  if (parsed.Help()) {
    Print(HelpOf(CompareSpec));
    return Finished();
  }
  const char* command = CompareSpec.Name;
  if (TOutcome failure = CheckOptions(CompareSpec, parsed, {"ticks", "detector", "lengths", "plot"})) return failure;
  TSweep sweep;
  sweep.Ticks = WholeOf(parsed, "ticks", LastTick);
  if (parsed.Has("detector")) sweep.Detectors = WholesOf(parsed, "detector");
  if (parsed.Has("lengths")) sweep.Lengths = WholesOf(parsed, "lengths");
  sweep.Scenario = scenario.Scenario;
  if (TOutcome failure = GridOptions(parsed, command, sweep)) return failure;
  // A swept parameter's values are the sweep's, not the file's.
  for (const std::string& swept : parsed.Values("sweep"))
    scenario.Origins.erase(std::remove_if(scenario.Origins.begin(), scenario.Origins.end(),
                                          [&](const auto& o) { return o.first == swept.substr(0, swept.find('=')); }),
                           scenario.Origins.end());
  for (const TScenario& point : sweep.Points.empty() ? std::vector<TScenario>{sweep.Scenario} : sweep.Points)
    if (TOutcome failure = ScenarioFits(point, sweep.Ticks, sweep.Lengths.back(), command, &scenario)) return failure;
  // A grid's rows name their scenario whatever it is, so that every part has the same columns.
  const bool grid = parsed.Has("sweep") || parsed.Has("shard");
  const std::optional<std::string> plot = PathOf(parsed, "plot");
  // A sweep's chart draws one length against one parameter.
  const std::vector<std::string> swept = parsed.Values("sweep");
  if (plot && !swept.empty() && (swept.size() != 1 || sweep.Lengths.size() != 1))
    return UsageError("--plot with --sweep draws one train length (--lengths N) against one swept parameter", command);
  if (plot)
    if (TOutcome failure = CanDraw()) return failure;
  TNamedOutputs named;
  for (const char* option : {"csv", "plot", "save-scenario"})
    if (parsed.Has(option)) named.emplace_back(option, parsed.Value(option));
  if (TOutcome failure = DistinctOutputs(named, true, command)) return failure;
  TOutputs outputs;
  TOutputFile csvFile, plotFile, saveFile;
  if (TOutcome failure = outputs.Open(PathOf(parsed, "csv"), csvFile)) return failure;
  if (TOutcome failure = outputs.Open(plot, plotFile)) return failure;
  if (TOutcome failure = outputs.Open(PathOf(parsed, "save-scenario"), saveFile)) return failure;

  std::vector<TRunReport> reports;
  std::string failure;
  if (!RunEveryLength(sweep, reports, failure)) return Failure(failure);
  if (parsed.Has("csv")) csvFile.Write(SummaryCsv(reports, grid));
  if (parsed.Has("save-scenario")) {
    // The sweeps and the part as given, so that the file repeats this command's output.
    TScenarioRun run;
    run.Lengths = sweep.Lengths;
    run.Ticks = sweep.Ticks;
    run.Detectors = sweep.Detectors;
    if (!swept.empty()) run.Sweeps = swept;
    if (parsed.Has("shard")) run.Shard = std::to_string(sweep.Shard) + "/" + std::to_string(sweep.Shards);
    saveFile.Write(ScenarioFileText(sweep.Scenario, run));
  }
  if (plot) {
    const TFigureFormat format = *FigureFormatOf(*plot);
    plotFile.Write(swept.empty() ? Drawing->ComparePlot(format, reports)
                                 : Drawing->SweepPlot(format, reports, swept[0].substr(0, swept[0].find('='))));
  }
  if (TOutcome failure = outputs.Commit("", parsed.Has("json") ? CompareJson(reports) : CompareTable(reports, grid)))
    return failure;
  return Finished();
}
