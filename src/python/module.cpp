// traincmp._traincmp: the compiled half of the Python module, over analysis. It runs what
// the companion runs and hands back the same texts (the summary's JSON, the CSV files),
// which traincmp/__init__.py turns into dicts and DataFrames; the arguments arrive checked
// there, and are checked again here only so that no call can read outside the core's arrays.
// The core's state is global: one run at a time in a process, under RunLock, with the GIL
// released while it computes so that other Python threads go on.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "analysis/report.h"
#include "analysis/run.h"
#include "analysis/sweep.h"
#include "analysis/tables.h"
#include "kinematics/profiles.h"
#include "sim/lanes.h"
#include "sim/units.h"

namespace py = pybind11;

namespace {

std::mutex RunLock;

// The CSV files of a run, kept in memory with their headers.
struct TTextSink final : TRunSink {
  std::string Events = EventsHeader, Trace = TraceHeader, Crossings = CrossingsHeader;
  void EventLine(const char* line, size_t length) override { Events.append(line, length); }
  void TraceLine(const char* line, size_t length) override { Trace.append(line, length); }
  void CrossingLine(const char* line, size_t length) override { Crossings.append(line, length); }
};

void Require(bool ok, const char* what) {
  if (!ok) throw py::value_error(std::string("traincmp: ") + what + " out of range");
}

TRunOptions OptionsOf(int32_t length, int32_t ticks, uint64_t seed, const std::vector<std::pair<int32_t, int32_t>>& changes,
                      const std::vector<int32_t>& detectors) {
  Require(length >= 1 && length <= MaxTrainLength, "length");
  Require(ticks >= 1 && ticks <= LastTick, "ticks");
  Require(!detectors.empty() && detectors.size() <= static_cast<size_t>(MaxDetectors), "detectors");
  for (size_t i = 0; i < detectors.size(); ++i)
    Require(detectors[i] >= 1 && detectors[i] <= TrackEndMetres && (i == 0 || detectors[i - 1] < detectors[i]),
            "detectors");
  TRunOptions options;
  options.Length = length;
  options.Ticks = ticks;
  options.Seed = seed;
  options.Detectors = detectors;
  for (const auto& [tick, to] : changes) {
    Require(tick >= 1 && tick <= ticks && to >= 1 && to <= MaxTrainLength, "set_length2");
    options.LengthChanges.push_back({tick, to});
  }
  return options;
}

// One run, with the GIL released and the core to itself.
TRunResult Locked(const TRunOptions& options, TRunSink* sink) {
  py::gil_scoped_release release;
  std::lock_guard<std::mutex> lock(RunLock);
  return RunOnce(options, sink);
}

// The summary as `run --json` prints it, and the crossings and events files.
py::tuple Run(int32_t length, int32_t ticks, uint64_t seed, const std::vector<std::pair<int32_t, int32_t>>& changes,
              const std::vector<int32_t>& detectors) {
  TRunOptions options = OptionsOf(length, ticks, seed, changes, detectors);
  options.Events = true;
  options.Crossings = true;
  TTextSink sink;
  const TRunResult result = Locked(options, &sink);
  return py::make_tuple(RunJson(ReportOf(options, result)), py::bytes(sink.Crossings), py::bytes(sink.Events));
}

py::bytes Trace(int32_t length, int32_t ticks, uint64_t seed, const std::vector<std::pair<int32_t, int32_t>>& changes,
                const std::vector<int32_t>& detectors, int32_t every, int32_t from, int32_t to, int32_t lane,
                int32_t firstVehicle, int32_t lastVehicle, bool onTrack) {
  TRunOptions options = OptionsOf(length, ticks, seed, changes, detectors);
  Require(every >= 1 && every <= LastTick, "every");
  Require(from >= 1 && from <= to && to <= ticks, "ticks");
  Require(lane >= 0 && lane <= LaneCount, "lane");
  Require(firstVehicle >= 1 && firstVehicle <= lastVehicle && lastVehicle <= VehicleCount, "vehicles");
  options.Trace = {every, from, to, lane, firstVehicle, lastVehicle, onTrack};
  TTextSink sink;
  // Room for every row asked for at about 100 bytes, so that a long trace is not copied to
  // ever larger strings as it grows (at most 256 MB ahead: a row on the track is written only
  // when the vehicle is there).
  const int64_t rows = static_cast<int64_t>(to / every - (from - 1) / every) * (lane == 0 ? LaneCount : 1) *
                       (lastVehicle - firstVehicle + 1);
  sink.Trace.reserve(static_cast<size_t>(std::min<int64_t>(rows * 100, int64_t{1} << 28)));
  Locked(options, &sink);
  return py::bytes(sink.Trace);
}

// `compare --csv` of the lengths, run over this machine's processors.
py::bytes Compare(const std::vector<int32_t>& lengths, int32_t ticks, const std::vector<int32_t>& detectors) {
  TSweep sweep;
  sweep.Ticks = ticks;
  sweep.Lengths = lengths;
  for (int32_t length : lengths) OptionsOf(length, ticks, 0, {}, detectors);
  sweep.Detectors = detectors;
  std::vector<TRunReport> reports;
  std::string failure;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(RunLock);
    if (!RunEveryLength(sweep, reports, failure)) reports.clear();
  }
  if (!failure.empty()) throw std::runtime_error(failure);
  return py::bytes(SummaryCsv(reports));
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
  std::vector<std::string> checksums;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(RunLock);
    EnsureProfiles();
    checksums = ChecksumLines();
  }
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
  m.def("run", &Run);
  m.def("trace", &Trace);
  m.def("compare", &Compare);
  m.def("profiles", &Profiles);
  m.attr("__version__") = TRAINCMP_VERSION;
  m.attr("MaxTrainLength") = MaxTrainLength;
  m.attr("LastTick") = LastTick;
  m.attr("VehicleCount") = VehicleCount;
  m.attr("TrackEndMetres") = static_cast<int32_t>(TrackEndMetres);
  m.attr("MaxDetectors") = MaxDetectors;
  m.attr("DefaultDetectors") = std::vector<int32_t>(std::begin(DefaultDetectors), std::end(DefaultDetectors));
  std::vector<int32_t> lanes;
  for (const TLane& lane : Lanes) lanes.push_back(lane.Number);
  m.attr("Lanes") = lanes;
  m.attr("LaneChoice") = LaneChoice();
}
