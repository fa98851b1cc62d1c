// The command `compare`: a run for each train length, in parallel, with their summaries and chart.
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
#include "cli/status.h"
#include "sim/units.h"

TOutcome CompareCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  if (TOutcome failure = Parse(CompareSpec, arguments, parsed)) return failure;
  if (parsed.Help()) {
    Print(HelpOf(CompareSpec));
    return Finished();
  }
  if (TOutcome failure = CheckOptions(CompareSpec, parsed, {"ticks", "detector", "lengths", "plot"})) return failure;
  TSweep sweep;
  sweep.Ticks = WholeOf(parsed, "ticks", LastTick);
  if (parsed.Has("detector")) sweep.Detectors = WholesOf(parsed, "detector");
  if (parsed.Has("lengths")) sweep.Lengths = WholesOf(parsed, "lengths");
  const std::optional<std::string> plot = PathOf(parsed, "plot");
  if (plot)
    if (TOutcome failure = CanDraw()) return failure;
  TNamedOutputs named;
  for (const char* option : {"csv", "plot"})
    if (parsed.Has(option)) named.emplace_back(option, parsed.Value(option));
  if (TOutcome failure = DistinctOutputs(named, true, CompareSpec.Name)) return failure;
  TOutputs outputs;
  TOutputFile csvFile, plotFile;
  if (TOutcome failure = outputs.Open(PathOf(parsed, "csv"), csvFile)) return failure;
  if (TOutcome failure = outputs.Open(plot, plotFile)) return failure;

  std::vector<TRunReport> reports;
  std::string failure;
  if (!RunEveryLength(sweep, reports, failure)) return Failure(failure);
  if (parsed.Has("csv")) csvFile.Write(SummaryCsv(reports));
  if (plot) plotFile.Write(Drawing->ComparePlot(*FigureFormatOf(*plot), reports));
  if (TOutcome failure = outputs.Commit("", parsed.Has("json") ? CompareJson(reports) : CompareTable(reports)))
    return failure;
  return Finished();
}
