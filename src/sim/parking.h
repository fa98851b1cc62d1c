#pragma once
// Parked vehicles. Most of a lane is still queued before the entry for most of a run, and a
// queued vehicle due at the entry some ticks later needs nothing of a pass but one more step
// of a speed that stays the same until then: its colour, its braking point and its state are
// already what its visits would leave. A pass therefore sets such vehicles aside ("parks"
// them) instead of visiting them: they are the tail of the lane, from First on, and each pass
// only counts the step they owe. Settle adds what they owe to their Pos with the result the
// passes' additions, one at a time, would have given (AfterSteps), so every bit comes out as
// if each pass had visited them.
//
// A parked vehicle's Pos stays below 0 whether it is settled or not, so the drawing, which
// shows only vehicles at 0 and beyond, reads it as it is. Anything that needs its value calls
// Settle first (SettleQueues in sim/driver.h settles every lane). Vehicles leave the parking a
// few ticks before they could reach the entry, and whenever it no longer holds: the fleet was
// laid out again, a pass runs for another tick than the one after the last, or the lane's rules
// changed. The pass then settles them and visits every vehicle; afterwards it parks again.
//
// The front of the lane can be left behind in the same way, in the passes that hand a recorder
// their moves (sim/reports.h), as far as it allows (TMoveLog::Leave): vehicles 1..Left, past the
// end of the track and splitting with their close-up over, move one pixel a tick for the rest
// of the run, and nothing else of their visits changes anything. The passes leave them out;
// each keeps the tick up to which its Pos is settled (LeftSince), and Settle adds the rest
// with the same bits (AfterWholeSteps). Their Pos stays past the end of the track either way.
// Any change of their state (a pass's report naming one), of the lane's rules or of the ticks
// settles them and ends it, as for the tail.
//
// Only LayOutFleet and the passes may write the record of a parked vehicle. Code that sets
// records up otherwise (a test preparing a case) does so between LayOutFleet and the next
// pass, or takes every vehicle out of the parking first (Unpark).
#include <cstdint>

#include "kinematics/profiles.h"
#include "sim/reports.h"
#include "sim/state.h"

struct TParking {
  int32_t First = VehicleCount + 1;  // vehicles First..FleetSize are parked; beyond FleetSize: none
  int32_t Owed = 0;                  // steps every parked vehicle has made that its Pos does not show
  int32_t LastTick = INT32_MIN;      // tick of the lane's last pass
  uint32_t Layout = 0;               // FleetLayouts when the vehicles were parked
  // Vehicles i..FleetSize may all stay parked up to and including the pass of tick Until[i].
  int32_t Until[VehicleCount + 2] = {};
  long double Step[VehicleCount + 1] = {};  // the step of each parked vehicle, pixels per tick

  int32_t Left = 0;                // vehicles 1..Left are left behind at the front (above)
  uint32_t LeftLayout = 0;         // FleetLayouts when they were left behind
  uint32_t LeftBuilds = 0;         // ProfileBuilds then: the close-ups they have finished
  long double LeftMetres = 0.0L;   // the lane's metres a seat then, which chose their rows
  int32_t LeftSince[VehicleCount + 1] = {};  // the tick of the last pass each one's Pos shows

  // Vehicles cruising steadily that the passes with the log skip while the recorder passes
  // over them and the vehicle behind them (TMoveLog::Steady): the steps of 5.25 pixels each
  // owes. The recorder's window keeps every sum short of the next power of two, where a sum of
  // 5.25 is exact, so the owed steps are one addition of their product.
  bool Skipping = false;           // some may owe steps
  uint32_t SkipLayout = 0;         // FleetLayouts when they began to
  int32_t Skipped[VehicleCount + 1] = {};
};

// Adds what the parked vehicles of a lane, and those left behind at its front, owe to their
// Pos; they stay parked. After a new lay-out of the fleet there is nothing to add, and nothing
// is parked any more.
void Settle(TParking& parking, TVehicle* lane);

// Settles the vehicles left behind at the front and ends it: the passes visit them again.
void Rejoin(TParking& parking, TVehicle* lane);

// Settles the parked vehicles and takes them all out of the parking: the next pass visits
// every vehicle, and parks again from what it finds.
void Unpark(TParking& parking, TVehicle* lane);

// The start of a pass: when the parking no longer holds (see above; rulesUnchanged is the
// lane's own test), settles the vehicles and ends it; otherwise takes out of the parking every
// vehicle that must be visited from this tick on, settled. Returns First: the pass visits the
// vehicles before it. Vehicles left behind at the front stay so only where leftHold (the
// lane's test of its rules for them, and the recorder's leave) and the parking holds.
int32_t BeginPass(TParking& parking, TVehicle* lane, bool rulesUnchanged, bool leftHold = false, bool skipHold = false);

