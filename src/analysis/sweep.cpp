#include "analysis/sweep.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <new>
#include <cstring>
#include <string>
#include <type_traits>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

static_assert(std::is_trivially_copyable_v<TLaneSummary>, "summaries travel through a pipe as bytes");

struct TPacket {
  int32_t Length;  // in a worker's packet: the run's position in the list of lengths
  TLaneSummary Lanes[LaneCount];
};

TPacket RunLength(int32_t length, const TSweep& sweep) {
  TRunOptions options;
  options.Length = length;
  options.Ticks = sweep.Ticks;
  options.Seed = sweep.Seed;
  options.Detectors = sweep.Detectors;
  const TRunResult result = RunOnce(options, nullptr);
  TPacket packet{length, {}};
  std::copy(std::begin(result.Lanes), std::end(result.Lanes), std::begin(packet.Lanes));
  return packet;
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

bool RunEveryLength(const TSweep& sweep, std::vector<TRunReport>& reports, std::string& failure) {
  Scenario = sweep.Scenario;
  EnsureProfilesBuilt();  // once, before the children copy the process
  // Packets and runs are counted by position in the list of lengths.
  const int32_t runs = static_cast<int32_t>(sweep.Lengths.size());
  std::vector<TPacket> packets(static_cast<size_t>(runs));
  std::vector<bool> done(static_cast<size_t>(runs), false);

  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  const int32_t workers = static_cast<int32_t>(processors < 1 ? 1 : processors > runs ? std::max(runs, 1) : processors);
  struct TChild {
    pid_t Pid;
    int Fd;
    int32_t First;
  };
  std::vector<TChild> children;
  // Worker w runs the lengths at positions w, w + workers, ...; worker 0 is this process.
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
      // A worker ends with the command: killed, it leaves no run going on without it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(fds[0]);
      bool ok = true;
      try {
        for (int32_t i = w; i < runs && ok; i += workers) {
          TPacket packet = RunLength(sweep.Lengths[static_cast<size_t>(i)], sweep);
          packet.Length = i;  // its position in the list
          ok = WriteAll(fds[1], &packet, sizeof packet);
        }
      } catch (const std::bad_alloc&) {
        ok = false;  // the parent's handler would remove the parent's files: not ours to touch
      }
      _exit(ok ? 0 : 1);  // no exit handlers: they belong to the parent
    }
    close(fds[1]);
    children.push_back({pid, fds[0], w});
  }
  // This process runs its own share and that of every worker that could not be started.
  const int32_t started = static_cast<int32_t>(children.size());
  for (int32_t i = 0; i < runs; ++i) {
    const int32_t owner = i % workers;
    if (owner == 0 || owner > started) {
      packets[static_cast<size_t>(i)] = RunLength(sweep.Lengths[static_cast<size_t>(i)], sweep);
      done[static_cast<size_t>(i)] = true;
    }
  }
  for (const TChild& child : children) {
    TPacket packet;
    int32_t delivered = 0;
    while (ReadAll(child.Fd, &packet, sizeof packet))
      if (packet.Length >= 0 && packet.Length < runs) {
        packets[static_cast<size_t>(packet.Length)] = packet;
        done[static_cast<size_t>(packet.Length)] = true;
        ++delivered;
      }
    close(child.Fd);
    int status = 0;
    while (waitpid(child.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A worker that fails fails the whole sweep: its runs are not quietly repeated here,
    // since whatever made it fail would then go unseen.
    const int32_t expected = (runs - 1 - child.First) / workers + 1;
    std::string cause;
    if (WIFSIGNALED(status))
      cause = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      cause = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    else if (delivered != expected)
      cause = "it delivered " + std::to_string(delivered) + " of its " + std::to_string(expected) + " runs";
    if (!cause.empty() && failure.empty()) {
      std::string lengths;
      for (int32_t i = child.First; i < runs; i += workers)
        lengths += (lengths.empty() ? "" : ", ") + std::to_string(sweep.Lengths[static_cast<size_t>(i)]);
      failure = "the worker process for train lengths " + lengths + " failed: " + cause;
    }
  }
  for (int32_t i = 0; i < runs && failure.empty(); ++i)
    if (!done[static_cast<size_t>(i)])
      failure = "no worker delivered the run of train length " + std::to_string(sweep.Lengths[static_cast<size_t>(i)]);
  if (!failure.empty()) return false;
  reports.clear();
  for (int32_t i = 0; i < runs; ++i) {
    TRunReport report;
    report.Length = sweep.Lengths[static_cast<size_t>(i)];
    report.Ticks = sweep.Ticks;
    report.Seed = sweep.Seed;
    report.Detectors = sweep.Detectors;
    report.Scenario = sweep.Scenario;
    const TPacket& packet = packets[static_cast<size_t>(i)];
    std::copy(std::begin(packet.Lanes), std::end(packet.Lanes), std::begin(report.Lanes));
    reports.push_back(report);
  }
  return true;
}
