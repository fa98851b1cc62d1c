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
#include "cli/values.h"
#include "sim/units.h"

int CompareCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  TScenarioRequest scenario;
  int status = 0;
  if (!ParseWithScenario(CompareSpec, arguments, {"lengths", "ticks", "detectors"}, parsed, scenario, status))
    return status;
  if (parsed.Help()) {
    Print(HelpOf(CompareSpec));
    return Finish(0);
  }
  const char* command = CompareSpec.Name;
  TSweep sweep;
  const auto ticks = TicksOption(parsed, command, status);
  if (!ticks) return status;
  sweep.Ticks = *ticks;
  if (!DetectorsOption(parsed, command, sweep.Detectors, status)) return status;
  if (parsed.Has("lengths")) {
    sweep.Lengths.clear();
    for (const std::string& text : Split(parsed.Value("lengths"), ',')) {
      const auto n = WholeNumber(text, 1, MaxTrainLength);
      if (!n || std::find(sweep.Lengths.begin(), sweep.Lengths.end(), *n) != sweep.Lengths.end()) {
        status = Usage("--lengths takes train lengths 1 to 10, each once, separated by commas, not " +
                           Quoted(parsed.Value("lengths")),
                       command);
        return status;
      }
      sweep.Lengths.push_back(static_cast<int32_t>(*n));
    }
    std::sort(sweep.Lengths.begin(), sweep.Lengths.end());
  }
  sweep.Scenario = scenario.Scenario;
  if (!GridOptions(parsed, command, sweep, status)) return status;
  for (const TScenario& point : sweep.Points.empty() ? std::vector<TScenario>{sweep.Scenario} : sweep.Points)
    if (!ScenarioFits(point, sweep.Ticks, sweep.Lengths.back(), command, status)) return status;
  // A grid's rows name their scenario whatever it is, so that every part has the same columns.
  const bool grid = parsed.Has("sweep") || parsed.Has("shard");
  TFigureFormat plotFormat = TFigureFormat::Png;
  const std::optional<std::string> plot = PathOf(parsed, "plot");
  if (!PictureFormat(plot, "plot", command, plotFormat, status)) return status;
  if (plot && !CanDraw(status)) return status;
  // A sweep's chart draws one length against one parameter.
  const std::vector<std::string> swept = parsed.Values("sweep");
  if (plot && !swept.empty() && (swept.size() != 1 || sweep.Lengths.size() != 1))
    return Usage("--plot with --sweep draws one train length (--lengths N) against one swept parameter", command);
  TNamedOutputs named;
  for (const char* option : {"csv", "plot", "save-scenario"})
    if (parsed.Has(option)) named.emplace_back(option, parsed.Value(option));
  if (!DistinctOutputs(named, true, command, status)) return status;
  TOutputs outputs;
  TOutputFile csvFile, plotFile, saveFile;
  if (!outputs.Open(PathOf(parsed, "csv"), csvFile, status) || !outputs.Open(plot, plotFile, status) ||
      !outputs.Open(PathOf(parsed, "save-scenario"), saveFile, status))
    return status;

  std::vector<TRunReport> reports;
  std::string failure;
  if (!RunEveryLength(sweep, reports, failure)) return Error(ExitFailure, failure);
  if (parsed.Has("csv")) csvFile.Write(SummaryCsv(reports, grid));
  if (parsed.Has("save-scenario"))
    saveFile.Write(ScenarioFileText(sweep.Scenario, {std::nullopt, sweep.Lengths, sweep.Ticks, std::nullopt,
                                                     sweep.Detectors, std::nullopt}));
  if (plot)
    plotFile.Write(swept.empty() ? Drawing->ComparePlot(plotFormat, reports)
                                 : Drawing->SweepPlot(plotFormat, reports, swept[0].substr(0, swept[0].find('='))));
  if (!outputs.Commit("", parsed.Has("json") ? CompareJson(reports) : CompareTable(reports, grid), status)) return status;
  return Finish(0);
}
