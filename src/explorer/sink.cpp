/*
 * Passes a run's records on to containers set by the caller, dropping each kind whose pointer is
 * null.
 */
#include "explorer/sink.h"

#include "sim/lanes.h"
#include "sim/state.h"
#include "sim/units.h"

TExplorerEvent ExplorerEventOf(const TEventRecord& e) {
  return {e.Tick, e.Lane, e.Vehicle, e.Train, StateName(e.From), StateName(e.To)};
}

void TExplorerSink::Event(const TEventRecord& e) {
  if (Events) Events->push_back(e);
}

void TExplorerSink::Trace(const TTraceRecord& row) {
  if (TraceRows) TraceRows->push_back(row);
}

void TExplorerSink::Crossing(const TCrossingRecord& c) {
  // Lanes count from 1 but the array from 0. The vehicle number is used as the index directly, so
  // each lane's vector must be sized beforehand, as Observe does with VehicleCount + 1 zeros.
  if (PastEnd && c.DetectorMetres == static_cast<int32_t>(TrackEndMetres) && c.Lane >= 1 && c.Lane <= LaneCount)
    PastEnd[c.Lane - 1][static_cast<size_t>(c.Vehicle)] = c.Tick;
}
