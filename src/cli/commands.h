#pragma once
// The command line of traincmp-cli: parses the arguments (the program name first), runs
// the command and returns the exit status: 0 done, 1 failure, 2 bad usage.
#include <string>
#include <vector>

int RunCommandLine(const std::vector<std::string>& arguments);

// The commands, each given the arguments after its name; the same exit statuses.
int RunCommand(const std::vector<std::string>& arguments);
int CompareCommand(const std::vector<std::string>& arguments);
int ProfilesCommand(const std::vector<std::string>& arguments);
int CapacityCommand(const std::vector<std::string>& arguments);
