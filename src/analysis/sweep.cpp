#include "analysis/sweep.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "analysis/scenario.h"
#include "base/streams.h"

TSweepHooks SweepHooks;

namespace {

static_assert(std::is_trivially_copyable_v<TLaneSummary>, "summaries travel through a pipe as bytes");
static_assert(std::atomic<int32_t>::is_always_lock_free, "the counters are shared between processes");

struct TPacket {
  int32_t Position;  // the run's position in the part
  TLaneSummary Lanes[MaxLaneCount];
};

// What the workers share with this process, mapped before they are started: the next run to
// take, how far this process has delivered in order, and the run each worker has in hand.
struct TShared {
  std::atomic<int32_t> Next;
  std::atomic<int32_t> Delivered;
  std::atomic<int32_t> Taken[1];  // one per worker, -1 before its first run
};

// How far ahead of the runs delivered in order a worker may take one, per worker: results
// wait for the runs before them in a ring of this many, so that memory does not grow with
// the sweep. Runs take about the same time, so in practice no worker ever reaches the limit.
constexpr int32_t AheadPerWorker = 32;

// The scenario and train length of run i of the whole sweep.
const TScenario& PointOf(const TSweep& sweep, int32_t i) {
  const size_t lengths = sweep.Lengths.size();
  return sweep.Points.empty() ? sweep.Scenario : sweep.Points[static_cast<size_t>(i) / lengths];
}
int32_t LengthOf(const TSweep& sweep, int32_t i) { return sweep.Lengths[static_cast<size_t>(i) % sweep.Lengths.size()]; }

void RunInto(TPacket& packet, int32_t i, const TSweep& sweep) {
  if (SweepHooks.BeforeRun) SweepHooks.BeforeRun(i);
  TRunOptions options;
  options.Scenario = PointOf(sweep, i);
  options.Length = LengthOf(sweep, i);
  options.Ticks = sweep.Ticks;
  options.Seed = sweep.Seed;
  options.Detectors = sweep.Detectors;
  options.Criterion = sweep.Criterion;
  options.TrainGaps = true;  // the rows' trend and capacity's sustained spacing
  options.Energy = sweep.Energy;
  const TRunResult result = RunOnce(options, nullptr);
  std::copy(std::begin(result.Lanes), std::end(result.Lanes), std::begin(packet.Lanes));
}

TRunReport ReportOf(const TSweep& sweep, int32_t i, const TPacket& packet) {
  TRunReport report;
  report.Length = LengthOf(sweep, i);
  report.Ticks = sweep.Ticks;
  report.Seed = sweep.Seed;
  report.Detectors = sweep.Detectors;
  report.Scenario = PointOf(sweep, i);
  report.Criterion = sweep.Criterion;
  std::copy(std::begin(packet.Lanes), std::end(packet.Lanes), std::begin(report.Lanes));
  return report;
}

// A worker's exit status when it ran out of memory, which the parent then names as such.
constexpr int OutOfMemoryStatus = 3;

std::string CauseOf(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == OutOfMemoryStatus) return "out of memory";
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// "a", "a and b", "a to c" (three or more in a row of `all`), "a, b and d".
std::string ValuesText(const std::vector<std::string>& all, const std::vector<bool>& used) {
  std::vector<size_t> at;
  for (size_t i = 0; i < all.size(); ++i)
    if (used[i]) at.push_back(i);
  if (at.size() >= 3 && at.back() - at.front() + 1 == at.size()) return all[at.front()] + " to " + all[at.back()];
  std::string text;
  for (size_t k = 0; k < at.size(); ++k)
    text += (k == 0 ? "" : k + 1 == at.size() ? " and " : ", ") + all[at[k]];
  return text;
}

// The workers of one sweep and what this process has received of them.
class TPool {
 public:
  TPool(const TSweep& sweep, TSweepPart part, const std::function<void(const TRunReport&)>& report)
      : Sweep_(sweep), Part_(part), Report_(report) {}
  ~TPool() {
    EndWorkers();
    if (Shared_) munmap(Shared_, SharedSize_);
  }

  // Starts up to `workers` workers; false when none could be started.
  bool Start(int32_t workers);
  // Collects every run; false with `failure` set when a worker failed or the caller cancelled.
  bool Collect(std::string& failure);

 private:
  struct TWorker {
    pid_t Pid = -1;
    int Fd = -1;
    size_t Got = 0;  // bytes of the packet being read
    TPacket Packet;
  };
  [[noreturn]] void Work(int32_t w, int fd);
  bool Read(TWorker& worker, bool& garbled);
  void Deliver();
  std::string FailureOf(const std::vector<std::pair<int32_t, int>>& ended);
  void EndWorkers();

