#pragma once
// The deferred advance. A vehicle whose move in a pass is one of its rule's constant moves
// (sim/lanes.h, TConstantMoves) and changes nothing else of its record needs nothing of the
// pass but that step: the pass may leave it unvisited. Its record then keeps the tick of the
// last pass its Pos shows (Since) and the step it makes (Step), and settling adds the steps it
// owes since then with the bits the passes' additions, one at a time, would have given
// (AfterSteps, exact for any position and any count), so every bit comes out as if each pass had
// visited it. One record, one settling, for every vehicle left unvisited, wherever it stands:
//
// - the queue: most of a lane is still queued before the entry for most of a run, each
//   vehicle due at the entry some ticks later at a step that stays the same until then. A pass
//   that visited every vehicle defers the tail of the lane whose every member can stay so
//   (Queue..FleetSize), each up to a tick of its own (Until), and takes them out again, settled,
//   a few ticks before they could reach the entry. Their Pos stays below 0 either way, so the
//   drawing, which shows only vehicles at 0 and beyond, may read it as it is.
// - the front: vehicles past the end of the track, splitting with their re-opening over, move
//   their rule's splitting step for the rest of the run. Where the caller reads none of them
//   (TMoveLog::Leave) the passes leave vehicles 1..Front out.
// - cruisers: a cruising member of a train that does not move its train on moves the cruising
//   step. Where the caller says it reads neither it nor the vehicle behind it in this tick
//   (TMoveLog::UnreadUntil), the pass leaves it out for this tick.
//
// Whatever the caller says, what is left out is settled exactly: the caller only chooses which
// vehicles it reads in a tick. Anything that reads a position outside that choice asks for it
// (SettledPos in sim/lanes.h), or settles every lane first (SettleQueues in sim/driver.h). A
// deferral ends, settled, when it no longer holds: the fleet was laid out again (then nothing is owed), a pass
// runs for another tick than the one after the last, the rules its step came from changed, or a
// pass's report names a vehicle of the front.
//
// Only LayOutFleet and the passes may write the record of a deferred vehicle. Code that sets
// records up otherwise (a test preparing a case) does so between LayOutFleet and the next pass,
// or ends every deferral first (EndDeferral).
#include <climits>
#include <cstdint>

#include "kinematics/profiles.h"
#include "sim/reports.h"
#include "sim/state.h"

// Since of a vehicle that is not deferred: its Pos is up to date, and the passes visit it.
constexpr int32_t NotDeferred = INT32_MIN;

struct TDeferral {
  // FleetLayouts when the records below were written; none at first. Another: they describe a
  // fleet laid out before, and are reset (every Since NotDeferred) before anything reads them.
  uint32_t Layout = UINT32_MAX;
  int32_t LastTick = INT32_MIN;  // tick of the lane's last pass
  // Each vehicle's deferral: the tick of the last pass its Pos shows, or NotDeferred; its step.
  int32_t Since[VehicleCount + 1] = {};
  long double Step[VehicleCount + 1] = {};
  // The queue: vehicles Queue..FleetSize are deferred; beyond FleetSize, none. Vehicles
  // i..FleetSize may all stay so up to and including the pass of tick Until[i].
  int32_t Queue = VehicleCount + 1;
  int32_t Until[VehicleCount + 2] = {};
  // The front: vehicles 1..Front are deferred, with the profiles' builds and the metres a seat
  // that chose their rows when they were.
  int32_t Front = 0;
  uint32_t FrontBuilds = 0;
  long double FrontMetres = 0.0L;
  // Whether some vehicles between the front and the queue may be deferred cruising.
  bool Cruisers = false;
};

// The settled position of a deferred vehicle: the steps it owes up to tick `to` added.
long double SettledTo(const TDeferral& deferral, const TVehicle& v, int32_t i, int32_t to);

// Adds what every deferred vehicle of the lane owes to its Pos; they stay deferred. After a new
// lay-out of the fleet there is nothing to add, and nothing is deferred any more.
void Settle(TDeferral& deferral, TVehicle* lane);

// Settles every deferred vehicle and ends every deferral: the next pass visits every vehicle,
// and defers again from what it finds.
void EndDeferral(TDeferral& deferral, TVehicle* lane);

// What reads the lanes outside their passes reads what is deferred through sim/lanes.h
// (SettledPos and the rest), which takes a lane of the table.

// The start of a pass: when the deferral no longer holds (see above; queueHolds is the rule's
// test of its queued steps), settles every vehicle and ends it; otherwise ends the deferral of
// every vehicle that must be visited from this tick on, settled: the front unless frontHolds,
// the cruisers unless cruisersHold, and the queue's vehicles whose tick has come. Returns the
// first vehicle the pass visits (after the front); it visits those before Queue.
int32_t BeginPass(TDeferral& deferral, TVehicle* lane, bool queueHolds, bool frontHolds, bool cruisersHold);

