#pragma once
// What the explorer keeps of a run's records (analysis/records.h): its state changes, the
// traced vehicle's rows, and each vehicle's crossing of the end of the track.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/records.h"
#include "analysis/run.h"

// One state change of the run, as the events file writes it.
struct TExplorerEvent {
  int32_t Tick, Lane, Vehicle, Train;
  std::string From, To;
};
TExplorerEvent ExplorerEventOf(const TEventRecord& e);

// Keeps the records as they come, in the order of the run: its events, the rows of the trace,
// and each vehicle's crossing of the end of the track.
struct TExplorerSink final : TRunSink {
  std::vector<TEventRecord>* Events = nullptr;
  std::vector<TTraceRecord>* TraceRows = nullptr;
  std::vector<int32_t>* PastEnd = nullptr;  // per lane, indexed by vehicle
  void Event(const TEventRecord& e) override;
  void Trace(const TTraceRecord& row) override;
  void Crossing(const TCrossingRecord& c) override;
};