  const TSweep& Sweep_;
  const TSweepPart Part_;
  const std::function<void(const TRunReport&)>& Report_;
  TShared* Shared_ = nullptr;
  size_t SharedSize_ = 0;
  std::vector<TWorker> Workers_;
  int32_t Ahead_ = 0;
  std::unique_ptr<TPacket[]> Ring_;      // run p waits in slot p % Ahead_
  std::unique_ptr<int32_t[]> RingHolds_;  // the run each slot holds, -1 none
  int32_t Delivered_ = 0;
};

bool TPool::Start(int32_t workers) {
  SharedSize_ = sizeof(TShared) + sizeof(std::atomic<int32_t>) * static_cast<size_t>(workers);
  void* map = mmap(nullptr, SharedSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return false;
  Shared_ = new (map) TShared;
  Shared_->Next.store(0);
  Shared_->Delivered.store(0);
  for (int32_t w = 0; w < workers; ++w) new (&Shared_->Taken[w]) std::atomic<int32_t>(-1);
  Ahead_ = AheadPerWorker * workers;
  Ring_.reset(new TPacket[static_cast<size_t>(Ahead_)]);
  RingHolds_.reset(new int32_t[static_cast<size_t>(Ahead_)]);
  std::fill(RingHolds_.get(), RingHolds_.get() + Ahead_, -1);
  Workers_.reserve(static_cast<size_t>(workers));
  for (int32_t w = 0; w < workers; ++w) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) break;
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      break;
    }
    if (pid == 0) {
      close(fds[0]);
      for (const TWorker& earlier : Workers_) close(earlier.Fd);
      Work(w, fds[1]);
    }
    close(fds[1]);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    TWorker worker;
    worker.Pid = pid;
    worker.Fd = fds[0];
    Workers_.push_back(worker);
  }
  // Workers that never started take no runs: the others share them.
  return !Workers_.empty();
}

void TPool::Work(int32_t w, int fd) {
  // A worker ends with its parent: killed, it leaves no run going on without it.
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  int status = 0;
  try {
    TPacket packet;
    for (;;) {
      const int32_t p = Shared_->Next.fetch_add(1);
      if (p >= Part_.Count) break;
      Shared_->Taken[w].store(p);
      // Far ahead of a run still going on elsewhere: wait for it rather than pile up results.
      while (p >= Shared_->Delivered.load() + Ahead_) usleep(1000);
      RunInto(packet, Part_.First + p, Sweep_);
      packet.Position = p;
      if (!WriteAll(fd, &packet, sizeof packet)) {
        status = 1;
        break;
      }
    }
  } catch (const std::bad_alloc&) {
    status = OutOfMemoryStatus;  // the parent's handler would remove the parent's files: not ours to touch
  }
  _exit(status);  // no exit handlers: they belong to the parent
}

