// The command `profiles`: the speed-profile tables as CSV, or their fingerprints.
#include <string>
#include <vector>

#include "analysis/run.h"
#include "analysis/scenario.h"
#include "analysis/tables.h"
#include "frontend/checks.h"
#include "cli/command_outputs.h"
#include "cli/commands.h"
#include "frontend/command_tables.h"
#include "frontend/options.h"
#include "analysis/output.h"
#include "frontend/status.h"

TOutcome ProfilesCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  if (TOutcome failure = Parse(ProfilesSpec, arguments, parsed)) return failure;
  if (parsed.Help()) {
    Print(HelpOf(ProfilesSpec));
    return Finished();
  }
  // Of the scenario's parameters only the slow-down speed changes a table.
  TScenario scenario;
  for (const std::string& set : parsed.Values("set")) {
    const size_t eq = set.find('=');
    if (eq == std::string::npos) return UsageError("--set takes NAME=VALUE, not " + Quoted(set), ProfilesSpec.Name);
    const std::string name = set.substr(0, eq);
    if (name != "slow_mps")
      return UsageError("--set " + name + ": profiles takes only slow_mps, the one parameter that changes a table",
                        ProfilesSpec.Name);
    std::string error;
    if (!SetScenarioParameter(scenario, name, set.substr(eq + 1), error))
      return UsageError("--set: " + error, ProfilesSpec.Name);
  }
  TNamedOutputs named;
  if (parsed.Has("csv")) named.emplace_back("csv", parsed.Value("csv"));
  if (TOutcome failure = DistinctOutputs(named, parsed.Has("checksum"), ProfilesSpec.Name)) return failure;
  TOutputs outputs;
  TOutputFile csvFile;
  if (TOutcome failure = outputs.Open(PathOf(parsed, "csv"), csvFile)) return failure;
  EnsureProfilesBuilt(scenario);
  if (parsed.Has("csv")) WriteProfilesCsv([&](const std::string& text) { csvFile.Write(text); });
  std::string checksums;
  if (parsed.Has("checksum"))
    for (const std::string& line : ChecksumLines()) checksums += line + "\n";
  if (TOutcome failure = outputs.Commit("", checksums)) return failure;
  if (!parsed.Has("csv") && !parsed.Has("checksum")) WriteProfilesCsv(Print);
  return Finished();
}
