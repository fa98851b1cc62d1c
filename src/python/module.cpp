// traincmp._traincmp: the compiled half of the Python module, over analysis. It runs what
// the companion runs and hands back the same texts (the summary's JSON, the CSV files),
// which traincmp/__init__.py turns into dicts and DataFrames; the arguments arrive checked
// there, and are checked again here only so that no call can read outside the core's arrays.
// The core's state is global: one run at a time in a process, under RunLock, with the GIL
// released while it computes so that other Python threads go on. A process forked while
// another of its threads computes (a multiprocessing pool) takes the core over in the child.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <locale.h>

#include "analysis/decimal.h"
#include "analysis/capacity.h"
#include "analysis/grid.h"
#include "analysis/report.h"
#include "analysis/run.h"
#include "analysis/scenario.h"
#include "analysis/sweep.h"
#include "analysis/tables.h"
#include "base/streams.h"
#include "frontend/command_tables.h"
#include "kinematics/profiles.h"
#include "kinematics/scenario.h"
#include "sim/lanes.h"
#include "sim/units.h"

namespace py = pybind11;

namespace {

std::mutex RunLock;
// Whether a thread has the core (RunLock and what it sets), and which one; set only under
// RunLock, read in a forked child.
std::atomic<bool> CoreTaken{false};
pthread_t CoreHolder;

// A turn on the core, from the lock to its release.
struct TTurn {
  std::lock_guard<std::mutex> Lock{RunLock};
  TTurn() {
    CoreHolder = pthread_self();
    CoreTaken = true;
  }
  ~TTurn() { CoreTaken = false; }
  TTurn(const TTurn&) = delete;
  TTurn& operator=(const TTurn&) = delete;
};

// After a fork, in the child. fork copies the lock as it stands: taken by another thread of
// the parent, it stays taken in the child, which has no such thread, and every run there
// would wait for ever; that thread's work on the core, cut short, may have left a table half
// built. So the child makes the lock anew and, when another thread had the core, puts the
// core back as a new process finds it. The workers a sweep forks are children of the thread
// that has the core, and keep it with its tables.
void AfterForkInChild() {
  const bool taken = CoreTaken;
  if (taken && pthread_equal(CoreHolder, pthread_self())) return;
  new (&RunLock) std::mutex;  // the child's one thread is the only one to see it
  CoreTaken = false;
  if (taken) {
    Scenario = TScenario();
    ForgetProfiles();
  }
}

// The core writes and reads numbers with the C library, which follows the locale of the calling
// thread: a Python program that sets a decimal-comma locale (locale.setlocale(LC_ALL, "de_DE"))
// would get "3,614" in the summary's JSON and in every CSV. Each call into the core runs in the
// "C" locale on its thread (its forked workers inherit it) and gives the caller's back after.
class TCNumbers {
 public:
  TCNumbers() : Caller_(uselocale(CLocale())) {}
  ~TCNumbers() { uselocale(Caller_); }
  TCNumbers(const TCNumbers&) = delete;
  TCNumbers& operator=(const TCNumbers&) = delete;

 private:
  static locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
  }
  locale_t Caller_;
};

// Whether Python has a signal to handle (Ctrl+C): its handler runs here, in the main thread,
// and an exception it raises (KeyboardInterrupt) stays set for the call to raise once it has
// stopped. Asked with the GIL released, between runs and while a sweep waits for its workers.
bool PythonInterrupted() {
  py::gil_scoped_acquire acquire;
  return PyErr_CheckSignals() != 0;
}

// Thrown from inside a run that Python interrupted, to end it.
struct TInterrupted {};

