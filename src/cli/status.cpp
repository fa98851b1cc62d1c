#include "cli/status.h"

#include <cstdio>

TFailure Failure(const std::string& message) { return {ExitFailure, message}; }

TFailure UsageError(const std::string& message, const char* command) {
  std::string hint = command ? std::string(" (see traincmp-cli ") + command + " --help)" : " (see traincmp-cli --help)";
  return {ExitUsage, message + hint};
}

int Report(const TOutcome& outcome) {
  if (!outcome) return 0;
  // A message is one line whatever it quotes: a control character (a newline in an argument
  // or a file name) is written as an escape.
  std::string line;
  for (const char c : outcome->Message) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      line += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", u);
      line += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : escape;
    }
  }
  std::fprintf(stderr, "traincmp-cli: %s\n", line.c_str());
  return outcome->Status;
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The flush catches a failure in what was still buffered, ferror one from an earlier write.
bool StandardOutputWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

TOutcome Finished() {
  if (!StandardOutputWritten()) return Failure("cannot write to standard output");
  return std::nullopt;
}