// Reads what the worker has written; false at its end (end of file or an error), or with
// `garbled` at a packet that is no result of this sweep.
bool TPool::Read(TWorker& worker, bool& garbled) {
  char* into = reinterpret_cast<char*>(&worker.Packet);
  for (;;) {
    const ssize_t n = read(worker.Fd, into + worker.Got, sizeof(TPacket) - worker.Got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    worker.Got += static_cast<size_t>(n);
    if (worker.Got < sizeof(TPacket)) continue;
    worker.Got = 0;
    const int32_t p = worker.Packet.Position;
    // A run is taken once, within Ahead_ of those delivered: anything else is not a result.
    if (p < Delivered_ || p >= Delivered_ + Ahead_ || p >= Part_.Count) {
      garbled = true;
      return false;
    }
    const size_t slot = static_cast<size_t>(p % Ahead_);
    Ring_[slot] = worker.Packet;
    RingHolds_[slot] = p;
  }
}

void TPool::Deliver() {
  for (;;) {
    const size_t slot = static_cast<size_t>(Delivered_ % Ahead_);
    if (Delivered_ >= Part_.Count || RingHolds_[slot] != Delivered_) return;
    if (Report_) Report_(ReportOf(Sweep_, Part_.First + Delivered_, Ring_[slot]));
    RingHolds_[slot] = -1;
    ++Delivered_;
    Shared_->Delivered.store(Delivered_);
    if (SweepHooks.Progress) SweepHooks.Progress(Delivered_, Part_.Count);
  }
}

bool TPool::Collect(std::string& failure) {
  std::vector<pollfd> polled;
  std::vector<size_t> of;
  while (Delivered_ < Part_.Count) {
    polled.clear();
    of.clear();
    for (size_t w = 0; w < Workers_.size(); ++w)
      if (Workers_[w].Fd >= 0) {
        polled.push_back({Workers_[w].Fd, POLLIN, 0});
        of.push_back(w);
      }
    if (polled.empty()) {
      failure = "the workers ended with the run of " + RunsText(Sweep_, {Part_.First + Delivered_}) + " not made";
      return false;
    }
    const int ready = poll(polled.data(), polled.size(), 100);
    if (ready < 0 && errno != EINTR) {
      failure = std::string("cannot wait for the worker processes: ") + std::strerror(errno);
      return false;
    }
    if (SweepHooks.Cancelled && SweepHooks.Cancelled()) {
      failure = "cancelled";
      return false;
    }
    // Workers whose pipe ended, with how they ended: reaped together, so that workers killed
    // at once are named together.
    std::vector<std::pair<int32_t, int>> ended;
    for (size_t k = 0; ready > 0 && k < polled.size(); ++k) {
      if (polled[k].revents == 0) continue;
      TWorker& worker = Workers_[of[k]];
      bool garbled = false;
      if (Read(worker, garbled)) continue;
      close(worker.Fd);
      worker.Fd = -1;
      if (garbled) kill(worker.Pid, SIGKILL);
      int status = 0;
      while (waitpid(worker.Pid, &status, 0) < 0 && errno == EINTR) {
      }
      worker.Pid = -1;
      if (garbled || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || worker.Got != 0)
        ended.emplace_back(static_cast<int32_t>(of[k]), status);
    }
    Deliver();
    if (!ended.empty()) {
      failure = FailureOf(ended);
      return false;
    }
  }
  // Every run is in: the workers are ending by themselves.
  for (TWorker& worker : Workers_) {
    if (worker.Fd >= 0) close(worker.Fd);
    worker.Fd = -1;
    while (worker.Pid > 0 && waitpid(worker.Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    worker.Pid = -1;
  }
  return true;
}

std::string TPool::FailureOf(const std::vector<std::pair<int32_t, int>>& ended) {
  // The runs the failed workers had in hand and had not delivered.
  std::vector<int32_t> runs;
  for (const auto& [w, status] : ended) {
    const int32_t p = Shared_->Taken[w].load();
    if (p >= Delivered_ && (p >= Delivered_ + Ahead_ || RingHolds_[static_cast<size_t>(p % Ahead_)] != p))
      runs.push_back(Part_.First + p);
  }
  std::sort(runs.begin(), runs.end());
  const std::string cause = CauseOf(ended.front().second);
  const std::string who = ended.size() == 1 ? "the worker process" : std::to_string(ended.size()) + " worker processes";
  if (runs.empty()) return who + (ended.size() == 1 ? " failed before its first run: " : " failed before their first run: ") + cause;
  return who + " for " + RunsText(Sweep_, runs) + " failed: " + cause;
}

void TPool::EndWorkers() {
  for (TWorker& worker : Workers_) {
    if (worker.Pid > 0) {
      kill(worker.Pid, SIGKILL);
      while (waitpid(worker.Pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      worker.Pid = -1;
    }
    if (worker.Fd >= 0) close(worker.Fd);
    worker.Fd = -1;
  }
}

// The runs one after another in this process.
bool RunHere(const TSweep& sweep, TSweepPart part, const std::function<void(const TRunReport&)>& report,
             std::string& failure) {
  TPacket packet;
  for (int32_t p = 0; p < part.Count; ++p) {
    if (SweepHooks.Cancelled && SweepHooks.Cancelled()) {
      failure = "cancelled";
      return false;
    }
    RunInto(packet, part.First + p, sweep);
    if (report) report(ReportOf(sweep, part.First + p, packet));
    if (SweepHooks.Progress) SweepHooks.Progress(p + 1, part.Count);
  }
  return true;
}

}  // namespace

int32_t UsableProcessors() {
  for (size_t count = 1024; count <= (size_t{1} << 20); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (!set) break;
    const size_t size = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      const int n = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return n > 0 ? n : 1;
    }
    CPU_FREE(set);
    if (errno != EINVAL) break;  // EINVAL: the mask is wider than the set
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int32_t>(online) : 1;
}

TSweepPart PartOf(const TSweep& sweep) {
  const int64_t points = sweep.Points.empty() ? 1 : static_cast<int64_t>(sweep.Points.size());
  const int64_t all = points * static_cast<int64_t>(sweep.Lengths.size());
  const int64_t first = all * (sweep.Shard - 1) / sweep.Shards, end = all * sweep.Shard / sweep.Shards;
  return {static_cast<int32_t>(first), static_cast<int32_t>(end - first)};
}

bool RunSweep(const TSweep& sweep, const std::function<void(const TRunReport&)>& report, std::string& failure) {
  const TSweepPart part = PartOf(sweep);
  if (part.Count == 0) return true;
  EnsureProfilesBuilt(PointOf(sweep, part.First));  // once, before the workers copy the process
  const int32_t processors = SweepHooks.Workers > 0 ? SweepHooks.Workers : UsableProcessors();
  const int32_t workers = std::min(processors, part.Count);
  if (workers > 1) {
    TPool pool(sweep, part, report);
    if (pool.Start(workers)) return pool.Collect(failure);
  }
  return RunHere(sweep, part, report, failure);
}

bool RunEveryLength(const TSweep& sweep, std::vector<TRunReport>& reports, std::string& failure) {
  std::vector<TRunReport> made;
  made.reserve(static_cast<size_t>(PartOf(sweep).Count));
  if (!RunSweep(sweep, [&](const TRunReport& r) { made.push_back(r); }, failure)) return false;
  reports = std::move(made);
  return true;
}

namespace {

// The runs as the values of each parameter that differs between points and the lengths, which
// names exactly the runs when they are every length of the text at every point of it.
std::string GridText(const TSweep& sweep, const std::vector<int32_t>& runs) {
  std::string text;
  const size_t lengths = sweep.Lengths.size();
  // Each parameter that differs between points: its values in the grid's order, and those of the runs.
  if (!sweep.Points.empty())
    for (const TScenarioParameter& parameter : ScenarioParameters) {
      std::vector<std::string> values;
      for (const TScenario& point : sweep.Points) {
        const std::string value = ScenarioValueText(point, parameter.Name);
        if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
      }
      if (values.size() < 2) continue;
      std::vector<bool> used(values.size(), false);
      for (int32_t run : runs) {
        const std::string value = ScenarioValueText(sweep.Points[static_cast<size_t>(run) / lengths], parameter.Name);
        used[static_cast<size_t>(std::find(values.begin(), values.end(), value) - values.begin())] = true;
      }
      text += (text.empty() ? "" : ", ") + std::string(parameter.Name) + " " + ValuesText(values, used);
    }
  std::vector<std::string> all;
  std::vector<bool> used(lengths, false);
  for (int32_t length : sweep.Lengths) all.push_back(std::to_string(length));
  for (int32_t run : runs) used[static_cast<size_t>(run) % lengths] = true;
  const bool one = std::count(used.begin(), used.end(), true) == 1;
  return text + (text.empty() ? "" : ", ") + (one ? "train length " : "train lengths ") + ValuesText(all, used);
}

// Whether `points` are every combination of the values each parameter has among them.
bool EveryCombination(const TSweep& sweep, const std::vector<int32_t>& points) {
  size_t combinations = 1;
  for (const TScenarioParameter& parameter : ScenarioParameters) {
    std::vector<std::string> values;
    for (int32_t point : points) {
      const std::string value = ScenarioValueText(sweep.Points[static_cast<size_t>(point)], parameter.Name);
      if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
    }
    combinations *= values.size();
    if (combinations > points.size()) return false;
  }
  return combinations == points.size();
}

}  // namespace

std::string RunsText(const TSweep& sweep, const std::vector<int32_t>& runs) {
  const int32_t lengths = static_cast<int32_t>(sweep.Lengths.size());
  std::vector<int32_t> sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<int32_t> points, ofLength;
  for (int32_t run : sorted) {
    if (std::find(points.begin(), points.end(), run / lengths) == points.end()) points.push_back(run / lengths);
    if (std::find(ofLength.begin(), ofLength.end(), run % lengths) == ofLength.end()) ofLength.push_back(run % lengths);
  }
  if (points.size() * ofLength.size() == sorted.size() &&
      (points.size() == 1 || EveryCombination(sweep, points)))
    return GridText(sweep, sorted);
  // Not every length at every point: each point with its own lengths, so that no run that is
  // not among them is named.
  std::string text;
  for (int32_t point : points) {
    std::vector<int32_t> ofPoint;
    for (int32_t run : sorted)
      if (run / lengths == point) ofPoint.push_back(run);
    text += (text.empty() ? "" : "; ") + GridText(sweep, ofPoint);
  }
  return text;
}
