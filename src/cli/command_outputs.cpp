#include "cli/command_outputs.h"

#include <set>

#include "frontend/options.h"

TOutcome DistinctOutputs(const TNamedOutputs& outputs, bool printsToStandardOutput, const char* command,
                         const std::optional<std::string>& scenario) {
  const std::string standardOutput = StandardOutputIdentity();
  const std::string read = scenario && !scenario->empty() ? OutputIdentity(*scenario) : std::string();
  bool dash = false;
  for (const auto& output : outputs) dash = dash || output.second == "-";
  std::set<std::string> seen;
  for (const auto& [option, path] : outputs) {
    std::string problem;
    const std::string identity = OutputIdentity(path);
    if (path.empty())
      problem = std::string("--") + option + " needs a file name, not ''";
    else if (!seen.insert(identity).second)
      problem = path == "-" ? std::string("only one output can go to standard output ('-')")
                            : "two outputs name the same file " + Quoted(path);
    else if ((printsToStandardOutput || dash) && !standardOutput.empty() && identity == standardOutput)
      problem = std::string("--") + option + " " + Quoted(path) + " is the file standard output goes to; " +
                "only one output can go to standard output";
    else if (!read.empty() && identity == read && path != "-" && std::string(option) != "save-scenario")
      problem = std::string("--") + option + " " + Quoted(path) + " is the scenario file the command reads (" +
                Quoted(*scenario) + "); an output cannot replace it";
    if (!problem.empty()) return UsageError(problem, command);
  }
  return std::nullopt;
}
