#include "cli/command_outputs.h"

#include <set>

#include "cli/options.h"

TOutcome DistinctOutputs(const TNamedOutputs& outputs, bool printsToStandardOutput, const char* command) {
  const std::string standardOutput = StandardOutputIdentity();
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
    if (!problem.empty()) return UsageError(problem, command);
  }
  return std::nullopt;
}
