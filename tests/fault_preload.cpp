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
//
// It also holds the command at a known point, so that a test can interrupt it there instead
// of racing it: with TRAINCMP_FAULT_HOLD naming a FIFO the test reads and
// TRAINCMP_FAULT_HOLD_AT one of
//   write:N   before the Nth write() to a regular file (not standard input, output or error),
//   frame:N   before the Nth video frame is handed to the encoder,
//   commit    before the first link or rename (where the outputs replace their targets),
// the process writes the point's name and a line break into the FIFO and then waits for a
// signal, for ever. Only the process that loaded the library holds (a program it execs loads
// it anew); children that fork starts go on as usual.
//
// With TRAINCMP_FAULT_CLOCK_STEP=MS each reading of the monotonic clock by the main thread
// is at least MS milliseconds after the one before, as on a machine that takes that long
// between two readings: the progress of a command then shows what it shows on a long run,
// whatever the speed of the machine.
//
// With TRAINCMP_FAULT_PROCESSORS=N the process is told that it may use at least N processors
// (sched_getaffinity), so that a sweep forks its workers even under `taskset -c 0`, where it
// would otherwise make every run itself and a fault in its children could not be seen.
// Without those variables every call goes through unchanged.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The process that loaded the library, and its main thread.
const pid_t Loader = getpid();

// The hold point asked for: its kind and, for counted points, how many calls reach it.
enum class THoldAt { None, Write, Frame, Commit };
struct THold {
  THoldAt At = THoldAt::None;
  long Count = 0;
};

THold ReadHold() {
  THold hold;
  const char* fifo = std::getenv("TRAINCMP_FAULT_HOLD");
  const char* at = std::getenv("TRAINCMP_FAULT_HOLD_AT");
  if (fifo == nullptr || at == nullptr) return hold;
  const char* colon = std::strchr(at, ':');
  const size_t kind = colon != nullptr ? static_cast<size_t>(colon - at) : std::strlen(at);
  if (kind == 5 && std::strncmp(at, "write", kind) == 0) hold.At = THoldAt::Write;
  if (kind == 5 && std::strncmp(at, "frame", kind) == 0) hold.At = THoldAt::Frame;
  if (kind == 6 && std::strncmp(at, "commit", kind) == 0) hold.At = THoldAt::Commit;
  hold.Count = colon != nullptr ? std::strtol(colon + 1, nullptr, 10) : 1;
  if (hold.Count < 1) hold.Count = 1;
  return hold;
}

// Called at each point of kind `at`: on the one asked for, tells the test and waits. The
// wait ends only with the process (a signal whose handler returns resumes the pause).
void MaybeHold(THoldAt at, const char* name) {
  static const THold hold = ReadHold();
  static long reached = 0;
  if (hold.At != at || getpid() != Loader) return;
  if (++reached != hold.Count) return;
  const int fd = ::open(std::getenv("TRAINCMP_FAULT_HOLD"), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    char line[32];
    const size_t n = std::strlen(name);
    std::memcpy(line, name, n);
    line[n] = '\n';
    if (::syscall(SYS_write, fd, line, n + 1) < 0) {}
    ::close(fd);
  }
  for (;;) pause();
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  struct stat st {};
  if (fd > STDERR_FILENO && std::getenv("TRAINCMP_FAULT_HOLD") && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    MaybeHold(THoldAt::Write, "write");
  return real(fd, data, size);
}

// The encoder's entry for each frame (FFmpeg's libavcodec), for a program that links it.
extern "C" int avcodec_send_frame(void* codec, const void* frame) {
  static auto real = reinterpret_cast<int (*)(void*, const void*)>(dlsym(RTLD_NEXT, "avcodec_send_frame"));
  if (frame != nullptr) MaybeHold(THoldAt::Frame, "frame");
  return real(codec, frame);
}

extern "C" int rename(const char* from, const char* to) {
  static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  MaybeHold(THoldAt::Commit, "commit");
  return real(from, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static auto real =
      reinterpret_cast<int (*)(int, const char*, int, const char*, int)>(dlsym(RTLD_NEXT, "linkat"));
  MaybeHold(THoldAt::Commit, "commit");
  return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int clock_gettime(clockid_t clock, struct timespec* time) {
  static auto real = reinterpret_cast<int (*)(clockid_t, struct timespec*)>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int result = real(clock, time);
  static const char* step = std::getenv("TRAINCMP_FAULT_CLOCK_STEP");
  if (result != 0 || step == nullptr || clock != CLOCK_MONOTONIC || getpid() != Loader ||
      ::syscall(SYS_gettid) != Loader)
    return result;
  static const long long stepNs = std::strtoll(step, nullptr, 10) * 1000000LL;
  static long long last = -1;  // the last reading given, in nanoseconds
  long long now = time->tv_sec * 1000000000LL + time->tv_nsec;
  if (last >= 0 && now < last + stepNs) now = last + stepNs;
  last = now;
  time->tv_sec = static_cast<time_t>(now / 1000000000LL);
  time->tv_nsec = static_cast<long>(now % 1000000000LL);
  return 0;
}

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

extern "C" int sched_getaffinity(pid_t pid, size_t size, cpu_set_t* set) {
  static auto real = reinterpret_cast<int (*)(pid_t, size_t, cpu_set_t*)>(dlsym(RTLD_NEXT, "sched_getaffinity"));
  const int status = real(pid, size, set);
  const char* wanted = std::getenv("TRAINCMP_FAULT_PROCESSORS");
  if (status != 0 || wanted == nullptr) return status;
  const long count = std::strtol(wanted, nullptr, 10);
  for (long cpu = 0; cpu < count && static_cast<size_t>(cpu) < size * 8; ++cpu) CPU_SET_S(static_cast<size_t>(cpu), size, set);
  return status;
}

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
