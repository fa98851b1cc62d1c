#include "base/streams.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool StreamsHeld = false;

// Before any other initialiser of the program's own (101 is the first priority it may use),
// so that not even a static object's constructor can open a file onto a closed stream; only
// the shared libraries' initialisers run earlier.
__attribute__((constructor(101))) void HoldAtStart() { HoldStandardStreams(); }

}  // namespace

void HoldStandardStreams() {
  if (StreamsHeld) return;
  StreamsHeld = true;
  // Ascending: open() returns the lowest free descriptor, which is then the one that was closed.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (held >= 0 && held != fd) {
      // A lower descriptor was free too and has been taken meanwhile: move to the right one.
      dup2(held, fd);
      close(held);
    }
  }
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
