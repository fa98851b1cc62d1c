#pragma once
// The command line of traincmp-cli: parses the arguments (the program name first), runs
// the command and returns the exit status: 0 done, 1 failure, 2 bad usage.
#include <string>
#include <vector>

int RunCommandLine(const std::vector<std::string>& arguments);
