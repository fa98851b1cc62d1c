#pragma once
// What the explorer keeps of a run's records (analysis/records.h): its state changes, the
// selected vehicle's trace row, and each vehicle's crossing of the end of the track.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/records.h"
#include "analysis/run.h"

// One state change of the run, as the events file writes it.
struct TExplorerEvent {
  int32_t Tick, Lane, Vehicle, Train;
  std::string From, To;
};

// Keeps what the window shows of a run's records: its events, the selected vehicle's trace row,
// and each vehicle's crossing of the end of the track.
struct TExplorerSink final : TRunSink {
  std::vector<TExplorerEvent>* Events = nullptr;
  std::optional<TTraceRecord>* TraceRow = nullptr;
  std::vector<int32_t>* PastEnd = nullptr;  // per lane, indexed by vehicle
  void Event(const TEventRecord& e) override;
  void Trace(const TTraceRecord& row) override;
  void Crossing(const TCrossingRecord& c) override;
};
