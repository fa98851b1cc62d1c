#include "frontend/scenario_options.h"

#include <algorithm>

#include "analysis/decimal.h"
#include "analysis/grid.h"
#include "analysis/provenance.h"
#include "analysis/scenario.h"
#include "analysis/sweep.h"
#include "sim/units.h"
#include "frontend/checks.h"
#include "frontend/status.h"
#include "frontend/values.h"

#ifndef TRAINCMP_VERSION
#define TRAINCMP_VERSION "unknown"
#endif

namespace {

// The options that give the file's run values the command line lacks.
std::vector<std::string> FileOptions(const TScenarioRun& run, const std::vector<std::string>& takes,
                                     const TArguments& given) {
  std::vector<std::string> options;
  auto takes_ = [&](const char* key) { return std::find(takes.begin(), takes.end(), key) != takes.end(); };
  if (takes_("length") && run.Length && !given.Has("length"))
    options.push_back("--length=" + std::to_string(*run.Length));
  if (takes_("lengths") && run.Lengths && !given.Has("lengths")) {
    std::string list;
    for (int32_t n : *run.Lengths) list += (list.empty() ? "" : ",") + std::to_string(n);
    options.push_back("--lengths=" + list);
  }
  if (takes_("ticks") && run.Ticks && !given.Has("ticks")) options.push_back("--ticks=" + std::to_string(*run.Ticks));
  if (takes_("seed") && run.Seed && !given.Has("seed")) options.push_back("--seed=" + std::to_string(*run.Seed));
  if (takes_("detectors") && run.Detectors && !given.Has("detector"))
    for (int32_t x : *run.Detectors) options.push_back("--detector=" + std::to_string(x));
  if (takes_("set_length2") && run.LengthChanges && !given.Has("set-length2"))
    for (const TLengthChange& c : *run.LengthChanges)
      options.push_back("--set-length2=" + std::to_string(c.Tick) + ":" + std::to_string(c.Length));
  if (takes_("sweep") && run.Sweeps && !given.Has("sweep"))
    for (const std::string& sweep : *run.Sweeps) options.push_back("--sweep=" + sweep);
  if (takes_("shard") && run.Shard && !given.Has("shard")) options.push_back("--shard=" + *run.Shard);
  if (takes_("spacings") && run.Spacings && !given.Has("spacings")) options.push_back("--spacings=" + *run.Spacings);
  if (takes_("min_gap_m") && run.MinGapM && !given.Has("min-gap-m")) options.push_back("--min-gap-m=" + *run.MinGapM);
  if (takes_("min_time_gap_s") && run.MinTimeGapS && !given.Has("min-time-gap-s"))
    options.push_back("--min-time-gap-s=" + *run.MinTimeGapS);
  return options;
}

// "FILE:LINE: key 'KEY': " of a key the file gave.
std::string WhereInFile(const std::string& path, const TScenarioRun& run, const std::string& key, size_t nth = 0) {
  return path + ":" + std::to_string(ScenarioLineOf(run, key, nth)) + ": key " + Quoted(key) + ": ";
}

// What the file gives that the command cannot take is refused, as an unknown key is; and lane
// 2's changes from the file must fall within the run's ticks, the command line's or the file's.
TOutcome CheckFileRun(const std::string& path, const TScenarioRun& run, const std::vector<std::string>& takes,
                      const TArguments& given, const char* command) {
  std::string taken;
  for (const std::string& key : takes) taken += (taken.empty() ? "" : ", ") + key;
  for (const auto& [key, line] : run.Lines) {
    if (key.rfind("run.", 0) != 0 || key.back() == ']') continue;
    if (std::find(takes.begin(), takes.end(), key.substr(4)) == takes.end())
      return UsageError(WhereInFile(path, run, key) + command + " does not take it; from [run] it takes " +
                            (taken.empty() ? "nothing" : taken),
                        command);
  }
  if (!run.LengthChanges || given.Has("set-length2")) return std::nullopt;
  int64_t ticks = run.Ticks.value_or(LastTick);
  std::string whose = "run.ticks";
  if (given.Has("ticks")) {
    const auto typed = WholeNumber(given.Value("ticks"), 1, LastTick);
    if (!typed) return std::nullopt;  // refused as the command checks --ticks
    ticks = *typed;
    whose = "--ticks";
  }
  for (size_t i = 0; i < run.LengthChanges->size(); ++i)
    if ((*run.LengthChanges)[i].Tick > ticks)
      return UsageError(path + ":" + std::to_string(ScenarioLineOf(run, "run.set_length2[]", i)) +
                            ": key 'run.set_length2.tick': " + std::to_string((*run.LengthChanges)[i].Tick) +
                            " is after the last tick " + std::to_string(ticks) + " (" + whose + ")",
                        command);
  return std::nullopt;
}

}  // namespace

