// The command `compare`: a run for each train length, in parallel, with their summaries and chart.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "analysis/drawing.h"
#include "analysis/formats.h"
#include "analysis/provenance.h"
#include "analysis/scenario.h"
#include "analysis/scenario_file.h"
#include "analysis/report.h"
#include "analysis/sweep.h"
#include "frontend/checks.h"
#include "cli/command_outputs.h"
#include "cli/commands.h"
#include "frontend/command_tables.h"
#include "frontend/options.h"
#include "analysis/output.h"
#include "cli/progress.h"
#include "frontend/scenario_options.h"
#include "frontend/status.h"
#include "sim/units.h"

namespace {

// Text kept for the end of a command, in an unnamed temporary file so that a sweep of any size
// holds little of it in memory (in memory where no temporary file can be made).
class TSpill {
 public:
  TSpill() : File_(std::tmpfile()) {}
  ~TSpill() {
    if (File_) std::fclose(File_);
  }
  TSpill(const TSpill&) = delete;
  TSpill& operator=(const TSpill&) = delete;

  void Add(const std::string& text) {
    if (File_ && std::fwrite(text.data(), 1, text.size(), File_) != text.size()) Failed_ = true;
    if (!File_) Memory_ += text;
  }
  bool Failed() const { return Failed_; }
  // Hands every line kept (without its newline) to `line`, in order.
  template <class Line>
  bool EachLine(Line line) {
    if (!File_) {
      for (size_t at = 0; at < Memory_.size();) {
        const size_t end = Memory_.find('\n', at);
        line(Memory_.substr(at, end - at));
        at = end + 1;
      }
      return true;
    }
    if (std::fflush(File_) != 0 || std::fseek(File_, 0, SEEK_SET) != 0) return false;
    std::string text;
    for (int c; (c = std::fgetc(File_)) != EOF;)
      if (c == '\n') {
        line(text);
        text.clear();
      } else {
        text += static_cast<char>(c);
      }
    return !std::ferror(File_);
  }
  // Copies everything kept to `to`.
  bool CopyTo(std::FILE* to) {
    if (!File_) return std::fwrite(Memory_.data(), 1, Memory_.size(), to) == Memory_.size();
    if (std::fflush(File_) != 0 || std::fseek(File_, 0, SEEK_SET) != 0) return false;
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, File_)) > 0;)
      if (std::fwrite(buffer, 1, n, to) != n) return false;
    return !std::ferror(File_);
  }

 private:
  std::FILE* File_;
  std::string Memory_;
  bool Failed_ = false;
};

// The most rows with overlaps the warnings name one by one.
constexpr size_t MostOverlapWarnings = 10;

// Warnings on stderr for the rows of a run whose vehicles overlap, as run gives for its lanes;
// a grid's rows named by their scenario too. `rows` counts the rows with overlaps so far.
std::string OverlapWarningsOf(const TRunReport& r, bool grid, size_t& rows) {
  std::string text;
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    const TLaneSummary& s = r.Lanes[lane];
    if (s.Overlaps == 0) continue;
    if (++rows > MostOverlapWarnings) continue;
    std::string where;
    if (grid)
      for (const TScenarioParameter& p : ScenarioParameters)
        if (!p.Measure) where += std::string(p.Name) + " " + ScenarioValueText(r.Scenario, p.Name) + ", ";
    text += "traincmp-cli: warning: " + where + "length " + std::to_string(r.Length) + ", lane " +
            std::to_string(Lanes[lane].Number) + ": vehicles overlap (a gap below 0 m) from tick " +
            std::to_string(s.FirstOverlapTick) + " on, " + std::to_string(s.Overlaps) + " vehicle-ticks in all\n";
  }
  return text;
}

}  // namespace

