#include "sim/lanes.h"
#include "sim/lookup.h"
#include "sim/parking.h"
#include "sim/state.h"
#include "sim/transitions.h"

TParking Lane1Parking;

namespace {

// The rules a parked vehicle's visits depend on, as the last pass that parked vehicles saw
// them: the braking points it leaves in the lane's braking points and the speeds of the queue.
int32_t ParkedBrakePoints[SplitSizes + 1];
long double ParkedSpeeds[11];

TTrainPoints Lane1Points;
TSeatRows CloseRows;

// For each gap-table row, the entry of the queued speeds below that a follower closing up on
// it moves at before its entry tick: j for the row of a close-up by j seats (0..9, those of
// trains of up to 10), -1 for any other row. Formed for the close-up it was formed for.
struct TQueuedEntries {
  bool Formed = false;
  long double Metres = 0.0L;
  int8_t OfRow[GapRows + 1];
};
TQueuedEntries QueuedEntries;

void FormQueuedEntries(const TSeatRows& rows) {
  if (QueuedEntries.Formed && QueuedEntries.Metres == rows.Metres) return;
  for (int8_t& entry : QueuedEntries.OfRow) entry = -1;
  for (int32_t j = 9; j >= 0; --j)
    if (rows.Row[j] >= 0 && rows.Row[j] <= GapRows) QueuedEntries.OfRow[rows.Row[j]] = static_cast<int8_t>(j);
  QueuedEntries.Formed = true;
  QueuedEntries.Metres = rows.Metres;
}

// The entry of the queued speeds below that a forming vehicle moves at before its entry
// tick: 10 for a leader, the entry of its row for a follower on one of the rows trains of up
// to 10 use (CloseGap / 9 by default); -1 for any other row.
int32_t QueuedSpeedEntry(const TVehicle& v) {
  return v.Seat == 1 ? 10 : v.CloseGap >= 0 && v.CloseGap <= GapRows ? QueuedEntries.OfRow[v.CloseGap] : -1;
}

}  // namespace

int64_t SplitPoint1(int32_t n) {
  return static_cast<int64_t>(TrackLength) - 8 * static_cast<int64_t>(n) - std::llrint(8.0L * SplitAllowanceOf(n));
}

int32_t BrakingPoint1(int32_t n) {
  const long double s = static_cast<long double>(SplitPoint1(n));
  return static_cast<int32_t>(std::llrint((s - BrakeMargin) - 3.5L * static_cast<long double>(n)));
}

