// The command `profiles`: the speed-profile tables as CSV, or their fingerprints.
#include <string>
#include <vector>

#include "analysis/run.h"
#include "analysis/tables.h"
#include "cli/checks.h"
#include "cli/command_outputs.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/status.h"

TOutcome ProfilesCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  if (TOutcome failure = Parse(ProfilesSpec, arguments, parsed)) return failure;
  if (parsed.Help()) {
    Print(HelpOf(ProfilesSpec));
    return Finished();
  }
  TNamedOutputs named;
  if (parsed.Has("csv")) named.emplace_back("csv", parsed.Value("csv"));
  if (TOutcome failure = DistinctOutputs(named, parsed.Has("checksum"), ProfilesSpec.Name)) return failure;
  TOutputs outputs;
  TOutputFile csvFile;
  if (TOutcome failure = outputs.Open(PathOf(parsed, "csv"), csvFile)) return failure;
  EnsureProfilesBuilt();
  if (parsed.Has("csv")) WriteProfilesCsv([&](const std::string& text) { csvFile.Write(text); });
  std::string checksums;
  if (parsed.Has("checksum"))
    for (const std::string& line : ChecksumLines()) checksums += line + "\n";
  if (TOutcome failure = outputs.Commit("", checksums)) return failure;
  if (!parsed.Has("csv") && !parsed.Has("checksum")) WriteProfilesCsv(Print);
  return Finished();
}
