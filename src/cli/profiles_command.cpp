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

int ProfilesCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  int status = 0;
  if (!Parse(ProfilesSpec, arguments, parsed, status)) return status;
  if (parsed.Help()) {
    Print(HelpOf(ProfilesSpec));
    return Finish(0);
  }
  TNamedOutputs named;
  if (parsed.Has("csv")) named.emplace_back("csv", parsed.Value("csv"));
  if (!DistinctOutputs(named, parsed.Has("checksum"), ProfilesSpec.Name, status)) return status;
  TOutputs outputs;
  TOutputFile csvFile;
  if (!outputs.Open(PathOf(parsed, "csv"), csvFile, status)) return status;
  EnsureProfilesBuilt();
  if (parsed.Has("csv")) WriteProfilesCsv([&](const std::string& text) { csvFile.Write(text); });
  std::string checksums;
  if (parsed.Has("checksum"))
    for (const std::string& line : ChecksumLines()) checksums += line + "\n";
  if (!outputs.Commit("", checksums, status)) return status;
  if (!parsed.Has("csv") && !parsed.Has("checksum")) WriteProfilesCsv(Print);
  return Finish(0);
}