namespace {
// The pass, with or without a log of the moves for a recorder (sim/reports.h): the same steps.
template <bool Logged>
void MoveLane1Pass(const TLane& lane) {
  TPassReport& report = *lane.Report;
  TMoveLog* const log = report.Log;
  if constexpr (Logged) log->Tick = Tick;
  TVehicle* const vehicles = lane.Vehicles;
  report.Clear();
  UpdateByTicks();
  // The points depend only on a train's size and the run's constants; they are kept from
  // pass to pass.
  const TTrainPoints& points = CurrentPoints(Lane1Points, SplitPoint1, BrakingPoint1);
  const int32_t* const brakePoint = points.Brake;
  const TSeatRows& closeRows = CloseRows.For(Scenario.CloseM);
  FormQueuedEntries(closeRows);

  // A follower up to and including its entry tick runs its close-up at step 6: the
  // speed of that step for each close-up row a train of up to 10 can use.
  // Entry 10 is the leader's 1.0.
  long double queuedSpeed[11];
  for (int32_t j = 0; j < 10; ++j) queuedSpeed[j] = GapSpeedPlusOne(closeRows.Row[j], 1);
  queuedSpeed[10] = 1.0L;

  // The lane's speed carries over from vehicle to vehicle and from tick to tick. A queued
  // vehicle, the most common visit, only notes which of the speeds above it used; the
  // value is formed when it is needed (80-bit stores and loads are the dearest part of a
  // visit on the x87).
  long double carried = *lane.Speed;
  int32_t carriedQueued = -1;  // >= 0: the carried speed is queuedSpeed[carriedQueued]

  // Vehicles from `parked` on are parked (sim/parking.h): queued, each moving at its entry of
  // queuedSpeed, white if a leader, its braking point set. They stay so while the braking
  // points and the queued speeds stay what they were when they were parked.
  bool rulesUnchanged = true;
  for (int32_t n = 0; n <= SplitSizes; ++n) rulesUnchanged = rulesUnchanged && brakePoint[n] == ParkedBrakePoints[n];
  for (int32_t j = 0; j <= 10; ++j) rulesUnchanged = rulesUnchanged && queuedSpeed[j] == ParkedSpeeds[j];
  // With the log, the front of the lane the recorder no longer looks at may be left behind
  // (sim/parking.h): splitting vehicles whose close-up is over, which move one pixel a tick.
  int32_t front = 1;
  if constexpr (Logged) {
    const TParking& parking = *lane.Parking;
    const bool leftHold = parking.Left <= log->Leave && parking.LeftBuilds == ProfileBuilds &&
                          parking.LeftMetres == closeRows.Metres;
    BeginPass(*lane.Parking, vehicles, rulesUnchanged, leftHold, log->Steady != nullptr);
    front = lane.Parking->Left + 1;
    if (front > 1) {
      carried = 1.0L;
      carriedQueued = -1;
    }
  }
  const int32_t parked = Logged ? lane.Parking->First : BeginPass(*lane.Parking, vehicles, rulesUnchanged);

  [[maybe_unused]] const int32_t* const steady = Logged ? log->Steady : nullptr;
  [[maybe_unused]] int32_t* const skipped = lane.Parking->Skipped;
  for (int32_t i = front; i < parked; ++i) {
    TVehicle& v = vehicles[i];
    if constexpr (Logged) {
      // A member cruising steadily, passed over by the recorder with the vehicle behind it:
      // its visit would only add 5.25 (sim/parking.h).
      if (steady != nullptr && i < FleetSize && steady[i] >= Tick && steady[i + 1] >= Tick && v.Cruising &&
          v.Seat != v.TrainSize) {
        ++skipped[i];
        continue;
      }
      if (skipped[i] != 0) {
        v.Pos = v.Pos + static_cast<long double>(skipped[i]) * 5.25L;
        skipped[i] = 0;
      }
    }
    const int32_t sinceEntry = Tick - v.EntryTick;  // ticks since its entry tick

    // Most of the queue has not reached its entry tick yet. For such a vehicle only the
    // speed and a leader's colour are at stake: sinceEntry x 5.56 is at most 0, so neither its
    // white test nor its train's start test can hold, and no other rule applies to a
    // forming vehicle. The same steps as below, in short.
    if (v.Forming && sinceEntry < 1) {
      if (v.Seat == 1) v.Color = White;
      if (v.Seat == v.TrainSize) lane.BrakePoints[i] = brakePoint[Held(v.TrainSize, SplitSizes)];
      const int32_t j = QueuedSpeedEntry(v);
      if (j >= 0) {
        AdvanceVehicle<Logged>(v, queuedSpeed[j], log, i);
        carriedQueued = j;
      } else {
        const long double queued = GapSpeedPlusOne(v.CloseGap, 1);
        AdvanceVehicle<Logged>(v, queued, log, i);
        carried = queued;
        carriedQueued = -1;
      }
      continue;
    }

    // 1. Speed, from the state alone. The profiles are read by ticks (sim/lookup.h).
    long double speed = carriedQueued >= 0 ? queuedSpeed[carriedQueued] : carried;
    if (v.Forming) {
      if (v.Seat == 1) {
        speed = 1.0L;
      } else {
        speed = GapSpeedPlusOne(v.CloseGap, sinceEntry < 1 ? 1 : sinceEntry);
      }
    } else if (v.Accelerating) {
      speed = ByTicks.Rise[ByTicksIndex(AccelCount(Tick - v.AccelStart))];
    } else if (v.Cruising) {
      speed = 5.25L;
    } else if (v.Braking) {
      speed = ByTicks.Brake[ByTicksIndex(HeldCount(Tick - v.BrakeStart))];
    } else if (v.Splitting) {
      if (v.Seat == v.TrainSize) {
        speed = 1.0L;
      } else {
        // Round((TrainSize - Seat) x CloseM / 0.5): 9 x the difference by default.
        speed = GapSpeedPlusOne(closeRows.Of(v.TrainSize - v.Seat), HeldCount(Tick - v.SplitStart));
      }
    }
    carried = speed;
    carriedQueued = -1;

    // 2. A follower turns white once its close-up is over; a leader is white throughout.
    // The elapsed steps matter only to a forming vehicle and to the last of a train.
    const bool last = v.Seat == v.TrainSize;
    long double elapsedSteps = 0.0L;
    if (v.Forming || last) elapsedSteps = static_cast<long double>(sinceEntry) * StepsPerTick;
    bool closedUp = false;  // forming, and its close-up is over
    if (v.Forming) {
      closedUp = elapsedSteps > static_cast<long double>(GapStepsOf(v.CloseGap));
      if (closedUp || v.Seat == 1) v.Color = White;
    }

    // 3. The last vehicle of a train moves the whole train on.
    if (last) {
      const int32_t n = Held(v.TrainSize, SplitSizes);
      lane.BrakePoints[i] = brakePoint[n];
      if (closedUp)
        StartAccelerating(vehicles, report, i, n, static_cast<int32_t>(std::llrint(elapsedSteps) + RiseEndStep));
      if (v.Accelerating && elapsedSteps > static_cast<long double>(v.AccelEnd)) StartCruising(vehicles, report, i, n);
      if (v.Cruising && v.Pos * MetresPerPixel > static_cast<long double>(lane.BrakePoints[i])) {
        StartBraking(vehicles, report, i, n);
        // The display writes the train's number where its braking point falls.
        report.AddBrakeStart(v.TrainNo, lane.BrakePoints[i]);
      }
      if (v.Braking && v.Pos * MetresPerPixel > static_cast<long double>(points.Split[n]))
        StartSplitting(vehicles, report, i, n);
    }

    // 4. Advance.
    AdvanceVehicle<Logged>(v, speed, log, i);
  }
  // The last vehicle's speed carries over to the next pass; a parked one moves at its step.
  *lane.Speed = parked <= FleetSize ? lane.Parking->Step[FleetSize]
           : carriedQueued >= 0   ? queuedSpeed[carriedQueued]
                                  : carried;

  if constexpr (Logged) SettleSkippedNear(*lane.Parking, vehicles, report, log);

  // A forming vehicle takes the short path above up to its entry tick; it can stay parked for
  // those ticks while its steps keep it short of the entry. A follower on a row of the gap
  // table that no train of up to 10 uses is always visited.
  EndPass(*lane.Parking, vehicles, [&](const TVehicle& v, long double& step) {
    const int32_t j = QueuedSpeedEntry(v);
    if (!v.Forming || j < 0) return Tick;
    step = queuedSpeed[j];
    const int64_t belowEntry = static_cast<int64_t>(Tick) + StepsBelowEntry(v.Pos, step);
    return static_cast<int32_t>(belowEntry < v.EntryTick ? belowEntry : v.EntryTick);
  });
  if constexpr (Logged) {
    // A splitting vehicle's step: 1.0 for the last of its train, and for the others once their
    // row of the gap table has reached its zeros; its visits change nothing else (its braking
    // point stays what the rules, unchanged while it is left behind, give).
    EndFront(*lane.Parking, vehicles, report, log->Leave, parked, closeRows.Metres, [&](const TVehicle& v) {
      if (!v.Splitting) return false;
      if (v.Seat == v.TrainSize) return true;
      const int64_t count = static_cast<int64_t>(Tick) + 1 - v.SplitStart;
      return count >= 1 && count <= INT32_MAX && GapSpeedOneFrom(closeRows.Of(v.TrainSize - v.Seat), static_cast<int32_t>(count));
    });
  }
  for (int32_t n = 0; n <= SplitSizes; ++n) ParkedBrakePoints[n] = brakePoint[n];
  for (int32_t j = 0; j <= 10; ++j) ParkedSpeeds[j] = queuedSpeed[j];
}
// The pass with the log, apart: the pass without it is then compiled into MoveLane1 as it was.
[[gnu::noinline]] void MoveLane1Logged(const TLane& lane) { MoveLane1Pass<true>(lane); }
}  // namespace

void MoveLane1(const TLane& lane) {
  if (lane.Report->Log != nullptr) {
    MoveLane1Logged(lane);
    return;
  }
  MoveLane1Pass<false>(lane);
}
