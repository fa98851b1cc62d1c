#include "sim/lanes.h"
#include "sim/lookup.h"
#include "sim/pass.h"
#include "sim/state.h"
#include "sim/transitions.h"

namespace {
// The rule's constant moves, pixels per tick (sim/lanes.h): a cruising vehicle's, a queued
// vehicle's before the track, and a splitting vehicle's once its re-opening is over.
constexpr TConstantMoves Moves2{5.25L, 1.0L, 1.0L};

// Round(8 x t) + Round(8 x SplitAllowance[t]): the whole metres a lane-2 train of
// TrainSize t keeps clear of the end of the track beyond its fixed margin.
int64_t TrainAllowance2(int32_t t) {
  return std::llrint(8.0L * static_cast<long double>(t)) + std::llrint(8.0L * SplitAllowanceOf(t));
}

TTrainPoints Lane2Points;
TSeatRows ReopenRows;
}  // namespace

TDeferral Lane2Deferral;
const TConstantMoves Lane2Moves = Moves2;

int64_t SplitPoint2(int32_t t) { return static_cast<int64_t>(TrackLength) - 16 - TrainAllowance2(t); }

int32_t BrakingPoint2(int32_t t) {
  const long double inner = static_cast<long double>(static_cast<int64_t>(TrackLength) - 8 - TrainAllowance2(t));
  return static_cast<int32_t>(std::llrint((inner - BrakeMargin) - 3.5L * static_cast<long double>(t)));
}

namespace {
// The rule: every vehicle slows to 3.5 m/s so the gaps shrink (sim/pass.h runs it).
class TLane2Rule {
 public:
  // The points depend only on a train's size and the run's constants; they are kept from pass
  // to pass. The lane's train length follows the train-length scroll bar (TrainLen2 for lane 2);
  // one pass sees one value throughout.
  [[gnu::always_inline]] TLane2Rule(const TLane& lane, TPassReport& report)
      : Lane_(lane), Report_(report), Points_(CurrentPoints(Lane2Points, SplitPoint2, BrakingPoint2)),
        TrainLen_(*lane.TrainLen), LastSeat_(TrainLen_ - 1), ReopenRows_(ReopenRows.For(Scenario.ReopenM)),
        Carried_(*lane.Speed) {}

  // Deferred queued vehicles each move one pixel a tick, whatever else changes.
  bool QueueHolds() const { return true; }
  long double FrontMetres() const { return ReopenRows_.Metres; }
  // A vehicle that does not move the vehicles ending with it on.
  bool Cruises(const TVehicle& v) const { return v.Cruising && v.Seat != LastSeat_; }
  // Splitting vehicles whose re-opening is over move one pixel a tick.
  void AfterFront() { CarriedOne_ = true; }