// The CSV files of a run, kept in memory with their headers. A long trace asks Python for
// signals every so many rows, so that Ctrl+C stops even a run of millions of them.
struct TTextSink final : TCsvRunSink {
  std::string Events = EventsHeader, Trace = TraceHeader, Crossings = CrossingsHeader;
  int32_t Rows = 0;
  void EventLine(const char* line, size_t length) override { Events.append(line, length); }
  void TraceLine(const char* line, size_t length) override {
    Trace.append(line, length);
    if (++Rows % 8192 == 0 && PythonInterrupted()) throw TInterrupted();
  }
  void CrossingLine(const char* line, size_t length) override { Crossings.append(line, length); }
};

void Require(bool ok, const char* what) {
  if (!ok) throw py::value_error(std::string("traincmp: ") + what + " out of range");
}

// Whether a number is within the range of the companion's `run` option of that name, as the
// command tables declare it: the module takes what the command line takes.
bool RunTakes(const char* option, int64_t value) { return OptionOf(RunSpec, option)->Takes(value); }

TRunOptions OptionsOf(int32_t length, int32_t ticks, uint64_t seed, const std::vector<std::pair<int32_t, int32_t>>& changes,
                      const std::vector<int32_t>& detectors) {
  Require(RunTakes("length", length), "length");
  Require(RunTakes("ticks", ticks), "ticks");
  Require(!detectors.empty() && detectors.size() <= static_cast<size_t>(MaxDetectors), "detectors");
  for (size_t i = 0; i < detectors.size(); ++i)
    Require(RunTakes("detector", detectors[i]) && (i == 0 || detectors[i - 1] < detectors[i]),
            "detectors");
  TRunOptions options;
  options.Length = length;
  options.Ticks = ticks;
  options.Seed = seed;
  options.Detectors = detectors;
  for (const auto& [tick, to] : changes) {
    Require(tick >= 1 && tick <= ticks && RunTakes("length", to), "set_length2");
    options.LengthChanges.push_back({tick, to});
  }
  return options;
}

// The scenario parameters as a caller gives them: each name with the text of its value.
using TParameters = std::vector<std::pair<std::string, std::string>>;

// The scenario of the parameters given, each checked against its own range.
TScenario ScenarioOf(const TParameters& given) {
  TScenario scenario;
  std::string error;
  for (const auto& [name, text] : given)
    if (!SetScenarioParameter(scenario, name, text, error)) throw py::value_error(error);
  return scenario;
}

// The longest train a run has: its length or any of lane 2's changes.
int32_t LongestOf(const TRunOptions& options) {
  int32_t longest = options.Length;
  for (const TLengthChange& change : options.LengthChanges) longest = std::max(longest, change.Length);
  return longest;
}

// Work on the core, with the GIL released and the core to itself (each run puts its own
// scenario in force); the core is left in the default scenario, as the window and the
// companion find it.
// Sweeps in it stop when Python has a signal to handle, their workers ended, and fail
// with "cancelled".
template <class Work>
auto Locked(Work work) {
  py::gil_scoped_release release;
  TTurn turn;
  struct TRestore {
    ~TRestore() {
      Scenario = TScenario();
      SweepHooks = TSweepHooks();
    }
  } restore;
  SweepHooks.Cancelled = PythonInterrupted;
  return work();
}

// What a sweep's failure means to Python: an interruption raised as what its handler raised,
// anything else as RuntimeError.
void RaiseFailure(const std::string& failure) {
  if (failure.empty()) return;
  if (failure == "cancelled" && PyErr_Occurred()) throw py::error_already_set();
  throw std::runtime_error(failure);
}

// Whether runs of up to `longest` vehicles a train and `ticks` ticks fit the scenario. The
// check reads only the scenario given, so it needs no turn on the core.
void RequireFits(const TScenario& scenario, int32_t ticks, int32_t longest, bool ticksCanChange = true) {
  std::string error;
  if (!ScenarioFitsRun(scenario, ticks, longest, error, ticksCanChange)) throw py::value_error(error);
}