// A vehicle's deferral ended before its visit in this pass: its Pos settled to the tick before.
inline void Rejoin(TDeferral& deferral, TVehicle& v, int32_t i) {
  v.Pos = SettledTo(deferral, v, i, Tick - 1);
  deferral.Since[i] = NotDeferred;
}

// A cruiser left out of this pass: deferred from the tick before on at `step`, if it was not.
inline void DeferCruiser(TDeferral& deferral, int32_t i, long double step) {
  if (deferral.Since[i] != NotDeferred) return;
  deferral.Since[i] = Tick - 1;
  deferral.Step[i] = step;
}

// The end of a pass that left cruisers out: the vehicles of a train whose state it changed, the
// one ahead of it and the one behind, are read by the caller in this tick (but for the front it
// does not read). Those deferred among
// them are settled to the tick before and given this tick's step as a visit gives it, with its
// log.
void SettleChanged(TDeferral& deferral, TVehicle* lane, const TPassReport& report, TMoveLog* log);

// The end of a pass. A pass that visited every vehicle defers those it can from the back of
// the lane: limit(vehicle, step) gives the last tick through which that vehicle, as the pass
// left it, would take the same step in every pass (below Tick + 1: none), and sets its step.
template <class TLimit>
void EndPass(TDeferral& deferral, const TVehicle* lane, TLimit&& limit);

// The end of a pass that may leave the front out, after EndPass: when the pass changed the state
// of a vehicle of the front (its report), settles the front and ends it; then defers those
// after it up to `leave` and before `visitedUpTo` for which settled(vehicle) holds (its step is
// `step` from now on, past the end), with the profiles' builds and the metres a seat that
// chose their rows.
template <class TSettled>
void EndFront(TDeferral& deferral, TVehicle* lane, const TPassReport& report, int32_t leave, int32_t visitedUpTo,
              long double metres, long double step, TSettled&& settled);

// pos after count additions of step, pos = pos + step, each rounded as the x87 rounds it: the
// same bits, worked out binade by binade without making every addition, for positions and steps
// of either sign.
long double AfterSteps(long double pos, long double step, int32_t count);

// The number of further steps of `step` after which a queued vehicle at `pos` is still at or
// below -1 pixel, less one to spare; 0 for positions and steps no queue has.
int32_t StepsBelowEntry(long double pos, long double step);

template <class TLimit>
void EndPass(TDeferral& deferral, const TVehicle* lane, TLimit&& limit) {
  deferral.LastTick = Tick;
  deferral.Layout = FleetLayouts;
  if (deferral.Queue <= FleetSize) return;
  // Every vehicle was visited: those that can stay deferred from the next tick on form the
  // tail of the lane whose every member can (the limits are held to be the least of those
  // behind).
  deferral.Until[FleetSize + 1] = INT32_MAX;
  int32_t until = INT32_MAX;
  for (int32_t i = FleetSize; i >= 1; --i) {
    long double step = 0.0L;
    const int32_t own = limit(lane[i], step);
    if (own < until) until = own;
    if (until <= Tick) break;
    deferral.Until[i] = until;
    deferral.Step[i] = step;
    deferral.Since[i] = Tick;
    deferral.Queue = i;
  }
}

// Ends the deferral of the front, settled.
void EndFront(TDeferral& deferral, TVehicle* lane);

template <class TSettled>
void EndFront(TDeferral& deferral, TVehicle* lane, const TPassReport& report, int32_t leave, int32_t visitedUpTo,
              long double metres, long double step, TSettled&& settled) {
  if (deferral.Front > 0) {
    for (int32_t c = 0; c < report.ChangeCount; ++c)
      if (report.Changes[c].First <= deferral.Front) {
        EndFront(deferral, lane);
        break;
      }
  }
  if (deferral.Front == 0) {
    deferral.FrontBuilds = ProfileBuilds;
    deferral.FrontMetres = metres;
  }
  if (leave >= visitedUpTo) leave = visitedUpTo - 1;
  while (deferral.Front < leave && settled(lane[deferral.Front + 1])) {
    const int32_t i = ++deferral.Front;
    // A cruiser deferred is not splitting; settled all the same, should it be.
    if (deferral.Since[i] != NotDeferred) lane[i].Pos = SettledTo(deferral, lane[i], i, Tick);
    deferral.Since[i] = Tick;
    deferral.Step[i] = step;
  }
}