  template <class TAdvance>
  [[gnu::always_inline]] void Visit(TVehicle& v, int32_t i, TAdvance&& advance) {
    const int32_t sinceEntry = Tick - v.EntryTick;  // ticks since its entry tick
    // Most of the queue is still before the track and due at its entry later: it moves
    // one pixel, keeps its colour (slowCount is 1) and cannot start its train
    // (sinceEntry x 5.56 <= 0).
    if (v.Forming && v.Pos < 0.0L && sinceEntry <= 0) {
      advance(Moves2.Queued);
      CarriedOne_ = true;
      return;
    }

    // 1. Speed, from the state and the position. The profiles are read by ticks
    // (sim/lookup.h).
    long double speed = CarriedOne_ ? Moves2.Queued : Carried_;
    // Ticks into the slow-down, for a forming vehicle: counted from the entry once on the
    // track, at least 1; and the steps they span.
    int32_t slowCount = 1;
    long double slowSteps = 0.0L;
    if (v.Forming) {
      slowCount = v.Pos > 0.0L ? (sinceEntry < 1 ? 1 : sinceEntry) : 1;
      slowSteps = static_cast<long double>(slowCount) * StepsPerTick;
      if (v.Pos < 0.0L) {
        speed = Moves2.Queued;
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
      speed = Moves2.Cruising;
    } else if (v.Braking) {
      speed = ByTicks.Brake[ByTicksIndex(HeldCount(Tick - v.BrakeStart))];
    } else if (v.Splitting) {
      // Round((TrainSize - Seat) x ReopenM / 0.5): 9 x the difference by default.
      speed = GapSpeedPlusOne(ReopenRows_.Of(v.TrainSize - v.Seat), HeldCount(Tick - v.SplitStart));
    }

    Carried_ = speed;
    CarriedOne_ = false;

    // 2. A vehicle turns white once its own slow-down is over.
    if (v.Forming && slowSteps > static_cast<long double>(SlowEndStep)) v.Color = White;

    // 3. The vehicle with Seat trainLen - 1 moves the trainLen vehicles ending with it.
    TVehicle* const vehicles = Lane_.Vehicles;
    if (v.Seat == LastSeat_) {
      const long double elapsedSteps = static_cast<long double>(sinceEntry) * StepsPerTick;
      if (v.Forming && elapsedSteps > static_cast<long double>(SlowEndStep))
        StartAccelerating(vehicles, Report_, i, TrainLen_,
                          static_cast<int32_t>(std::llrint(elapsedSteps) + RiseFromSlowEndStep));
      if (v.Accelerating && elapsedSteps > static_cast<long double>(v.AccelEnd))
        StartCruising(vehicles, Report_, i, TrainLen_);
    }
    const int32_t t = Held(v.TrainSize, SplitSizes);
    if (v.Cruising && v.Seat == LastSeat_) {
      Lane_.BrakePoints[i] = Points_.Brake[t];
      if (v.Pos * MetresPerPixel > static_cast<long double>(Lane_.BrakePoints[i]))
        StartBraking(vehicles, Report_, i, TrainLen_);
    }
    if (v.Braking && v.Seat == v.TrainSize && v.Pos * MetresPerPixel > static_cast<long double>(Points_.Split[t]))
      StartSplitting(vehicles, Report_, i, TrainLen_);
    advance(speed);
  }

  long double Carried() const { return CarriedOne_ ? Moves2.Queued : Carried_; }

  // A forming vehicle before the track takes the short path above up to its entry tick; it
  // can stay deferred for those ticks while its steps keep it short of the entry.
  int32_t QueuedUntil(const TVehicle& v, long double& step) const {
    if (!v.Forming || !(v.Pos < 0.0L)) return Tick;
    step = Moves2.Queued;
    const int64_t belowEntry = static_cast<int64_t>(Tick) + StepsBelowEntry(v.Pos, step);
    return static_cast<int32_t>(belowEntry < v.EntryTick ? belowEntry : v.EntryTick);
  }

  // A splitting vehicle's step, once its row of the gap table has reached its zeros: the
  // splitting step; its visits change nothing else.
  bool SplitOver(const TVehicle& v) const {
    if (!v.Splitting) return false;
    const int64_t count = static_cast<int64_t>(Tick) + 1 - v.SplitStart;
    return count >= 1 && count <= INT32_MAX &&
           GapSpeedOneFrom(ReopenRows_.Of(v.TrainSize - v.Seat), static_cast<int32_t>(count));
  }

  void Finish() {}

 private:
  const TLane& Lane_;
  TPassReport& Report_;
  const TTrainPoints& Points_;
  const int32_t TrainLen_, LastSeat_;
  const TSeatRows& ReopenRows_;
  // The lane's speed carries over from vehicle to vehicle and from tick to tick. A queued
  // vehicle, the most common visit, only notes that it moved at the queued step; the value is
  // formed when it is needed (80-bit stores and loads are the dearest part of a visit).
  long double Carried_;
  bool CarriedOne_ = false;  // the carried speed is the queued step
};
}  // namespace

void MoveLane2(const TLane& lane) { MovePass<TLane2Rule>(lane); }
