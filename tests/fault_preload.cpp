// Faults that a real machine produces only now and then, on request, for the companion
// tool's tests: preloaded into traincmp-cli (LD_PRELOAD), it makes fdatasync fail with
// EIO when TRAINCMP_FAULT_SYNC is set, every child that fork starts abort at once when
// TRAINCMP_FAULT_CHILD is set (or wait for ever, never delivering, when
// TRAINCMP_FAULT_CHILD_HANG is set), open refuse unnamed temporary files (O_TMPFILE) as a file
// system without them does when TRAINCMP_FAULT_NO_TMPFILE is set, and stat report inode 1
// for every file when TRAINCMP_FAULT_INODE is set, as files on different devices can. With
// TRAINCMP_FAULT_HOLD_CHILD naming a FIFO, the first child that a thread other than the main
// one forks (a sweep's first worker, forked by the thread that runs the sweep) waits at the
// FIFO until its writer closes it: a test that opens the FIFO to write knows that the child is
// there, and lets it go on by closing it.
// Without those variables every call goes through unchanged.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" int fdatasync(int fd) {
  if (std::getenv("TRAINCMP_FAULT_SYNC")) {
    errno = EIO;
    return -1;
  }
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  return real(fd);
}

namespace {

// Reads the FIFO at `path` to its end: until a writer has opened it and closed it again.
void HoldAt(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return;
  char byte;
  for (;;) {
    const ssize_t n = read(fd, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  close(fd);
}

}  // namespace

extern "C" pid_t fork() {
  static auto real = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
  static std::atomic<bool> held{false};
  const char* fifo = std::getenv("TRAINCMP_FAULT_HOLD_CHILD");
  const bool hold = fifo != nullptr && gettid() != getpid() && !held.exchange(true);
  const pid_t pid = real();
  if (pid == 0 && std::getenv("TRAINCMP_FAULT_CHILD")) std::abort();
  if (pid == 0 && hold) HoldAt(fifo);
  if (pid == 0 && std::getenv("TRAINCMP_FAULT_CHILD_HANG"))
    for (;;) pause();
  return pid;
}

namespace {

using TOpen = int (*)(const char*, int, ...);

int OpenOrRefuse(TOpen real, const char* path, int flags, va_list arguments) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) mode = va_arg(arguments, mode_t);
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("TRAINCMP_FAULT_NO_TMPFILE")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  static auto real = reinterpret_cast<TOpen>(dlsym(RTLD_NEXT, "open"));
  va_list arguments;
  va_start(arguments, flags);
  const int fd = OpenOrRefuse(real, path, flags, arguments);
  va_end(arguments);
  return fd;
}

// The same function under its large-file name.
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));

extern "C" int stat(const char* path, struct stat* st) {
  static auto real = reinterpret_cast<int (*)(const char*, struct stat*)>(dlsym(RTLD_NEXT, "stat"));
  const int result = real(path, st);
  if (result == 0 && std::getenv("TRAINCMP_FAULT_INODE")) st->st_ino = 1;
  return result;
}
