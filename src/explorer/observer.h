#pragma once
// The companion's run of the scenario shown, observed once for all the window shows of it
// besides the picture: the summary, the events, each vehicle's crossing of the end of the track,
// the diagram, and the trace rows of the selected vehicle over the whole run (so that stepping
// with a vehicle selected only looks its row up).
//
// The simulation's state is module-level, and the timeline drives it for the picture. The run
// observed is made in a child process (a fork of this one, which has the scenario's tables
// built), so that it goes on beside the timeline's drawing on a second processor and leaves the
// timeline's lanes as they were; its results come back as bytes in a file in memory. Where no
// child can be made, or it fails, the run is made here, and RanHere() says the lanes were changed.
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

#include "analysis/records.h"
#include "analysis/report.h"
#include "analysis/spacetime.h"
#include "explorer/run_choice.h"

// A vehicle whose trace rows are wanted: its lane (1, 2) and number.
struct TTracedVehicle {
  int32_t Lane = 0, Vehicle = 0;
};

struct TObservation {
  bool Summary = false;  // whether the report, events, crossings and diagram were asked for
  TRunReport Report;
  TSpaceTimeData Diagram;
  std::vector<TEventRecord> Events;
  std::vector<int32_t> PastEnd[MaxLaneCount];  // per lane and vehicle: the tick it crossed 5 km, 0 never
  // The traced vehicle's rows for ticks 1..Ticks, as `run --trace` gives them for it.
  std::vector<TTraceRecord> Rows;
};

// The options of the run the window shows, as `run` would take them.
TRunOptions OptionsOf(const TTimelineRun& run);

class TObserver {
 public:
  TObserver() = default;
  ~TObserver();
  TObserver(const TObserver&) = delete;
  TObserver& operator=(const TObserver&) = delete;

  // Starts the run of `run`: with its summary, events, crossings and diagram when `summary`,
  // and the rows of `traced` when given.
  void Start(const TTimelineRun& run, bool summary, std::optional<TTracedVehicle> traced);
  // Waits for the run started and gives what it observed.
  TObservation Finish();
  // Whether the last run finished was made in this process (the simulation's lanes then hold
  // its last tick).
  bool RanHere() const { return RanHere_; }

  // The runs started so far.
  int64_t Runs() const { return Runs_; }

 private:
  TTimelineRun Run_;
  bool Summary_ = false;
  std::optional<TTracedVehicle> Traced_;
  pid_t Child_ = -1;
  int Fd_ = -1;
  bool Started_ = false, RanHere_ = false;
  int64_t Runs_ = 0;
};
