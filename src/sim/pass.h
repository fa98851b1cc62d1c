#pragma once
// The pass driver: one pass of a lane, whatever its rule. It begins the pass (the report
// emptied, the profiles' copies current, the deferral's start, sim/deferral.h), visits the
// vehicles the deferral leaves it, leaving out the cruisers the caller does not read, advances
// each by the speed its rule's visit chose and logs the move for a recorder that asks for it
// (sim/reports.h), and ends the pass (the carried speed, the vehicles read after a change
// settled, the queue and the front deferred again).
//
// A rule is a class the driver makes at the start of each pass, with:
//   TRule(const TLane& lane, TPassReport& report)  what the pass reads of the tables and the lane
//   bool QueueHolds() const          the queued steps the last pass deferred still the rule's
//   long double FrontMetres() const  the metres a seat that chose the rows of the front's re-opening
//   bool Cruises(const TVehicle& v) const  its visit would only add its cruising step
//   void Visit(TVehicle& v, int32_t i, TAdvance&& advance)  the rule for vehicle i, which ends
//                                    with advance(speed) (each path its own, so that the x87
//                                    stack need not be brought to one shape for one addition)
//   void AfterFront()                the first vehicle visited follows a front left out
//   long double Carried() const      the speed carried over to the next pass
//   int32_t QueuedUntil(const TVehicle& v, long double& step) const  EndPass's limit
//   bool SplitOver(const TVehicle& v) const  its step is the splitting step from now on
//   void Finish()                    what it keeps for the next pass
#include <cstdint>

#include "sim/deferral.h"
#include "sim/lanes.h"
#include "sim/lookup.h"
#include "sim/reports.h"
#include "sim/state.h"

// The pass, with or without a log of the moves for a recorder: the same steps.
template <bool Logged, class TRule>
void RunPass(const TLane& lane) {
  TPassReport& report = *lane.Report;
  TMoveLog* const log = report.Log;
  if constexpr (Logged) log->Tick = Tick;
  TVehicle* const vehicles = lane.Vehicles;
  TDeferral& deferral = *lane.Deferral;
  report.Clear();
  UpdateByTicks();
  TRule rule(lane, report);

  // With the log, the front the caller no longer reads may stay left out, as may the cruisers
  // it does not read in this tick.
  bool frontHolds = false;
  [[maybe_unused]] const int32_t* unread = nullptr;
  if constexpr (Logged) {
    unread = log->UnreadUntil;
    frontHolds = deferral.Front <= log->Leave && deferral.FrontBuilds == ProfileBuilds &&
                 deferral.FrontMetres == rule.FrontMetres();
  }
  const int32_t front = BeginPass(deferral, vehicles, rule.QueueHolds(), frontHolds, unread != nullptr);
  if (front > 1) rule.AfterFront();
  const int32_t queue = deferral.Queue;

  [[maybe_unused]] const int32_t* const since = deferral.Since;
  [[maybe_unused]] const long double cruising = lane.Moves->Cruising;
  for (int32_t i = front; i < queue; ++i) {
    TVehicle& v = vehicles[i];
    if constexpr (Logged) {
      // Read with the vehicle behind it (its gap), neither read in this tick: a cruiser's visit
      // would only add the cruising step.
      if (unread != nullptr && i < FleetSize && unread[i] >= Tick && unread[i + 1] >= Tick && rule.Cruises(v)) {
        DeferCruiser(deferral, i, cruising);
        continue;
      }
      if (since[i] != NotDeferred) Rejoin(deferral, v, i);
    }
    rule.Visit(v, i, [&](long double speed) __attribute__((always_inline)) {
      AdvanceVehicle<Logged>(v, speed, log, i);
    });
  }
  // The last vehicle's speed carries over to the next pass; a deferred one moves at its step.
  *lane.Speed = queue <= FleetSize ? deferral.Step[FleetSize] : rule.Carried();

  if constexpr (Logged) SettleChanged(deferral, vehicles, report, log);
  EndPass(deferral, vehicles, [&](const TVehicle& v, long double& step) { return rule.QueuedUntil(v, step); });
  if constexpr (Logged)
    EndFront(deferral, vehicles, report, log->Leave, queue, rule.FrontMetres(), lane.Moves->Splitting,
             [&](const TVehicle& v) { return rule.SplitOver(v); });
  rule.Finish();
}

// The pass with the log, apart: the pass without it is then compiled into the lane's pass as it
// would be alone.
template <class TRule>
[[gnu::noinline]] void RunLoggedPass(const TLane& lane) {
  RunPass<true, TRule>(lane);
}

// A lane's pass by its rule: TLane::Move of a rule is MovePass<ItsRule>.
template <class TRule>
void MovePass(const TLane& lane) {
  if (lane.Report->Log != nullptr) {
    RunLoggedPass<TRule>(lane);
    return;
  }
  RunPass<false, TRule>(lane);
}
