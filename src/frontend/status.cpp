#include "frontend/status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

int StandardOutputErrno = 0;

ssize_t WriteToStandardOutput(void*, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(STDOUT_FILENO, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (StandardOutputErrno == 0) StandardOutputErrno = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Fewer bytes than given mark the stream as failed.
  return static_cast<ssize_t>(done);
}

}  // namespace

void WatchStandardOutput() {
  static bool watched = false;
  if (watched) return;
  watched = true;
  cookie_io_functions_t io{};
  io.write = WriteToStandardOutput;
  std::FILE* watching = fopencookie(nullptr, "w", io);
  if (watching == nullptr) return;  // stdout as it is: its failures are still reported, without a cause
  // Buffered as stdout was: by lines on a terminal, else in blocks.
  std::setvbuf(watching, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
  std::fflush(stdout);
  stdout = watching;
}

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

bool StandardOutputWritten() {
  const int before = errno;
  errno = 0;
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!written && StandardOutputErrno == 0) StandardOutputErrno = errno;
  errno = before;
  return written;
}

std::string StandardOutputFailure() {
  return std::string("cannot write to standard output") +
         (StandardOutputErrno != 0 ? std::string(": ") + std::strerror(StandardOutputErrno) : std::string());
}

TOutcome Finished() {
  if (!StandardOutputWritten()) return Failure(StandardOutputFailure());
  return std::nullopt;
}
