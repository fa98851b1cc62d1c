#include "sim/lanes.h"
#include "sim/lookup.h"
#include "sim/parking.h"
#include "sim/state.h"
#include "sim/transitions.h"

namespace {
// Round(8 x t) + Round(8 x SplitAllowance[t]): the whole metres a lane-2 train of
// TrainSize t keeps clear of the end of the track beyond its fixed margin.
int64_t TrainAllowance2(int32_t t) {
  return std::llrint(8.0L * static_cast<long double>(t)) + std::llrint(8.0L * SplitAllowanceOf(t));
}

TTrainPoints Lane2Points;
TSeatRows ReopenRows;
}  // namespace

TParking Lane2Parking;

int64_t SplitPoint2(int32_t t) { return static_cast<int64_t>(TrackLength) - 16 - TrainAllowance2(t); }

int32_t BrakingPoint2(int32_t t) {
  const long double inner = static_cast<long double>(static_cast<int64_t>(TrackLength) - 8 - TrainAllowance2(t));
  return static_cast<int32_t>(std::llrint((inner - BrakeMargin) - 3.5L * static_cast<long double>(t)));
}

namespace {
// The pass, with or without a log of the moves for a recorder (sim/reports.h): the same steps.
template <bool Logged>
void MoveLane2Pass(const TLane& lane) {
  TPassReport& report = *lane.Report;
  TMoveLog* const log = report.Log;
  if constexpr (Logged) log->Tick = Tick;
  TVehicle* const vehicles = lane.Vehicles;
  report.Clear();
  UpdateByTicks();
  // The points depend only on a train's size and the run's constants; they are kept from
  // pass to pass.
  const TTrainPoints& points = CurrentPoints(Lane2Points, SplitPoint2, BrakingPoint2);
  // The lane's train length follows the train-length scroll bar (TrainLen2 for lane 2);
  // one pass sees one value throughout.
  const int32_t trainLen = *lane.TrainLen;
  const int32_t lastSeat = trainLen - 1;
  const TSeatRows& reopenRows = ReopenRows.For(Scenario.ReopenM);

  // The lane's speed carries over from vehicle to vehicle and from tick to tick. A queued
  // vehicle, the most common visit, only notes that it moved at 1.0; the value is formed
  // when it is needed (80-bit stores and loads are the dearest part of a visit).
  long double carried = *lane.Speed;
  bool carriedOne = false;  // the carried speed is 1.0
  // Vehicles from `parked` on are parked (sim/parking.h): queued, each moving one pixel a tick.
  // With the log, the front of the lane the recorder no longer looks at may be left behind
  // (sim/parking.h): splitting vehicles whose reopening is over, which move one pixel a tick.
  int32_t front = 1;
  if constexpr (Logged) {
    const TParking& parking = *lane.Parking;
    const bool leftHold = parking.Left <= log->Leave && parking.LeftBuilds == ProfileBuilds &&
                          parking.LeftMetres == reopenRows.Metres;
    BeginPass(*lane.Parking, vehicles, true, leftHold, log->Steady != nullptr);
    front = lane.Parking->Left + 1;
    if (front > 1) carriedOne = true;
  }
  const int32_t parked = Logged ? lane.Parking->First : BeginPass(*lane.Parking, vehicles, true);
  [[maybe_unused]] const int32_t* const steady = Logged ? log->Steady : nullptr;
  [[maybe_unused]] int32_t* const skipped = lane.Parking->Skipped;
  for (int32_t i = front; i < parked; ++i) {
    TVehicle& v = vehicles[i];
    if constexpr (Logged) {
      // A member cruising steadily, passed over by the recorder with the vehicle behind it:
      // its visit would only add 5.25 (sim/parking.h).
      if (steady != nullptr && i < FleetSize && steady[i] >= Tick && steady[i + 1] >= Tick && v.Cruising &&
          v.Seat != lastSeat) {
        ++skipped[i];
        continue;
      }
      if (skipped[i] != 0) {
        v.Pos = v.Pos + static_cast<long double>(skipped[i]) * 5.25L;
        skipped[i] = 0;
      }
    }
    const int32_t sinceEntry = Tick - v.EntryTick;  // ticks since its entry tick
    // Most of the queue is still before the track and due at its entry later: it moves
    // one pixel, keeps its colour (slowCount is 1) and cannot start its train
    // (sinceEntry x 5.56 <= 0).
    if (v.Forming && v.Pos < 0.0L && sinceEntry <= 0) {
      AdvanceVehicle<Logged>(v, 1.0L, log, i);
      carriedOne = true;
      continue;
    }

    // 1. Speed, from the state and the position. The profiles are read by ticks
    // (sim/lookup.h).
    long double speed = carriedOne ? 1.0L : carried;
    // Ticks into the slow-down, for a forming vehicle: counted from the entry once on the
    // track, at least 1; and the steps they span.
    int32_t slowCount = 1;
    long double slowSteps = 0.0L;
    if (v.Forming) {
      slowCount = v.Pos > 0.0L ? (sinceEntry < 1 ? 1 : sinceEntry) : 1;
      slowSteps = static_cast<long double>(slowCount) * StepsPerTick;
      if (v.Pos < 0.0L) {
        speed = 1.0L;
      } else if (slowSteps < static_cast<long double>(ProfileSteps)) {
        // On the track, and also at exactly 0 (where slowCount is 1): the slow-down row.
        speed = ByTicks.Slow[ByTicksIndex(slowCount)];
      } else {
        // Still forming after the table's end: the slow-down has long reached 0.
        speed = 0.0L;
      }
    } else if (v.Accelerating) {
      speed = ByTicks.RiseFromSlow[ByTicksIndex(AccelCount(Tick - v.AccelStart))];
    } else if (v.Cruising) {
      speed = 5.25L;
    } else if (v.Braking) {
      speed = ByTicks.Brake[ByTicksIndex(HeldCount(Tick - v.BrakeStart))];
    } else if (v.Splitting) {
      // Round((TrainSize - Seat) x ReopenM / 0.5): 9 x the difference by default.
      speed = GapSpeedPlusOne(reopenRows.Of(v.TrainSize - v.Seat), HeldCount(Tick - v.SplitStart));
    }

    carried = speed;
    carriedOne = false;

    // 2. A vehicle turns white once its own slow-down is over.
    if (v.Forming && slowSteps > static_cast<long double>(SlowEndStep)) v.Color = White;

    // 3. The vehicle with Seat trainLen - 1 moves the trainLen vehicles ending with it.
    if (v.Seat == lastSeat) {
      const long double elapsedSteps = static_cast<long double>(sinceEntry) * StepsPerTick;
      if (v.Forming && elapsedSteps > static_cast<long double>(SlowEndStep))
        StartAccelerating(vehicles, report, i, trainLen,
                          static_cast<int32_t>(std::llrint(elapsedSteps) + RiseFromSlowEndStep));
      if (v.Accelerating && elapsedSteps > static_cast<long double>(v.AccelEnd)) StartCruising(vehicles, report, i, trainLen);
    }
    const int32_t t = Held(v.TrainSize, SplitSizes);
    if (v.Cruising && v.Seat == lastSeat) {
      lane.BrakePoints[i] = points.Brake[t];
      if (v.Pos * MetresPerPixel > static_cast<long double>(lane.BrakePoints[i])) StartBraking(vehicles, report, i, trainLen);
    }
    if (v.Braking && v.Seat == v.TrainSize && v.Pos * MetresPerPixel > static_cast<long double>(points.Split[t]))
      StartSplitting(vehicles, report, i, trainLen);

    // 4. Advance.
    AdvanceVehicle<Logged>(v, speed, log, i);
  }
  *lane.Speed = parked <= FleetSize || carriedOne ? 1.0L : carried;

  if constexpr (Logged) SettleSkippedNear(*lane.Parking, vehicles, report, log);

  // A forming vehicle before the track takes the short path above up to its entry tick; it
  // can stay parked for those ticks while its steps keep it short of the entry.
  EndPass(*lane.Parking, vehicles, [](const TVehicle& v, long double& step) {
    if (!v.Forming || !(v.Pos < 0.0L)) return Tick;
    step = 1.0L;
    const int64_t belowEntry = static_cast<int64_t>(Tick) + StepsBelowEntry(v.Pos, step);
    return static_cast<int32_t>(belowEntry < v.EntryTick ? belowEntry : v.EntryTick);
  });
  if constexpr (Logged) {
    // A splitting vehicle's step, once its row of the gap table has reached its zeros: 1.0;
    // its visits change nothing else.
    EndFront(*lane.Parking, vehicles, report, log->Leave, parked, reopenRows.Metres, [&](const TVehicle& v) {
      if (!v.Splitting) return false;
      const int64_t count = static_cast<int64_t>(Tick) + 1 - v.SplitStart;
      return count >= 1 && count <= INT32_MAX && GapSpeedOneFrom(reopenRows.Of(v.TrainSize - v.Seat), static_cast<int32_t>(count));
    });
  }
}
// The pass with the log, apart: the pass without it is then compiled into MoveLane2 as it was.
[[gnu::noinline]] void MoveLane2Logged(const TLane& lane) { MoveLane2Pass<true>(lane); }
}  // namespace

void MoveLane2(const TLane& lane) {
  if (lane.Report->Log != nullptr) {
    MoveLane2Logged(lane);
    return;
  }
  MoveLane2Pass<false>(lane);
}