TOutcome CompareCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  TScenarioRequest scenario;
  if (TOutcome failure = ParseWithScenario(CompareSpec, arguments, {"lengths", "ticks", "detectors", "sweep", "shard", "min_gap_m", "min_time_gap_s"}, parsed, scenario))
    return failure;
  if (parsed.Help()) {
    Print(HelpOf(CompareSpec));
    return Finished();
  }
  const char* command = CompareSpec.Name;
  if (TOutcome failure = CheckOptions(CompareSpec, parsed, {"ticks", "detector", "lengths", "plot", "plot-energy"}))
    return failure;
  TSweep sweep;
  sweep.Ticks = WholeOf(parsed, "ticks", LastTick);
  if (parsed.Has("detector")) sweep.Detectors = WholesOf(parsed, "detector");
  if (parsed.Has("lengths")) sweep.Lengths = WholesOf(parsed, "lengths");
  sweep.Scenario = scenario.Scenario;
  if (TOutcome failure = GridOptions(parsed, command, sweep)) return failure;
  if (TOutcome failure = CriterionOptions(parsed, command, sweep.Criterion)) return failure;
  // A swept parameter's values are the sweep's, not the file's.
  for (const std::string& swept : parsed.Values("sweep"))
    scenario.Origins.erase(std::remove_if(scenario.Origins.begin(), scenario.Origins.end(),
                                          [&](const auto& o) { return o.first == swept.substr(0, swept.find('=')); }),
                           scenario.Origins.end());
  for (const TScenario& point : sweep.Points.empty() ? std::vector<TScenario>{sweep.Scenario} : sweep.Points)
    if (TOutcome failure = ScenarioFits(point, sweep.Ticks, sweep.Lengths.back(), command, &scenario)) return failure;
  // A grid's rows name their scenario whatever it is, so that every part has the same columns;
  // the parts of one scenario have the columns of the whole.
  const bool grid = parsed.Has("sweep");
  const std::optional<std::string> plot = PathOf(parsed, "plot");
  // A sweep's chart draws one length against one parameter.
  const std::vector<std::string> swept = parsed.Values("sweep");
  if (plot && !swept.empty() && (swept.size() != 1 || sweep.Lengths.size() != 1))
    return UsageError("--plot with --sweep draws one train length (--lengths N) against one swept parameter", command);
  const std::optional<std::string> energyPlot = PathOf(parsed, "plot-energy");
  if (energyPlot && !swept.empty())
    return UsageError("--plot-energy draws against train length, without --sweep", command);
  if (plot || energyPlot)
    if (TOutcome failure = CanDraw()) return failure;
  TNamedOutputs named;
  for (const char* option : {"csv", "plot", "plot-energy", "save-scenario"})
    if (parsed.Has(option)) named.emplace_back(option, parsed.Value(option));
  if (TOutcome failure = DistinctOutputs(named, true, command, PathOf(parsed, "scenario"))) return failure;
  TOutputs outputs;
  TOutputFile csvFile, plotFile, energyFile, saveFile;
  if (TOutcome failure = outputs.Open(PathOf(parsed, "csv"), csvFile)) return failure;
  if (TOutcome failure = outputs.Open(plot, plotFile)) return failure;
  if (TOutcome failure = outputs.Open(energyPlot, energyFile)) return failure;
  if (TOutcome failure = outputs.Open(PathOf(parsed, "save-scenario"), saveFile)) return failure;

  // The runs stream to the outputs as they come in order: the CSV is written through, the
  // summary kept in a temporary file until the end; only a chart keeps the reports.
  const bool json = parsed.Has("json");
  SetProvenance(parsed, sweep);
  // The energy measure's parameters have columns of their own, after every other, where any
  // run's are not the defaults.
  bool energy = !IsDefaultEnergy(sweep.Scenario);
  for (const TScenario& point : sweep.Points) energy = energy || !IsDefaultEnergy(point);
  const TSummaryCsv csv(sweep.Detectors, grid || !IsDefaultScenario(sweep.Scenario), true, sweep.Criterion, energy);
  if (parsed.Has("csv")) csvFile.Write(csv.Header());
  std::optional<TCompareTable> table;
  TSpill summary;
  bool any = false;
  std::string warnings;
  size_t overlapping = 0;
  std::vector<TRunReport> reports;
  // A grid's runs on a progress line; the few of one scenario are done at once.
  std::optional<TSweepProgress> progress;
  if (grid) progress.emplace("compare");
  std::string failure;
  const bool made = RunSweep(
      sweep,
      [&](const TRunReport& r) {
        if (parsed.Has("csv")) csvFile.Write(csv.Rows(r));
        if (json) {
          summary.Add(CompareJsonItem(r, !any, &Provenance));
        } else {
          if (!table) table.emplace(r, grid, grid && energy);
          summary.Add(table->Cells(r));
        }
        any = true;
        warnings += OverlapWarningsOf(r, grid, overlapping);
        if (plot || energyPlot) reports.push_back(r);
      },
      failure);
  progress.reset();
  if (!made) return Failure(failure);
  // A part of the grid without runs (--shard K/N of more parts than runs) still has its table's
  // heading and columns, as its CSV has its header.
  if (!json && !table) {
    TRunReport none;
    none.Ticks = sweep.Ticks;
    none.Seed = sweep.Seed;
    none.Detectors = sweep.Detectors;
    none.Scenario = sweep.Scenario;
    table.emplace(none, grid);
  }
  if (summary.Failed()) return Failure("cannot keep the summary in a temporary file");
  if (parsed.Has("save-scenario")) {
    // The sweeps and the part as given, so that the file repeats this command's output.
    TScenarioRun run;
    run.Lengths = sweep.Lengths;
    run.Ticks = sweep.Ticks;
    run.Detectors = sweep.Detectors;
    if (!swept.empty()) run.Sweeps = swept;
    if (parsed.Has("shard")) run.Shard = std::to_string(sweep.Shard) + "/" + std::to_string(sweep.Shards);
    if (parsed.Has("min-gap-m")) run.MinGapM = parsed.Value("min-gap-m");
    if (parsed.Has("min-time-gap-s")) run.MinTimeGapS = parsed.Value("min-time-gap-s");
    saveFile.Write(ScenarioFileText(sweep.Scenario, run));
  }
  if (plot) {
    const TFigureFormat format = *FigureFormatOf(*plot);
    plotFile.Write(swept.empty() ? Drawing->ComparePlot(format, reports)
                                 : Drawing->SweepPlot(format, reports, swept[0].substr(0, swept[0].find('='))));
  }
  if (energyPlot) energyFile.Write(Drawing->EnergyPlot(*FigureFormatOf(*energyPlot), reports));
  bool kept = true;
  auto writeSummary = [&](std::FILE* to) {
    if (json) {
      std::fputs("[\n", to);
      kept = summary.CopyTo(to);
      std::fputs(CompareJsonEnd(any).c_str(), to);
    } else if (table) {
      std::fputs(table->Head().c_str(), to);
      kept = summary.EachLine([&](const std::string& cells) { std::fputs(table->Row(cells).c_str(), to); });
      std::fputs(table->Tail().c_str(), to);
    }
  };
  if (overlapping > MostOverlapWarnings)
    warnings += "traincmp-cli: warning: and " + std::to_string(overlapping - MostOverlapWarnings) +
                " more rows with overlaps (their overlaps column)\n";
  if (TOutcome failure = outputs.Commit(warnings, writeSummary)) return failure;
  if (!kept) return Failure("cannot read back the summary kept in a temporary file");
  return Finished();
}
