#pragma once
// How a command ends: its exit status and its messages, and what it prints to standard output.
#include <string>

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Prints "traincmp-cli: MESSAGE" to stderr and returns `status`.
int Error(int status, const std::string& message);

// A usage error (exit 2) that points to the help of `command` (of the program when null).
int Usage(const std::string& message, const char* command);

// Writes `text` to standard output as it is.
void Print(const std::string& text);

// Whether everything printed so far reached standard output (it is flushed).
bool StandardOutputWritten();

// Ends by flushing stdout, so that a closed or full output is reported as a failure.
int Finish(int status);
