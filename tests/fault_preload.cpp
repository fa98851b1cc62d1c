// Faults that a real machine produces only now and then, on request, for the companion
// tool's tests: preloaded into traincmp-cli (LD_PRELOAD), it makes fdatasync fail with
// EIO when TRAINCMP_FAULT_SYNC is set, every child that fork starts abort at once when
// TRAINCMP_FAULT_CHILD is set, open refuse unnamed temporary files (O_TMPFILE) as a file
// system without them does when TRAINCMP_FAULT_NO_TMPFILE is set, and stat report inode 1
// for every file when TRAINCMP_FAULT_INODE is set, as files on different devices can.
// Without those variables every call goes through unchanged.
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

extern "C" pid_t fork() {
  static auto real = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
  const pid_t pid = real();
  if (pid == 0 && std::getenv("TRAINCMP_FAULT_CHILD")) std::abort();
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
