/*
 * Builds the failures that commands return, prints them to stderr for an exit status, and checks
 * that standard output was really written.
 */
#include "cli/status.h"

#include <cstdio>

TFailure Failure(const std::string& message) { return {ExitFailure, message}; }

TFailure UsageError(const std::string& message, const char* command) {
  std::string hint = command ? std::string(" (see traincmp-cli ") + command + " --help)" : " (see traincmp-cli --help)";
  return {ExitUsage, message + hint};
}

int Report(const TOutcome& outcome) {
  if (!outcome) return 0;
  std::fprintf(stderr, "traincmp-cli: %s\n", outcome->Message.c_str());
  return outcome->Status;
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The flush catches a failure in what was still buffered, ferror one from an earlier write.
bool StandardOutputWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

TOutcome Finished() {
  if (!StandardOutputWritten()) return Failure("cannot write to standard output");
  return std::nullopt;
}
