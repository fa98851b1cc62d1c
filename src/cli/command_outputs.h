#pragma once
// The files a command writes, checked before any work starts and replaced together at its end.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/output.h"
#include "cli/status.h"

// The outputs a command was given: each option's name and the file it names.
using TNamedOutputs = std::vector<std::pair<const char*, std::string>>;

// Every output needs a name, and two naming one file would overwrite each other, whatever
// the spelling: through a symbolic link to the file or to its folder, as "-", standard
// output, or as the file standard output already goes to (a shell's "> FILE"), which the
// summary or an output "-" writes.
bool DistinctOutputs(const TNamedOutputs& outputs, bool printsToStandardOutput, const char* command, int& status);

// The outputs of a command, opened before the work starts so that a path that cannot be
// written is reported at once, and committed together at its end.
class TOutputs {
 public:
  // Adds the output for `path` when there is one; false with the status set on failure.
  bool Open(const std::optional<std::string>& path, TOutputFile& file, int& status) {
    if (!path) return true;
    if (!file.Open(*path)) {
      status = Error(ExitFailure, file.Error());
      return false;
    }
    Files_.push_back(&file);
    SummaryToStderr_ = SummaryToStderr_ || file.IsStandardOutput();
    return true;
  }
  // Finishes every output, prints the warnings (to stderr) and the summary, and only once
  // they are written replaces the files: a command whose summary cannot be written fails
  // and leaves every file as it was.
  bool Commit(const std::string& warnings, const std::string& summary, int& status) {
    std::string error;
    if (!FinishOutputs(Files_, error)) {
      status = Error(ExitFailure, error);
      return false;
    }
    std::fwrite(warnings.data(), 1, warnings.size(), stderr);
    std::fwrite(summary.data(), 1, summary.size(), SummaryToStderr_ ? stderr : stdout);
    if (!StandardOutputWritten()) {
      for (TOutputFile* file : Files_) file->Discard();
      status = Error(ExitFailure, "cannot write to standard output; no file was replaced");
      return false;
    }
    if (CommitOutputs(Files_, error)) return true;
    status = Error(ExitFailure, error);
    return false;
  }

 private:
  std::vector<TOutputFile*> Files_;
  bool SummaryToStderr_ = false;
};
