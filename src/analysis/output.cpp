#include "analysis/output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t FlushSize = 1 << 20;

// Temporary files still to be committed, removed by the handler of an interrupting signal
// so that Ctrl+C or a kill leaves no half-written file behind. Plain arrays: the handler
// may only read memory that nothing allocates or frees under it.
constexpr int MaxTemporaries = 32;
char TemporaryPaths[MaxTemporaries][PATH_MAX];
volatile sig_atomic_t TemporaryUsed[MaxTemporaries];
pid_t TemporaryOwner = 0;

void RemoveTemporariesAndDie(int signal) {
  if (getpid() == TemporaryOwner)  // a worker process shares the table, not the files
    for (int i = 0; i < MaxTemporaries; ++i)
      if (TemporaryUsed[i]) unlink(TemporaryPaths[i]);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void InstallInterruptHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  TemporaryOwner = getpid();
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
}

int RegisterTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  InstallInterruptHandlers();
  for (int i = 0; i < MaxTemporaries; ++i)
    if (!TemporaryUsed[i]) {
      std::memcpy(TemporaryPaths[i], path.c_str(), path.size() + 1);
      TemporaryUsed[i] = 1;
      return i;
    }
  return -1;
}

void ForgetTemporary(const std::string& path) {
  for (int i = 0; i < MaxTemporaries; ++i)
    if (TemporaryUsed[i] && path == TemporaryPaths[i]) TemporaryUsed[i] = 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A short name, ".tc" and eight random letters, for a temporary beside its target: short
// whatever the target's name, so that it fits wherever the target's own name fits.
std::string ShortTemporaryName(const std::string& folder) {
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[8] = {};
  static unsigned counter = 0;
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    const unsigned long mix = static_cast<unsigned long>(getpid()) * 2654435761UL + ++counter * 40503UL +
                              static_cast<unsigned long>(clock());
    for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> (i * 7));
  }
  std::string name = folder + "/.tc";
  for (unsigned char r : random) name += Letters[r % (sizeof Letters - 1)];
  return name;
}

// Whether open() said that the file system has no unnamed temporaries (O_TMPFILE).
bool NoUnnamedTemporaries(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

TOutputFile::~TOutputFile() { Discard(); }

void TOutputFile::Fail(const char* what, int error) {
  if (Failed_) return;
  Failed_ = true;
  Error_ = std::string("cannot ") + what + " " + (IsStandardOutput() ? "to standard output" : Path_) + ": " +
           std::strerror(error);
}

// Unnamed where the file system allows it and /proc can give it a name at the commit: a
// command killed at any moment before its commit leaves nothing behind. Elsewhere a short
// hidden name beside the target.
bool TOutputFile::OpenTemporary() {
  const std::string folder = FolderOf(Target_);
  static const bool canName = access("/proc/self/fd", X_OK) == 0;
  Fd_ = canName ? open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  if (Fd_ >= 0) return true;
  if (canName && !NoUnnamedTemporaries(errno)) {
    Fail("write", errno);
    return false;
  }
  std::string temporary = folder + "/.tcXXXXXX";
  Fd_ = mkostemp(temporary.data(), O_CLOEXEC);
  if (Fd_ < 0) {
    Fail("write", errno);
    return false;
  }
  Temporary_ = temporary;
  RegisterTemporary(Temporary_);
  return true;
}

bool TOutputFile::Open(const std::string& path) {
  Path_ = path;
  if (path.empty()) {
    Fail("write", ENOENT);
    return false;
  }
  if (path == "-") {
    Fd_ = STDOUT_FILENO;
    Stream_ = true;
    return true;
  }
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      Fail("write", EISDIR);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      // A FIFO, a device or a socket is written through; replacing it would break it.
      Stream_ = true;
      Fd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (Fd_ < 0) Fail("write", errno);
      return Fd_ >= 0;
    }
    // An existing file, also through symbolic links: the file itself is replaced, and only
    // if it may be written, as a shell's redirection would refuse it.
    Target_ = Canonical(path);
    if (Target_.empty() || access(Target_.c_str(), W_OK) != 0) {
      Fail("write", errno);
      return false;
    }
  } else if (errno == ENOENT) {
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0) {
      Failed_ = true;
      Error_ = "cannot write " + path + ": it is a symbolic link to a missing file";
      return false;
    }
    Target_ = path;
  } else {
    Fail("write", errno);
    return false;
  }

  if (!OpenTemporary()) return false;
  Unfinished_ = true;
  // The committed file gets the mode it had, or that of any new file.
  if (fchmod(Fd_, exists ? (st.st_mode & 07777) : NewFileMode()) != 0) Fail("write", errno);
  return !Failed_;
}

void TOutputFile::Write(const char* data, size_t length) {
  Buffer_.append(data, length);
  if (Buffer_.size() >= FlushSize) Flush();
}