TOutcome ParseWithScenario(const TCommandSpec& spec, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& takes, TArguments& parsed, TScenarioRequest& request) {
  if (TOutcome failure = Parse(spec, arguments, parsed)) return failure;
  if (parsed.Help()) return std::nullopt;
  std::string error;
  if (parsed.Has("scenario")) {
    const std::string path = parsed.Value("scenario");
    switch (ReadScenarioFile(path, request.Scenario, request.FromFile, error, spec.Name, &takes)) {
      case TScenarioReading::Read: break;
      case TScenarioReading::Refused: return UsageError(error, spec.Name);
      case TScenarioReading::Failed: return Failure(error);
    }
    if (TOutcome failure = CheckFileRun(path, request.FromFile, takes, parsed, spec.Name)) return failure;
    for (const TScenarioParameter& p : ScenarioParameters)
      if (ScenarioLineOf(request.FromFile, p.Name) > 0)
        request.Origins.emplace_back(p.Name, WhereInFile(path, request.FromFile, p.Name));
    // The file's options go first: what they are checked against (the ticks) is then the
    // command line's when it gives it.
    std::vector<std::string> all = FileOptions(request.FromFile, takes, parsed);
    all.insert(all.end(), arguments.begin(), arguments.end());
    parsed = TArguments();
    if (TOutcome failure = Parse(spec, all, parsed)) return failure;
  }
  std::vector<std::string> seen;
  for (const std::string& set : parsed.Values("set")) {
    const size_t eq = set.find('=');
    if (eq == std::string::npos) return UsageError("--set takes NAME=VALUE, not " + Quoted(set), spec.Name);
    const std::string name = set.substr(0, eq);
    if (!SetScenarioParameter(request.Scenario, name, set.substr(eq + 1), error))
      return UsageError("--set: " + error, spec.Name);
    // As a file's repeated key is, a parameter set twice is refused rather than one value lost.
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
      return UsageError("--set " + name + " is given more than once", spec.Name);
    seen.push_back(name);
    request.Origins.erase(std::remove_if(request.Origins.begin(), request.Origins.end(),
                                         [&](const auto& origin) { return origin.first == name; }),
                          request.Origins.end());
  }
  return std::nullopt;
}

TOutcome ScenarioFits(const TScenario& scenario, int32_t ticks, int32_t longest, const char* command,
                      const TScenarioRequest* request, bool ticksCanChange) {
  std::string error;
  if (ScenarioFitsRun(scenario, ticks, longest, error, ticksCanChange)) return std::nullopt;
  // A spacing, or a fleet, that came from a file is named by its place there.
  if (request != nullptr)
    for (const char* name : {"spacing_px", "vehicles"})
      for (const auto& [parameter, where] : request->Origins)
        if (parameter == name) return UsageError(where + error, command);
  return UsageError(error, command);
}

std::vector<std::string> GivenCommandLine;

void SetProvenance(const TArguments& parsed, const TSweep& sweep) {
  Provenance = TProvenance();
  Provenance.Program = "traincmp-cli";
  Provenance.Version = TRAINCMP_VERSION;
  Provenance.CommandLine = GivenCommandLine;
  // The program as the user knows it, whichever of its parts runs the command.
  if (!Provenance.CommandLine.empty()) Provenance.CommandLine[0] = "traincmp-cli";
  Provenance.Scenario = sweep.Scenario;
  Provenance.Sweeps = parsed.Values("sweep");
  Provenance.Lengths = parsed.Has("lengths") ? parsed.Value("lengths") : parsed.Value("length");
  Provenance.Spacings = parsed.Value("spacings");
  Provenance.Ticks = sweep.Ticks;
  Provenance.Criterion = sweep.Criterion;
}

TOutcome CriterionOptions(const TArguments& parsed, const char* command, TCriterion& criterion) {
  for (const TCriterionField& o : CriterionFields) {
    if (!parsed.Has(o.Option)) continue;
    if (!DecimalInSteps(parsed.Value(o.Option), 0, o.MostHundredths, 1, criterion.*o.Field))
      return UsageError(std::string("--") + o.Option + " takes a decimal from 0 to " +
                            std::to_string(o.MostHundredths / 100) + " in steps of 0.01, not " +
                            Quoted(parsed.Value(o.Option)),
                        command);
  }
  return std::nullopt;
}

TOutcome GridOptions(const TArguments& parsed, const char* command, TSweep& sweep) {
  std::string error;
  // A value set would be lost under the sweep's values: the two are refused together.
  for (const std::string& swept : parsed.Values("sweep"))
    for (const std::string& set : parsed.Values("set"))
      if (set.substr(0, set.find('=')) == swept.substr(0, swept.find('=')))
        return UsageError(set.substr(0, set.find('=')) + " is both set and swept (--set and --sweep)", command);
  if (parsed.Has("sweep") && !ScenarioGrid(sweep.Scenario, parsed.Values("sweep"), sweep.Points, error))
    return UsageError("--sweep: " + error, command);
  if (!parsed.Has("shard")) return std::nullopt;
  const std::vector<std::string> parts = Split(parsed.Value("shard"), '/');
  const auto n = parts.size() == 2 ? WholeNumber(parts[1], 1, MaxShards) : std::nullopt;
  const auto k = n ? WholeNumber(parts[0], 1, *n) : std::nullopt;
  if (!k)
    return UsageError("--shard takes K/N with 1 <= K <= N <= " + std::to_string(MaxShards) + ", not " +
                          Quoted(parsed.Value("shard")),
                      command);
  sweep.Shard = static_cast<int32_t>(*k);
  sweep.Shards = static_cast<int32_t>(*n);
  return std::nullopt;
}
