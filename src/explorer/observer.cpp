#include "explorer/observer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

#include "analysis/run.h"
#include "base/streams.h"
#include "explorer/sink.h"
#include "sim/units.h"

TRunOptions OptionsOf(const TTimelineRun& run) {
  TRunOptions options;
  options.Scenario = run.Scenario;
  options.Length = run.Length;
  options.Ticks = run.Ticks;
  options.Seed = run.Seed;
  options.LengthChanges = run.LengthChanges;
  options.Detectors = run.Detectors;
  options.Criterion = run.Criterion;
  return options;
}

namespace {
TRunOptions ObservedOptions(const TTimelineRun& run, bool summary, const std::optional<TTracedVehicle>& traced) {
  TRunOptions options = OptionsOf(run);
  if (summary) {
    options.Events = true;
    options.Crossings = true;
    options.SpaceTime = true;
    options.SpaceTimeTime = std::pair(0.0, static_cast<double>(run.Ticks * SecondsPerTick));
    options.SpaceTimeDistance = std::pair(0.0, static_cast<double>(TrackEndMetres));
  }
  if (traced) {
    options.Trace.Every = 1;
    options.Trace.From = 1;
    options.Trace.To = run.Ticks;
    options.Trace.Lane = traced->Lane;
    options.Trace.FirstVehicle = options.Trace.LastVehicle = traced->Vehicle;
  }
  return options;
}

// The run observed, with the lane summaries of its result (the rest of the report is the
// options').
void Observe(const TTimelineRun& run, bool summary, const std::optional<TTracedVehicle>& traced,
             TObservation& o, TLaneSummary (&lanes)[MaxLaneCount]) {
  const TRunOptions options = ObservedOptions(run, summary, traced);
  o.Summary = summary;
  if (summary)
    for (std::vector<int32_t>& past : o.PastEnd) past.assign(VehicleCount + 1, 0);
  if (traced) o.Rows.reserve(static_cast<size_t>(run.Ticks));
  TExplorerSink sink;
  sink.Events = &o.Events;
  sink.TraceRows = &o.Rows;
  sink.PastEnd = o.PastEnd;
  TRunResult result = RunOnce(options, &sink);
  std::copy(std::begin(result.Lanes), std::end(result.Lanes), std::begin(lanes));
  o.Diagram = std::move(result.SpaceTime);
}

// Values whose bytes are the value (a pair of numbers too, whose assignment alone is not trivial).
template <typename T>
constexpr bool AsBytes = std::is_trivially_copy_constructible_v<T> && std::is_trivially_destructible_v<T>;

// The observation as bytes, written to a file as it goes, and read back from the bytes.
class TBytes {
 public:
  // Writing: the bytes go to `fd` a buffer at a time (Flush for the last).
  int Fd = -1;
  std::string Data;
  // Reading: from these bytes.
  const char* From = nullptr;
  size_t Size = 0, At = 0;
  bool Good = true;

  template <typename T>
  void Put(const T& value) {
    static_assert(AsBytes<T>);
    Append(&value, sizeof value);
  }
  template <typename T>
  void Put(const std::vector<T>& values) {
    static_assert(AsBytes<T>);
    Put(values.size());
    Append(values.data(), values.size() * sizeof(T));
  }
  void Put(const std::string& text) {
    Put(text.size());
    Append(text.data(), text.size());
  }
  bool Flush() {
    const bool written = Good && WriteAll(Fd, Data.data(), Data.size());
    Data.clear();
    return Good = written;
  }

  template <typename T>
  void Get(T& value) {
    static_assert(AsBytes<T>);
    if (!Take(&value, sizeof value)) value = T();
  }
  template <typename T>
  void Get(std::vector<T>& values) {
    size_t n = 0;
    Get(n);
    if (!Good || n > (Size - At) / sizeof(T)) {
      Good = false;
      values.clear();
      return;
    }
    values.resize(n);
    Take(values.data(), n * sizeof(T));
  }
  void Get(std::string& text) {
    size_t n = 0;
    Get(n);
    if (!Good || n > Size - At) {
      Good = false;
      return;
    }
    text.assign(From + At, n);
    At += n;
  }

