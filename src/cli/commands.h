#pragma once
// The command line of traincmp-cli: parses the arguments (the program name first), runs
// the command, prints its failure if it has one, and returns the exit status: 0 done,
// 1 failure, 2 bad usage.
#include <string>
#include <vector>

#include "frontend/status.h"

int RunCommandLine(const std::vector<std::string>& arguments);

// The commands, each in its own file, given the arguments after its name.
TOutcome RunCommand(const std::vector<std::string>& arguments);
TOutcome CompareCommand(const std::vector<std::string>& arguments);
TOutcome ProfilesCommand(const std::vector<std::string>& arguments);
TOutcome CapacityCommand(const std::vector<std::string>& arguments);
