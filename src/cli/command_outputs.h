#pragma once
// The files a command writes, checked before any work starts and replaced together at its end.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/output.h"
#include "frontend/status.h"

// The outputs a command was given: each option's name and the file it names.
using TNamedOutputs = std::vector<std::pair<const char*, std::string>>;

// Every output needs a name, and two naming one file would overwrite each other, whatever
// the spelling: through a symbolic link to the file or to its folder, as "-", standard
// output, or as the file standard output already goes to (a shell's "> FILE"), which the
// summary or an output "-" writes. Nor may an output be the scenario file the command reads
// (`scenario`, when given), which it would replace before it is read again; only
// --save-scenario may, as that writes a scenario again.
TOutcome DistinctOutputs(const TNamedOutputs& outputs, bool printsToStandardOutput, const char* command,
                         const std::optional<std::string>& scenario = std::nullopt);

// The outputs of a command, opened before the work starts so that a path that cannot be
// written is reported at once, and committed together at its end.
class TOutputs {
 public:
  // Adds the output for `path` when there is one.
  TOutcome Open(const std::optional<std::string>& path, TOutputFile& file) {
    if (!path) return std::nullopt;
    if (!file.Open(*path)) return Failure(file.Error());
    Files_.push_back(&file);
    SummaryToStderr_ = SummaryToStderr_ || file.IsStandardOutput();
    return std::nullopt;
  }
  // Finishes every output, prints the warnings (to stderr) and the summary, and only once
  // they are written replaces the files: a command whose summary cannot be written fails
  // and leaves every file as it was.
  TOutcome Commit(const std::string& warnings, const std::string& summary) {
    return Commit(warnings, [&](std::FILE* to) { std::fwrite(summary.data(), 1, summary.size(), to); });
  }
  // The same with a summary too large to hold, which `writeSummary` writes to the stream given.
  TOutcome Commit(const std::string& warnings, const std::function<void(std::FILE*)>& writeSummary) {
    std::string error;
    if (!FinishOutputs(Files_, error)) return Failure(error);
    std::fwrite(warnings.data(), 1, warnings.size(), stderr);
    writeSummary(SummaryToStderr_ ? stderr : stdout);
    if (!StandardOutputWritten()) {
      for (TOutputFile* file : Files_) file->Discard();
      return Failure(StandardOutputFailure() + "; no file was replaced");
    }
    if (CommitOutputs(Files_, error)) return std::nullopt;
    return Failure(error);
  }

 private:
  std::vector<TOutputFile*> Files_;
  bool SummaryToStderr_ = false;
};
