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