// The options of a run with its scenario, the run checked to fit it.
TRunOptions FittingRun(int32_t length, int32_t ticks, uint64_t seed, const std::vector<std::pair<int32_t, int32_t>>& changes,
                       const std::vector<int32_t>& detectors, const TParameters& parameters) {
  TRunOptions options = OptionsOf(length, ticks, seed, changes, detectors);
  options.Scenario = ScenarioOf(parameters);
  RequireFits(options.Scenario, ticks, LongestOf(options));
  return options;
}

// The summary as `run --json` prints it, and the crossings and events files.
py::tuple Run(int32_t length, int32_t ticks, uint64_t seed, const std::vector<std::pair<int32_t, int32_t>>& changes,
              const std::vector<int32_t>& detectors, const TParameters& parameters) {
  const TCNumbers numbers;
  TRunOptions options = FittingRun(length, ticks, seed, changes, detectors, parameters);
  options.Events = true;
  options.Crossings = true;
  TTextSink sink;
  const std::string summary = Locked([&] { return RunJson(ReportOf(options, RunOnce(options, &sink))); });
  return py::make_tuple(summary, py::bytes(sink.Crossings), py::bytes(sink.Events));
}

// Each train's smallest gap (lane, train, min_gap_m) of the run with these options, run again
// with them (a run notes the smallest gaps only when asked, TRunOptions::TrainGaps).
py::bytes TrainGaps(int32_t length, int32_t ticks, uint64_t seed, const std::vector<std::pair<int32_t, int32_t>>& changes,
                    const std::vector<int32_t>& detectors, const TParameters& parameters) {
  const TCNumbers numbers;
  TRunOptions options = FittingRun(length, ticks, seed, changes, detectors, parameters);
  options.TrainGaps = true;
  std::string gaps = "lane,train,min_gap_m\n";
  Locked([&] {
    const TRunResult result = RunOnce(options, nullptr);
    char row[64];
    for (int32_t lane = 0; lane < LaneCount; ++lane)
      for (size_t t = 0; t < result.TrainGaps[lane].size(); ++t) {
        const double gap = result.TrainGaps[lane][t];
        if (std::isnan(gap)) continue;
        std::snprintf(row, sizeof row, "%d,%zu,%.4f\n", Lanes[lane].Number, t + 1, gap);
        gaps += row;
      }
    return 0;
  });
  return py::bytes(gaps);
}

py::bytes Trace(int32_t length, int32_t ticks, uint64_t seed, const std::vector<std::pair<int32_t, int32_t>>& changes,
                const std::vector<int32_t>& detectors, const TParameters& parameters, int32_t every, int32_t from,
                int32_t to, int32_t lane, int32_t firstVehicle, int32_t lastVehicle, bool onTrack) {
  const TCNumbers numbers;
  TRunOptions options = FittingRun(length, ticks, seed, changes, detectors, parameters);
  Require(RunTakes("every", every), "every");
  Require(from >= 1 && from <= to && to <= ticks, "ticks");
  Require(lane == 0 || RunTakes("lane", lane), "lane");  // 0: every lane
  Require(RunTakes("vehicles", firstVehicle) && firstVehicle <= lastVehicle && RunTakes("vehicles", lastVehicle), "vehicles");
  options.Trace = {every, from, to, lane, firstVehicle, lastVehicle, onTrack};
  TTextSink sink;
  // Room for every row asked for at about 100 bytes, so that a long trace is not copied to
  // ever larger strings as it grows (at most 256 MB ahead: a row on the track is written only
  // when the vehicle is there).
  const int64_t rows = static_cast<int64_t>(to / every - (from - 1) / every) * (lane == 0 ? LaneCount : 1) *
                       (lastVehicle - firstVehicle + 1);
  sink.Trace.reserve(static_cast<size_t>(std::min<int64_t>(rows * 100, int64_t{1} << 28)));
  bool interrupted = false;
  Locked([&] {
    try {
      RunOnce(options, &sink);  // a run stopped half way leaves nothing that the next run does not set up anew
    } catch (const TInterrupted&) {
      interrupted = true;
    }
    return 0;
  });
  if (interrupted) throw py::error_already_set();
  return py::bytes(sink.Trace);
}

