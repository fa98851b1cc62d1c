#include <iterator>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "frontend/command_tables.h"
#include "frontend/options.h"
#include "frontend/scenario_options.h"
#include "frontend/status.h"

#ifndef TRAINCMP_VERSION
#define TRAINCMP_VERSION "unknown"
#endif

namespace {

// "run, compare and profiles", from the table of commands.
std::string CommandNames() {
  std::string names;
  for (const TCommandSpec* c : Commands)
    names += std::string(names.empty() ? "" : c == Commands[std::size(Commands) - 1] ? " and " : ", ") + c->Name;
  return names;
}

TOutcome CommandLine(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return UsageError("no command given; the commands are " + CommandNames(), nullptr);
  const std::string& command = arguments[1];
  const bool help = command == "-h" || command == "--help" || command == "help";
  const bool version = command == "-v" || command == "--version";
  if ((help || version) && arguments.size() > 2)
    return UsageError("nothing may follow " + command + " (" + Quoted(arguments[2]) + " was given)", nullptr);
  if (help) {
    Print(MainHelp());
    return Finished();
  }
  if (version) {
    Print(std::string("traincmp-cli ") + TRAINCMP_VERSION + "\n");
    return Finished();
  }
  const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
  if (command == "run") return RunCommand(rest);
  if (command == "compare") return CompareCommand(rest);
  if (command == "capacity") return CapacityCommand(rest);
  if (command == "profiles") return ProfilesCommand(rest);
  if (command.rfind('-', 0) == 0)
    return UsageError("unknown option " + Quoted(command) + "; a command comes first", nullptr);
  return UsageError("unknown command " + Quoted(command) + "; the commands are " + CommandNames(), nullptr);
}

}  // namespace

// The one place a failure is printed.
int RunCommandLine(const std::vector<std::string>& arguments) {
  GivenCommandLine = arguments;
  return Report(CommandLine(arguments));
}