 private:
  static constexpr size_t Buffer = size_t{1} << 20;
  void Append(const void* data, size_t size) {
    if (size == 0) return;  // an empty vector's data may be null
    if (Data.size() + size > Buffer && !Data.empty()) Flush();
    if (size >= Buffer) {
      Good = Good && WriteAll(Fd, static_cast<const char*>(data), size);
      return;
    }
    Data.append(static_cast<const char*>(data), size);
  }
  bool Take(void* into, size_t size) {
    if (!Good || size > Size - At) return Good = false;
    if (size == 0) return true;  // into an empty vector's data, which may be null
    std::memcpy(into, From + At, size);
    At += size;
    return true;
  }
};

// Both ways through one list of the parts, so that what is written is what is read.
template <typename F>
void EachPart(TObservation& o, TLaneSummary (&lanes)[MaxLaneCount], F&& part) {
  part(o.Summary);
  for (TLaneSummary& lane : lanes) part(lane);
  TSpaceTimeData& d = o.Diagram;
  part(d.Ticks);
  part(d.Title);
  for (TSampleSet* set : {&d.Coarse, &d.Fine}) {
    part(set->Every);
    part(set->FromTick);
    part(set->ToTick);
    part(set->Vehicles);
    part(set->Ticks);
    for (int32_t lane = 0; lane < MaxLaneCount; ++lane) {
      part(set->Metres[lane]);
      part(set->States[lane]);
    }
  }
  size_t rows = d.Rows.size();
  part(rows);
  d.Rows.resize(std::min<size_t>(rows, 64));
  for (TSpaceTimeRange& r : d.Rows) {
    part(r.TimeFrom);
    part(r.TimeTo);
    part(r.DistanceFrom);
    part(r.DistanceTo);
    part(r.Name);
  }
  part(d.LengthChanges);
  for (std::vector<TSpaceTimeMark>& marks : d.Overlaps) part(marks);
  part(o.Events);
  for (std::vector<int32_t>& past : o.PastEnd) part(past);
  part(o.Rows);
}

void RunInChild(const TTimelineRun& run, bool summary, const std::optional<TTracedVehicle>& traced, int fd) {
  // The child ends with the window: killed, it leaves no run going on without it.
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  int status = 0;
  try {
    TObservation o;
    TLaneSummary lanes[MaxLaneCount];
    Observe(run, summary, traced, o, lanes);
    TBytes bytes;
    bytes.Fd = fd;
    EachPart(o, lanes, [&](auto& part) { bytes.Put(part); });
    if (!bytes.Flush()) status = 1;
  } catch (...) {
    status = 1;
  }
  _exit(status);  // no exit handlers: they belong to the window's process
}
}  // namespace

TObserver::~TObserver() {
  if (Child_ > 0) {
    kill(Child_, SIGKILL);
    waitpid(Child_, nullptr, 0);
  }
  if (Fd_ >= 0) close(Fd_);
}

void TObserver::Start(const TTimelineRun& run, bool summary, std::optional<TTracedVehicle> traced) {
  if (Started_) Finish();
  Run_ = run;
  Summary_ = summary;
  Traced_ = traced;
  Started_ = true;
  ++Runs_;
  // The scenario's tables are built here first, so that the child has them from its parent.
  EnsureProfilesBuilt(run.Scenario);
  // The child writes to a file in memory, which is read once it has ended: it never waits for
  // the window, which is drawing meanwhile.
  const int fd = memfd_create("traincmp-explorer-run", MFD_CLOEXEC);
  if (fd < 0) return;
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = fork();
  if (pid < 0) {
    close(fd);
    return;
  }
  if (pid == 0) RunInChild(Run_, Summary_, Traced_, fd);
  Child_ = pid;
  Fd_ = fd;
}

TObservation TObserver::Finish() {
  TObservation o;
  TLaneSummary lanes[MaxLaneCount];
  bool received = false;
  if (Child_ > 0) {
    int status = 0;
    while (waitpid(Child_, &status, 0) < 0 && errno == EINTR) {}
    Child_ = -1;
    struct stat file {};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && fstat(Fd_, &file) == 0 && file.st_size > 0) {
      const size_t size = static_cast<size_t>(file.st_size);
      void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, Fd_, 0);
      if (map != MAP_FAILED) {
        TBytes bytes;
        bytes.From = static_cast<const char*>(map);
        bytes.Size = size;
        EachPart(o, lanes, [&](auto& part) { bytes.Get(part); });
        received = bytes.Good && bytes.At == bytes.Size;
        munmap(map, size);
      }
    }
    close(Fd_);
    Fd_ = -1;
  }
  // No child, or one that failed: the run is made here.
  RanHere_ = !received;
  if (RanHere_) {
    o = TObservation();
    Observe(Run_, Summary_, Traced_, o, lanes);
  }
  if (Summary_) {
    TRunResult result;
    std::copy(std::begin(lanes), std::end(lanes), std::begin(result.Lanes));
    o.Report = ReportOf(ObservedOptions(Run_, true, std::nullopt), result);
  }
  Started_ = false;
  return o;
}