// The criterion of min_gap_m and min_time_gap_s, given as texts ("" for none) and read as the
// companion reads --min-gap-m and --min-time-gap-s.
TCriterion CriterionOf(const std::string& minGap, const std::string& minTimeGap) {
  TCriterion criterion;
  const std::string* given[] = {&minGap, &minTimeGap};
  for (size_t i = 0; i < std::size(CriterionFields); ++i) {
    const TCriterionField& o = CriterionFields[i];
    const std::string& text = *given[i];
    if (!text.empty() && !DecimalInSteps(text, 0, o.MostHundredths, 1, criterion.*o.Field))
      throw py::value_error(std::string(o.Keyword) + " must be a number from 0 to " +
                            std::to_string(o.MostHundredths / 100) + " in steps of 0.01, not " + QuotedText(text));
  }
  return criterion;
}

// `compare --csv` of the lengths in the scenario, or in each point of the grid of `sweeps`
// ("NAME=V1,V2,..."), run over `workers` processes (0: every processor this process may use):
// the whole, or part `shard` of `shards` (consecutive runs, so that the parts in order are the
// whole). `scenarioColumns` names every row's scenario, as a sweep's rows do.

py::bytes Compare(const std::vector<int32_t>& lengths, int32_t ticks, const std::vector<int32_t>& detectors,
                  const TParameters& parameters, const std::vector<std::string>& sweeps, int32_t shard, int32_t shards,
                  bool scenarioColumns, int32_t workers, const std::string& minGap, const std::string& minTimeGap) {
  const TCNumbers numbers;
  TSweep sweep;
  sweep.Ticks = ticks;
  sweep.Lengths = lengths;
  Require(!lengths.empty(), "lengths");
  for (int32_t length : lengths) OptionsOf(length, ticks, 0, {}, detectors);
  Require(shards >= 1 && shard >= 1 && shard <= shards, "shard");
  sweep.Detectors = detectors;
  sweep.Scenario = ScenarioOf(parameters);
  std::string error;
  if (!sweeps.empty() && !ScenarioGrid(sweep.Scenario, sweeps, sweep.Points, error)) throw py::value_error(error);
  const int32_t longest = *std::max_element(lengths.begin(), lengths.end());
  for (const TScenario& point : sweep.Points.empty() ? std::vector<TScenario>{sweep.Scenario} : sweep.Points)
    RequireFits(point, ticks, longest);
  sweep.Shard = shard;
  sweep.Shards = shards;
  Require(workers >= 0, "workers");
  // The rows as they come, as compare --csv writes them.
  bool anyScenario = scenarioColumns || (sweep.Points.empty() && !IsDefaultScenario(sweep.Scenario));
  for (const TScenario& point : sweep.Points) anyScenario = anyScenario || !IsDefaultScenario(point);
  sweep.Criterion = CriterionOf(minGap, minTimeGap);
  bool energy = !IsDefaultEnergy(sweep.Scenario);
  for (const TScenario& point : sweep.Points) energy = energy || !IsDefaultEnergy(point);
  const TSummaryCsv csv(detectors, anyScenario, true, sweep.Criterion, energy);
  std::string text = csv.Header(), failure;
  Locked([&] {
    SweepHooks.Workers = workers;
    RunSweep(sweep, [&](const TRunReport& r) { text += csv.Rows(r); }, failure);
    return 0;
  });
  RaiseFailure(failure);
  return py::bytes(text);
}

// The runs a compare of `lengths` makes over the grid of `sweeps`: what its shards divide.
int32_t CompareRuns(const std::vector<int32_t>& lengths, const TParameters& parameters,
                    const std::vector<std::string>& sweeps) {
  const TCNumbers numbers;
  std::vector<TScenario> points;
  std::string error;
  if (!sweeps.empty() && !ScenarioGrid(ScenarioOf(parameters), sweeps, points, error)) throw py::value_error(error);
  return static_cast<int32_t>(std::max<size_t>(points.size(), 1) * lengths.size());
}

