// Faults that a real machine produces only now and then, on request, for the companion
// tool's tests: preloaded into traincmp-cli (LD_PRELOAD), it makes fdatasync fail with
// EIO when TRAINCMP_FAULT_SYNC is set, and every child that fork starts abort at once when
// TRAINCMP_FAULT_CHILD is set. Without those variables every call goes through unchanged.
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <unistd.h>

extern "C" int fdatasync(int fd) {
  if (std::getenv("TRAINCMP_FAULT_SYNC")) {
    errno = EIO;
    return -1;
  }
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  return real(fd);
}

extern "C" pid_t fork() {
  static auto real = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
  const pid_t pid = real();
  if (pid == 0 && std::getenv("TRAINCMP_FAULT_CHILD")) std::abort();
  return pid;
}
