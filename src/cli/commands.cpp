#include "cli/commands.h"

#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/options.h"
#include "cli/status.h"

#ifndef TRAINCMP_VERSION
#define TRAINCMP_VERSION "unknown"
#endif

int RunCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return Usage("no command given; the commands are run, compare, capacity and profiles", nullptr);
  const std::string& command = arguments[1];
  const bool help = command == "-h" || command == "--help" || command == "help";
  const bool version = command == "-v" || command == "--version";
  if ((help || version) && arguments.size() > 2)
    return Usage("nothing may follow " + command + " (" + Quoted(arguments[2]) + " was given)", nullptr);
  if (help) {
    Print(MainHelp());
    return Finish(0);
  }
  if (version) {
    Print(std::string("traincmp-cli ") + TRAINCMP_VERSION + "\n");
    return Finish(0);
  }
  const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
  if (command == "run") return RunCommand(rest);
  if (command == "compare") return CompareCommand(rest);
  if (command == "capacity") return CapacityCommand(rest);
  if (command == "profiles") return ProfilesCommand(rest);
  if (command.rfind('-', 0) == 0) return Usage("unknown option " + Quoted(command) + "; a command comes first", nullptr);
  return Usage("unknown command " + Quoted(command) + "; the commands are run, compare, capacity and profiles", nullptr);
}