// The sweep of a capacity study: the lengths in the scenario of the parameters, or in each point
// of the grid of `sweeps`, part `shard` of `shards` of its points and lengths.
TSweep CapacitySweepOf(const std::vector<int32_t>& lengths, const TParameters& parameters,
                       const std::vector<std::string>& sweeps, int32_t shard, int32_t shards, int32_t ticks) {
  Require(!lengths.empty(), "lengths");
  for (int32_t length : lengths) OptionsOf(length, ticks, 0, {}, {1});
  Require(shards >= 1 && shard >= 1 && shard <= shards, "shard");
  TSweep sweep;
  sweep.Ticks = ticks;
  sweep.Lengths = lengths;
  sweep.Scenario = ScenarioOf(parameters);
  std::string error;
  if (!sweeps.empty() && !ScenarioGrid(sweep.Scenario, sweeps, sweep.Points, error)) throw py::value_error(error);
  sweep.Shard = shard;
  sweep.Shards = shards;
  return sweep;
}

// The spacings a capacity study of the lengths over the grid of `sweeps` can scan, as the
// companion's capacity finds them: the least, the most and the top scanned when none is asked
// for. A scenario that leaves no spacing is refused with the companion's message.
py::tuple CapacitySpacings(const std::vector<int32_t>& lengths, const TParameters& parameters,
                           const std::vector<std::string>& sweeps, int32_t ticks) {
  const TCNumbers numbers;
  const TSweep sweep = CapacitySweepOf(lengths, parameters, sweeps, 1, 1, ticks);
  const TCapacitySpacings range = CapacitySpacingsOf(sweep);
  if (range.Least > range.Most)
    // Capacity runs whole runs: as the companion's, the message suggests no fewer ticks.
    for (const TScenario& point : sweep.Points.empty() ? std::vector<TScenario>{sweep.Scenario} : sweep.Points)
      RequireFits(point, sweep.Ticks, *std::max_element(lengths.begin(), lengths.end()), false);
  return py::make_tuple(range.Least, range.Most, range.Top);
}

// The rows' points and lengths of a capacity study: what its shards divide.
int32_t CapacityCells(const std::vector<int32_t>& lengths, const TParameters& parameters,
                      const std::vector<std::string>& sweeps) {
  const TCNumbers numbers;
  const TSweep sweep = CapacitySweepOf(lengths, parameters, sweeps, 1, 1, LastTick);
  return static_cast<int32_t>(std::max<size_t>(sweep.Points.size(), 1) * lengths.size());
}

// `capacity --csv` of the lengths at `spacings` (at least two, ascending), over `workers`
// processes as Compare: the whole, or part `shard` of `shards` of its points and lengths; `grid`
// names every row's scenario.
py::bytes Capacity(const std::vector<int32_t>& lengths, const std::vector<int32_t>& spacings,
                   const TParameters& parameters, const std::vector<std::string>& sweeps, int32_t shard,
                   int32_t shards, bool grid, int32_t workers, int32_t ticks, const std::string& minGap,
                   const std::string& minTimeGap) {
  const TCNumbers numbers;
  Require(workers >= 0, "workers");
  TSweep sweep = CapacitySweepOf(lengths, parameters, sweeps, shard, shards, ticks);
  sweep.Criterion = CriterionOf(minGap, minTimeGap);
  const TCapacitySpacings range = CapacitySpacingsOf(sweep);
  Require(spacings.size() >= 2 && range.Least <= spacings.front() && spacings.back() <= range.Most &&
              std::adjacent_find(spacings.begin(), spacings.end(), std::greater_equal<int32_t>()) == spacings.end(),
          "spacings");
  std::vector<TCapacity> capacities;
  std::string failure;
  Locked([&] {
    SweepHooks.Workers = workers;
    if (!FindCapacity(sweep, spacings, capacities, failure)) capacities.clear();
    return 0;
  });
  RaiseFailure(failure);
  return py::bytes(CapacityCsv(capacities, grid));
}

