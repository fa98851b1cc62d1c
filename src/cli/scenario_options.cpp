/*
 * Turns the command line and an optional TOML file into one parsed argument set and one scenario.
 * ParseWithScenario parses once to find the file, rewrites the file's run values as option strings
 * and parses again with those strings ahead of the typed arguments. Each --set then overwrites a
 * parameter of the scenario so obtained. ScenarioFits and GridOptions pass on the messages of the
 * analysis functions as usage errors. An empty TOutcome means success throughout.
 */
#include "cli/scenario_options.h"

#include <algorithm>

#include "analysis/sweep.h"
#include "cli/checks.h"
#include "cli/status.h"
#include "cli/values.h"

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
    // Numbers 3, 5 and 8 become --lengths=3,5,8; the comma is put before every number but the
    // first.
    for (int32_t n : *run.Lengths) list += (list.empty() ? "" : ",") + std::to_string(n);
    options.push_back("--lengths=" + list);
  }
  if (takes_("ticks") && run.Ticks && !given.Has("ticks")) options.push_back("--ticks=" + std::to_string(*run.Ticks));
  if (takes_("seed") && run.Seed && !given.Has("seed")) options.push_back("--seed=" + std::to_string(*run.Seed));
  // One repeated option per entry. A single --detector on the command line drops the file's whole
  // list instead of adding to it.
  if (takes_("detectors") && run.Detectors && !given.Has("detector"))
    for (int32_t x : *run.Detectors) options.push_back("--detector=" + std::to_string(x));
  if (takes_("set_length2") && run.LengthChanges && !given.Has("set-length2"))
    for (const TLengthChange& c : *run.LengthChanges)
      options.push_back("--set-length2=" + std::to_string(c.Tick) + ":" + std::to_string(c.Length));
  return options;
}

}  // namespace

TOutcome ParseWithScenario(const TCommandSpec& spec, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& takes, TArguments& parsed, TScenarioRequest& request) {
  if (TOutcome failure = Parse(spec, arguments, parsed)) return failure;
  // Help returns before the file is opened, so an unreadable scenario file cannot get in its way.
  if (parsed.Help()) return std::nullopt;
  std::string error;
  if (parsed.Has("scenario")) {
    if (!ReadScenarioFile(parsed.Value("scenario"), request.Scenario, request.FromFile, error))
      return UsageError(error, spec.Name);
    // The file's options go first: what they are checked against (the ticks) is then the
    // command line's when it gives it.
    std::vector<std::string> all = FileOptions(request.FromFile, takes, parsed);
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The second parse starts from an empty object, so nothing of the first one carries over.
    parsed = TArguments();
    if (TOutcome failure = Parse(spec, all, parsed)) return failure;
  }
  for (const std::string& set : parsed.Values("set")) {
    // Only the first = splits: a=b=c gives the name a and the value b=c.
    const size_t eq = set.find('=');
    if (eq == std::string::npos) return UsageError("--set takes NAME=VALUE, not " + Quoted(set), spec.Name);
    if (!SetScenarioParameter(request.Scenario, set.substr(0, eq), set.substr(eq + 1), error))
      return UsageError("--set: " + error, spec.Name);
  }
  return std::nullopt;
}

TOutcome ScenarioFits(const TScenario& scenario, int32_t ticks, int32_t longest, const char* command) {
  std::string error;
  if (ScenarioFitsRun(scenario, ticks, longest, error)) return std::nullopt;
  return UsageError(error, command);
}

TOutcome GridOptions(const TArguments& parsed, const char* command, TSweep& sweep) {
  std::string error;
  // The grid is built over sweep.Scenario, so the caller fills that in before this call.
  if (parsed.Has("sweep") && !ScenarioGrid(sweep.Scenario, parsed.Values("sweep"), sweep.Points, error))
    return UsageError("--sweep: " + error, command);
  if (!parsed.Has("shard")) return std::nullopt;
  const std::vector<std::string> parts = Split(parsed.Value("shard"), '/');
  // N is read first because it bounds K: 2/4 passes, while 5/4 fails on K. A text without exactly
  // one slash leaves n empty, which leaves k empty too, so the one test of k covers every bad
  // form.
  const auto n = parts.size() == 2 ? WholeNumber(parts[1], 1, 1000000) : std::nullopt;
  const auto k = n ? WholeNumber(parts[0], 1, *n) : std::nullopt;
  if (!k) return UsageError("--shard takes K/N with 1 <= K <= N, not " + Quoted(parsed.Value("shard")), command);
  sweep.Shard = static_cast<int32_t>(*k);
  sweep.Shards = static_cast<int32_t>(*n);
  return std::nullopt;
}