void TOutputFile::Flush() {
  const char* p = Buffer_.data();
  size_t left = Buffer_.size();
  while (!Failed_ && Fd_ >= 0 && left > 0) {
    const ssize_t n = write(Fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail("write", n < 0 ? errno : EIO);
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  Buffer_.clear();
}

bool TOutputFile::Finish() {
  Flush();
  if (Failed_ || Fd_ < 0) return !Failed_ && (Stream_ || !Temporary_.empty());
  if (!Stream_ && Unfinished_) {
    Unfinished_ = false;
    if (fdatasync(Fd_) != 0) Fail("sync", errno);
    // The target may have been made read-only while the command ran.
    if (!Failed_ && access(Target_.c_str(), W_OK) != 0 && errno != ENOENT) Fail("write", errno);
  }
  // An unnamed temporary lives only as long as its descriptor: it stays open until its commit.
  if (Fd_ != STDOUT_FILENO && (Stream_ || !Temporary_.empty() || Failed_)) {
    if (close(Fd_) != 0 && !Failed_) Fail("write", errno);
    Fd_ = -1;
  }
  return !Failed_;
}

// An unnamed temporary gets a short unique name beside its target, which is then renamed over
// the target: a link cannot replace an existing file, a rename can, in one step.
bool TOutputFile::NameTheUnnamed() {
  const std::string folder = FolderOf(Target_);
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", Fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = ShortTemporaryName(folder);
    // Registered first: an interrupt between the link and the rename removes it.
    RegisterTemporary(name);
    int error = 0;
    if (linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      error = errno;
      // Without /proc, the descriptor itself (which needs a capability).
      if (error == ENOENT && linkat(Fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) error = 0;
    }
    if (error == 0) {
      Temporary_ = name;
      close(Fd_);
      Fd_ = -1;
      return true;
    }
    ForgetTemporary(name);
    if (error != EEXIST) {
      Fail("replace", error);
      return false;
    }
  }
  Fail("replace", EEXIST);
  return false;
}

bool TOutputFile::Commit() {
  if (Stream_) return true;
  if (Failed_ || (Temporary_.empty() && Fd_ < 0)) return false;
  if (Temporary_.empty() && !NameTheUnnamed()) return false;
  if (rename(Temporary_.c_str(), Target_.c_str()) != 0) {
    Fail("replace", errno);
    return false;
  }
  ForgetTemporary(Temporary_);
  Temporary_.clear();
  return true;
}

void TOutputFile::Discard() {
  if (Fd_ >= 0 && Fd_ != STDOUT_FILENO) close(Fd_);
  Fd_ = -1;
  Unfinished_ = false;
  if (!Temporary_.empty()) {
    unlink(Temporary_.c_str());
    ForgetTemporary(Temporary_);
    Temporary_.clear();
  }
}

namespace {

std::string IdentityOf(const struct stat& st) {
  return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

std::string StandardOutputIdentity() {
  struct stat st {};
  if (fstat(STDOUT_FILENO, &st) != 0 || S_ISCHR(st.st_mode)) return "";
  return IdentityOf(st);
}

std::string OutputIdentity(const std::string& path) {
  if (path == "-") return "-";
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return IdentityOf(st);
  // A file still to be made is its folder and its name: the folder by its device and inode,
  // which one folder has whatever path reaches it (a symbolic link, a bind mount).
  if (stat(FolderOf(path).c_str(), &st) == 0) return "new " + IdentityOf(st) + "/" + NameOf(path);
  const std::string folder = Canonical(FolderOf(path));
  return "path " + (folder.empty() ? FolderOf(path) : folder) + "/" + NameOf(path);
}

bool FinishOutputs(const std::vector<TOutputFile*>& outputs, std::string& error) {
  for (TOutputFile* o : outputs)
    if (!o->Finish()) {
      error = o->Error();
      for (TOutputFile* d : outputs) d->Discard();
      return false;
    }
  return true;
}

bool CommitOutputs(const std::vector<TOutputFile*>& outputs, std::string& error) {
  if (!FinishOutputs(outputs, error)) return false;
  std::string replaced;
  std::set<std::string> folders;
  for (TOutputFile* o : outputs) {
    if (o->IsStream()) continue;
    if (!o->Commit()) {
      error = o->Error() + (replaced.empty() ? "; no file was replaced" : "; already replaced: " + replaced);
      for (TOutputFile* d : outputs) d->Discard();
      return false;
    }
    replaced += (replaced.empty() ? "" : ", ") + o->Path();
    folders.insert(FolderOf(Canonical(o->Path())));
  }
  // The renames themselves last only once their folders are synced.
  for (const std::string& folder : folders) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
      error = "cannot sync the folder " + folder + ": " + std::strerror(errno) + " (replaced: " + replaced + ")";
      if (fd >= 0) close(fd);
      return false;
    }
    close(fd);
  }
  return true;
}