template <class T>
py::array_t<double> Doubles(const T* values, std::vector<py::ssize_t> shape, size_t count) {
  py::array_t<double> array(shape);
  double* out = array.mutable_data();
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<double>(values[i]);
  return array;
}

// The tables as arrays of doubles (GapSteps as whole numbers) and their checksums.
py::tuple Profiles() {
  const TCNumbers numbers;
  // The tables are read under the lock, so that no run in another thread rebuilds the ones a
  // scenario changes while they are copied; the GIL is taken back only once the lock is held.
  py::gil_scoped_release release;
  TTurn turn;
  EnsureProfiles();
  const std::vector<std::string> checksums = ChecksumLines();
  py::gil_scoped_acquire acquire;
  const py::ssize_t steps = ProfileSteps + 1;
  py::dict tables;
  tables["GapProfile"] = Doubles(&GapProfile[0][0], {GapRows + 1, steps}, static_cast<size_t>((GapRows + 1) * steps));
  py::array_t<int32_t> gapSteps(GapRows + 1);
  std::copy(GapSteps, GapSteps + GapRows + 1, gapSteps.mutable_data());
  tables["GapSteps"] = gapSteps;
  tables["SlowProfile"] = Doubles(SlowProfile, {steps}, steps);
  tables["RiseProfile"] = Doubles(RiseProfile, {steps}, steps);
  tables["RiseFromSlowProfile"] = Doubles(RiseFromSlowProfile, {steps}, steps);
  tables["BrakeProfile"] = Doubles(BrakeProfile, {steps}, steps);
  tables["SplitAllowance"] = Doubles(SplitAllowance, {SplitSizes + 1}, SplitSizes + 1);
  return py::make_tuple(tables, checksums);
}

}  // namespace

PYBIND11_MODULE(_traincmp, m) {
  m.doc() = "The compiled core of traincmp; use the traincmp package.";
  // A Python started with a standard stream closed would hand its descriptor to a sweep
  // worker's pipe, and a worker's message would then travel in it (base/streams.h).
  HoldStandardStreams();
  pthread_atfork(nullptr, nullptr, AfterForkInChild);
  m.def("run", &Run);
  m.def("train_gaps", &TrainGaps);
  m.def("trace", &Trace);
  m.def("compare", &Compare);
  m.def("compare_runs", &CompareRuns);
  m.def("capacity_spacings", &CapacitySpacings);
  m.def("capacity", &Capacity);
  m.def("capacity_cells", &CapacityCells);
  m.def("profiles", &Profiles);
  m.def("processors", &UsableProcessors);
  m.attr("__version__") = TRAINCMP_VERSION;
  m.attr("MaxTrainLength") = MaxTrainLength;
  m.attr("LastTick") = LastTick;
  m.attr("VehicleCount") = VehicleCount;
  m.attr("TrackEndMetres") = static_cast<int32_t>(TrackEndMetres);
  m.attr("MaxDetectors") = MaxDetectors;
  m.attr("MaxGridPoints") = MaxGridPoints;
  m.attr("DefaultDetectors") = std::vector<int32_t>(std::begin(DefaultDetectors), std::end(DefaultDetectors));
  std::vector<int32_t> lanes;
  for (const TLane& lane : AllLanes) lanes.push_back(lane.Number);
  m.attr("Lanes") = lanes;
  m.attr("LaneChoice") = LaneChoice();
  std::vector<std::string> parameters, whole;
  for (const TScenarioParameter& p : ScenarioParameters) {
    parameters.push_back(p.Name);
    if (p.Whole()) whole.push_back(p.Name);
  }
  m.attr("ScenarioParameters") = parameters;
  m.attr("WholeParameters") = whole;
}