// The steps of 5.25 that vehicles skipped while cruising steadily owe, added; a new lay-out
// has replaced them, owing nothing.
void SettleSkipped(TParking& parking, TVehicle* lane);

// The end of a pass that may leave vehicles behind at the front, after EndPass: when the pass
// changed the state of one of them (its report), settles them and ends it; then leaves behind
// those after them up to `leave` and before `visitedUpTo` for which settled(vehicle) holds
// (splitting, its step one pixel from now on, past the end), with the profiles' builds and
// the metres a seat that chose their rows.
template <class TSettled>
void EndFront(TParking& parking, TVehicle* lane, const TPassReport& report, int32_t leave, int32_t visitedUpTo,
              long double metres, TSettled&& settled);

// pos after count additions of 1.0, for a pos of at least 1 pixel (below 2^62): the same bits
// as the additions one by one, with one addition for each run of sums within a binade.
long double AfterWholeSteps(long double pos, int32_t count);

// The end of a pass. The parked vehicles owe one more step. A pass that visited every vehicle
// parks those it can, from the back of the lane: limit(vehicle, step) gives the last tick
// through which that vehicle, as the pass left it, would take the same step in every pass
// (below Tick + 1: none), and sets its step.
template <class TLimit>
void EndPass(TParking& parking, const TVehicle* lane, TLimit&& limit);

// pos after count additions of step, pos = pos + step, each rounded as the x87 rounds it:
// the same bits, worked out without making every addition where that is exact.
long double AfterSteps(long double pos, long double step, int32_t count);

// The number of further steps of `step` after which a queued vehicle at `pos` is still at or
// below -1 pixel, less one to spare; 0 for positions and steps no queue has.
int32_t StepsBelowEntry(long double pos, long double step);

template <class TLimit>
void EndPass(TParking& parking, const TVehicle* lane, TLimit&& limit) {
  parking.LastTick = Tick;
  if (parking.First <= FleetSize) {
    ++parking.Owed;
    return;
  }
  // Every vehicle was visited: those that can stay parked from the next tick on form the tail
  // of the lane whose every member can (the limits are held to be the least of those behind).
  parking.Owed = 0;
  parking.Layout = FleetLayouts;
  parking.Until[FleetSize + 1] = INT32_MAX;
  int32_t until = INT32_MAX;
  for (int32_t i = FleetSize; i >= 1; --i) {
    long double step = 0.0L;
    const int32_t own = limit(lane[i], step);
    if (own < until) until = own;
    if (until <= Tick) break;
    parking.Until[i] = until;
    parking.Step[i] = step;
    parking.First = i;
  }
}

template <class TSettled>
void EndFront(TParking& parking, TVehicle* lane, const TPassReport& report, int32_t leave, int32_t visitedUpTo,
              long double metres, TSettled&& settled) {
  if (parking.Left > 0) {
    for (int32_t c = 0; c < report.ChangeCount; ++c)
      if (report.Changes[c].First <= parking.Left) {
        Rejoin(parking, lane);
        break;
      }
  }
  if (parking.Left == 0) {
    parking.LeftLayout = FleetLayouts;
    parking.LeftBuilds = ProfileBuilds;
    parking.LeftMetres = metres;
  }
  if (leave >= visitedUpTo) leave = visitedUpTo - 1;
  while (parking.Left < leave && settled(lane[parking.Left + 1])) {
    ++parking.Left;
    parking.LeftSince[parking.Left] = Tick;
  }
}

// The end of a pass that skipped vehicles cruising steadily, before EndPass: the vehicles of a
// train whose state it changed, the one ahead of it and the one behind, are read by the recorder
// in this tick. Those skipped in it are settled to the tick before and given this tick's step as
// a visit gives it, with its log.
inline void SettleSkippedNear(TParking& parking, TVehicle* lane, const TPassReport& report, TMoveLog* log) {
  if (!parking.Skipping) return;
  for (int32_t c = 0; c < report.ChangeCount; ++c) {
    const int32_t from = report.Changes[c].First > 1 ? report.Changes[c].First - 1 : 1;
    const int32_t to = report.Changes[c].Last < FleetSize ? report.Changes[c].Last + 1 : FleetSize;
    for (int32_t i = from; i <= to; ++i) {
      const int32_t owed = parking.Skipped[i];
      if (owed == 0) continue;
      parking.Skipped[i] = 0;
      TVehicle& v = lane[i];
      if (owed > 1) v.Pos = v.Pos + static_cast<long double>(owed - 1) * 5.25L;
      AdvanceVehicle<true>(v, 5.25L, log, i);
    }
  }
}
