#include "cli/status.h"

#include <cstdio>

int Error(int status, const std::string& message) {
  std::fprintf(stderr, "traincmp-cli: %s\n", message.c_str());
  return status;
}

int Usage(const std::string& message, const char* command) {
  std::string hint = command ? std::string(" (see traincmp-cli ") + command + " --help)" : " (see traincmp-cli --help)";
  return Error(ExitUsage, message + hint);
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool StandardOutputWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

int Finish(int status) {
  if (!StandardOutputWritten()) return Error(ExitFailure, "cannot write to standard output");
  return status;
}
