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

// The scenario and train length of run i of the whole sweep.
const TScenario& PointOf(const TSweep& sweep, int32_t i) {
  const size_t lengths = sweep.Lengths.size();
  return sweep.Points.empty() ? sweep.Scenario : sweep.Points[static_cast<size_t>(i) / lengths];
}
int32_t LengthOf(const TSweep& sweep, int32_t i) { return sweep.Lengths[static_cast<size_t>(i) % sweep.Lengths.size()]; }

TPacket RunLength(int32_t i, const TSweep& sweep) {
  const int32_t length = LengthOf(sweep, i);
  Scenario = PointOf(sweep, i);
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

TSweepPart PartOf(const TSweep& sweep) {
  const int64_t points = sweep.Points.empty() ? 1 : static_cast<int64_t>(sweep.Points.size());
  const int64_t all = points * static_cast<int64_t>(sweep.Lengths.size());
  const int64_t first = all * (sweep.Shard - 1) / sweep.Shards, end = all * sweep.Shard / sweep.Shards;
  return {static_cast<int32_t>(first), static_cast<int32_t>(end - first)};
}

bool RunEveryLength(const TSweep& sweep, std::vector<TRunReport>& reports, std::string& failure) {
  Scenario = PointOf(sweep, 0);
  EnsureProfilesBuilt();  // once, before the children copy the process
  // Packets and runs are counted by position in the part; run i is run First + i of the whole.
  const TSweepPart part = PartOf(sweep);
  const int32_t runs = part.Count;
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
          TPacket packet = RunLength(part.First + i, sweep);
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
      packets[static_cast<size_t>(i)] = RunLength(part.First + i, sweep);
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
        lengths += (lengths.empty() ? "" : ", ") + std::to_string(LengthOf(sweep, part.First + i));
      failure = "the worker process for train lengths " + lengths + " failed: " + cause;
    }
  }
  for (int32_t i = 0; i < runs && failure.empty(); ++i)
    if (!done[static_cast<size_t>(i)])
      failure = "no worker delivered the run of train length " + std::to_string(LengthOf(sweep, part.First + i));
  if (!failure.empty()) return false;
  reports.clear();
  for (int32_t i = 0; i < runs; ++i) {
    TRunReport report;
    report.Length = LengthOf(sweep, part.First + i);
    report.Ticks = sweep.Ticks;
    report.Seed = sweep.Seed;
    report.Detectors = sweep.Detectors;
    report.Scenario = PointOf(sweep, part.First + i);
    const TPacket& packet = packets[static_cast<size_t>(i)];
    std::copy(std::begin(packet.Lanes), std::end(packet.Lanes), std::begin(report.Lanes));
    reports.push_back(report);
  }
  return true;
}
