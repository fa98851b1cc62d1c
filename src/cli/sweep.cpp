/*
 * Runs one simulation per train length, spread over forked processes that each write fixed-size
 * packets into a pipe of their own. RunEveryLength builds the profiles, forks the workers, runs
 * its own share, then reads each pipe to its end before waiting for that child. Results land in
 * arrays indexed by length, so the reports come out in ascending order however the work was
 * divided. The caller's reports are replaced only when every length has arrived; on failure they
 * stay as they were.
 */
#include "cli/sweep.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <string>
#include <type_traits>

#include <sys/wait.h>
#include <unistd.h>

namespace {

static_assert(std::is_trivially_copyable_v<TLaneSummary>, "summaries travel through a pipe as bytes");

// Sender and receiver are copies of one process, so the raw bytes have the same layout on both
// sides. Length tells the parent which slot a packet belongs to.
struct TPacket {
  int32_t Length;
  TLaneSummary Lanes[LaneCount];
};

TPacket RunLength(int32_t length, int32_t ticks, uint64_t seed) {
  TRunOptions options;
  options.Length = length;
  options.Ticks = ticks;
  options.Seed = seed;
  const TRunResult result = RunOnce(options, nullptr);
  TPacket packet{length, {}};
  std::copy(std::begin(result.Lanes), std::end(result.Lanes), std::begin(packet.Lanes));
  return packet;
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated.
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

// End of file returns false just as an error does, which is how the parent's loop learns that a
// worker has no more packets. A packet cut short is dropped the same way.
bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool RunEveryLength(int32_t ticks, uint64_t seed, std::vector<TRunReport>& reports, std::string& failure) {
  EnsureProfilesBuilt();  // once, before the children copy the process
  TPacket packets[MaxTrainLength + 1] = {};
  bool done[MaxTrainLength + 1] = {};

  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  // At least one worker, even if the processor count is unavailable, and no more than there are
  // lengths. With 4 workers and lengths up to 10, this process has 1, 5 and 9, and worker 1 has 2,
  // 6 and 10.
  const int32_t workers = static_cast<int32_t>(processors < 1 ? 1 : processors > MaxTrainLength ? MaxTrainLength : processors);
  struct TChild {
    pid_t Pid;
    int Fd;
    int32_t First;
  };
  std::vector<TChild> children;
  // Worker w runs lengths w + 1, w + 1 + workers, ...; worker 0 is this process.
  for (int32_t w = 1; w < workers; ++w) {
    int fds[2];
    if (pipe(fds) != 0) break;
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      break;
    }
    if (pid == 0) {
      close(fds[0]);
      bool ok = true;
      for (int32_t n = w + 1; n <= MaxTrainLength && ok; n += workers) {
        const TPacket packet = RunLength(n, ticks, seed);
        ok = WriteAll(fds[1], &packet, sizeof packet);
      }
      _exit(ok ? 0 : 1);  // no exit handlers: they belong to the parent
    }
    // The parent must close its write end: while it stays open the pipe never reports end of file,
    // and the reading loop below would wait for ever.
    close(fds[1]);
    children.push_back({pid, fds[0], w + 1});
  }
  // This process runs its own share and that of every worker that could not be started.
  const int32_t started = static_cast<int32_t>(children.size());
  for (int32_t n = 1; n <= MaxTrainLength; ++n) {
    const int32_t owner = (n - 1) % workers;
    // Workers start in order and the loop stops at the first that cannot, so owners above started
    // do not exist. With 4 workers wanted and 1 started, lengths 3, 4, 7 and 8 are run here as
    // well.
    if (owner == 0 || owner > started) {
      packets[n] = RunLength(n, ticks, seed);
      done[n] = true;
    }
  }
  for (const TChild& child : children) {
    TPacket packet;
    int32_t delivered = 0;
    while (ReadAll(child.Fd, &packet, sizeof packet))
      if (packet.Length >= 1 && packet.Length <= MaxTrainLength) {
        packets[packet.Length] = packet;
        done[packet.Length] = true;
        ++delivered;
      }
    close(child.Fd);
    int status = 0;
    while (waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A worker that fails fails the whole sweep: its runs are not quietly repeated here,
    // since whatever made it fail would then go unseen.
    const int32_t expected = (MaxTrainLength - child.First) / workers + 1;
    std::string cause;
    if (WIFSIGNALED(status))
      cause = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      cause = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    else if (delivered != expected)
      cause = "it delivered " + std::to_string(delivered) + " of its " + std::to_string(expected) + " runs";
    // Only the first failure is kept, but the loop goes on so that every remaining child is still
    // read and waited for.
    if (!cause.empty() && failure.empty()) {
      std::string lengths;
      for (int32_t n = child.First; n <= MaxTrainLength; n += workers)
        lengths += (lengths.empty() ? "" : ", ") + std::to_string(n);
      failure = "the worker process for train lengths " + lengths + " failed: " + cause;
    }
  }
  // A matching count does not prove that each length came, since a repeated packet counts twice;
  // this looks at the slots themselves.
  for (int32_t n = 1; n <= MaxTrainLength && failure.empty(); ++n)
    if (!done[n]) failure = "no worker delivered the run of train length " + std::to_string(n);
  if (!failure.empty()) return false;
  reports.clear();
  for (int32_t n = 1; n <= MaxTrainLength; ++n) {
    TRunReport report;
    report.Length = n;
    report.Ticks = ticks;
    report.Seed = seed;
    std::copy(std::begin(packets[n].Lanes), std::end(packets[n].Lanes), std::begin(report.Lanes));
    reports.push_back(report);
  }
  return true;
}
