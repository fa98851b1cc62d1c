#pragma once
// How a command ends: done, or a failure with its exit status and its message, one line, which
// the program prints once (the companion in cli/command_line.cpp); and what it prints to
// standard output.
#include <optional>
#include <string>

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Why a command stopped: the exit status and the message, one line without the program's name.
struct TFailure {
  int Status;
  std::string Message;
};

// What a step of a command came to: nothing when it went well, else its failure.
using TOutcome = std::optional<TFailure>;

// A failure (exit 1): a file that cannot be written, a drawing that cannot be made.
TFailure Failure(const std::string& message);

// A usage error (exit 2) that points to the help of `command` (of the program when null).
TFailure UsageError(const std::string& message, const char* command);

// Prints "traincmp-cli: MESSAGE" of a failure to stderr; returns the exit status, 0 when
// there is none.
int Report(const TOutcome& outcome);

// Writes `text` to standard output as it is.
void Print(const std::string& text);

// Makes standard output a stream that keeps the cause of its first failed write (stdio
// forgets it: a buffer that failed to go out is dropped and errno is soon overwritten), for
// StandardOutputFailure to name. Called once at the start, before anything is printed.
void WatchStandardOutput();

// Whether everything printed so far reached standard output (it is flushed).
bool StandardOutputWritten();

// "cannot write to standard output: CAUSE" (a reader that left the pipe, a closed
// descriptor, the file-size limit), after StandardOutputWritten said false.
std::string StandardOutputFailure();

// The end of a command that went well: standard output is flushed, so that a closed or
// full output is reported as a failure.
TOutcome Finished();
