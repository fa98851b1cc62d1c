#include "sim/lanes.h"
#include "sim/lookup.h"
#include "sim/pass.h"
#include "sim/state.h"
#include "sim/transitions.h"

TDeferral Lane1Deferral;

namespace {

// The rule's constant moves, pixels per tick (sim/lanes.h): a cruising vehicle's, a forming
// leader's, and a splitting vehicle's once its re-opening is over (the last of its train's from
// the start of the split).
constexpr TConstantMoves Moves1{5.25L, 1.0L, 1.0L};

// The rules a deferred queued vehicle's visits depend on, as the last pass saw them: the braking
// points it leaves in the lane's braking points and the speeds of the queue.
int32_t QueueBrakePoints[SplitSizes + 1];
long double QueueSpeeds[11];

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

const TConstantMoves Lane1Moves = Moves1;

int64_t SplitPoint1(int32_t n) {
  return static_cast<int64_t>(TrackLength) - 8 * static_cast<int64_t>(n) - std::llrint(8.0L * SplitAllowanceOf(n));
}

int32_t BrakingPoint1(int32_t n) {
  const long double s = static_cast<long double>(SplitPoint1(n));
  return static_cast<int32_t>(std::llrint((s - BrakeMargin) - 3.5L * static_cast<long double>(n)));
}

namespace {
// The rule: followers close up behind a leader that keeps 8 m/s (sim/pass.h runs it).
class TLane1Rule {
 public:
  [[gnu::always_inline]] TLane1Rule(const TLane& lane, TPassReport& report)
      // The points depend only on a train's size and the run's constants; they are kept from
      // pass to pass.
      : Lane_(lane), Report_(report), Points_(CurrentPoints(Lane1Points, SplitPoint1, BrakingPoint1)),
        BrakePoint_(Points_.Brake), CloseRows_(CloseRows.For(Scenario.CloseM)), Carried_(*lane.Speed) {
    FormQueuedEntries(CloseRows_);
    // A follower up to and including its entry tick runs its close-up at step 6: the
    // speed of that step for each close-up row a train of up to 10 can use.
    // Entry 10 is the leader's.
    for (int32_t j = 0; j < 10; ++j) QueuedSpeed_[j] = GapSpeedPlusOne(CloseRows_.Row[j], 1);
    QueuedSpeed_[10] = Moves1.Queued;
  }

  // Deferred queued vehicles (sim/deferral.h) are queued, each moving at its entry of the
  // queued speeds, white if a leader, its braking point set. They stay so while the braking
  // points and the queued speeds stay what they were when they were deferred.
  bool QueueHolds() const {
    bool unchanged = true;
    for (int32_t n = 0; n <= SplitSizes; ++n) unchanged = unchanged && BrakePoint_[n] == QueueBrakePoints[n];
    for (int32_t j = 0; j <= 10; ++j) unchanged = unchanged && QueuedSpeed_[j] == QueueSpeeds[j];
    return unchanged;
  }
  long double FrontMetres() const { return CloseRows_.Metres; }
  // A member that does not move its train on.
  bool Cruises(const TVehicle& v) const { return v.Cruising && v.Seat != v.TrainSize; }
  // Splitting vehicles whose close-up is over move one pixel a tick.
  void AfterFront() {
    Carried_ = Moves1.Splitting;
    CarriedQueued_ = -1;
  }

  template <class TAdvance>
  [[gnu::always_inline]] void Visit(TVehicle& v, int32_t i, TAdvance&& advance) {
    const int32_t sinceEntry = Tick - v.EntryTick;  // ticks since its entry tick

    // Most of the queue has not reached its entry tick yet. For such a vehicle only the
    // speed and a leader's colour are at stake: sinceEntry x 5.56 is at most 0, so neither its
    // white test nor its train's start test can hold, and no other rule applies to a
    // forming vehicle. The same steps as below, in short.
    if (v.Forming && sinceEntry < 1) {
      if (v.Seat == 1) v.Color = White;
      if (v.Seat == v.TrainSize) Lane_.BrakePoints[i] = BrakePoint_[Held(v.TrainSize, SplitSizes)];
      const int32_t j = QueuedSpeedEntry(v);
      if (j >= 0) {
        advance(QueuedSpeed_[j]);
        CarriedQueued_ = j;
        return;
      }
      const long double queued = GapSpeedPlusOne(v.CloseGap, 1);
      advance(queued);
      Carried_ = queued;
      CarriedQueued_ = -1;
      return;
    }

    // 1. Speed, from the state alone. The profiles are read by ticks (sim/lookup.h).
    long double speed = CarriedQueued_ >= 0 ? QueuedSpeed_[CarriedQueued_] : Carried_;
    if (v.Forming) {
      if (v.Seat == 1) {
        speed = Moves1.Queued;
      } else {
        speed = GapSpeedPlusOne(v.CloseGap, sinceEntry < 1 ? 1 : sinceEntry);
      }
    } else if (v.Accelerating) {
      speed = ByTicks.Rise[ByTicksIndex(AccelCount(Tick - v.AccelStart))];
    } else if (v.Cruising) {
      speed = Moves1.Cruising;
    } else if (v.Braking) {
      speed = ByTicks.Brake[ByTicksIndex(HeldCount(Tick - v.BrakeStart))];
    } else if (v.Splitting) {
      if (v.Seat == v.TrainSize) {
        speed = Moves1.Splitting;
      } else {
        // Round((TrainSize - Seat) x CloseM / 0.5): 9 x the difference by default.
        speed = GapSpeedPlusOne(CloseRows_.Of(v.TrainSize - v.Seat), HeldCount(Tick - v.SplitStart));
      }
    }
    Carried_ = speed;
    CarriedQueued_ = -1;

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
      TVehicle* const vehicles = Lane_.Vehicles;
      const int32_t n = Held(v.TrainSize, SplitSizes);
      Lane_.BrakePoints[i] = BrakePoint_[n];
      if (closedUp)
        StartAccelerating(vehicles, Report_, i, n, static_cast<int32_t>(std::llrint(elapsedSteps) + RiseEndStep));
      if (v.Accelerating && elapsedSteps > static_cast<long double>(v.AccelEnd)) StartCruising(vehicles, Report_, i, n);
      if (v.Cruising && v.Pos * MetresPerPixel > static_cast<long double>(Lane_.BrakePoints[i])) {
        StartBraking(vehicles, Report_, i, n);
        // The display writes the train's number where its braking point falls.
        Report_.AddBrakeStart(v.TrainNo, Lane_.BrakePoints[i]);
      }
      if (v.Braking && v.Pos * MetresPerPixel > static_cast<long double>(Points_.Split[n]))
        StartSplitting(vehicles, Report_, i, n);
    }
    advance(speed);
  }

  long double Carried() const { return CarriedQueued_ >= 0 ? QueuedSpeed_[CarriedQueued_] : Carried_; }

  // A forming vehicle takes the short path above up to its entry tick; it can stay deferred for
  // those ticks while its steps keep it short of the entry. A follower on a row of the gap
  // table that no train of up to 10 uses is always visited.
  int32_t QueuedUntil(const TVehicle& v, long double& step) const {
    const int32_t j = QueuedSpeedEntry(v);
    if (!v.Forming || j < 0) return Tick;
    step = QueuedSpeed_[j];
    const int64_t belowEntry = static_cast<int64_t>(Tick) + StepsBelowEntry(v.Pos, step);
    return static_cast<int32_t>(belowEntry < v.EntryTick ? belowEntry : v.EntryTick);
  }

  // A splitting vehicle's step: the last of its train's, and the others' once their row of the
  // gap table has reached its zeros; its visits change nothing else (its braking point stays
  // what the rules, unchanged while it is left out, give).
  bool SplitOver(const TVehicle& v) const {
    if (!v.Splitting) return false;
    if (v.Seat == v.TrainSize) return true;
    const int64_t count = static_cast<int64_t>(Tick) + 1 - v.SplitStart;
    return count >= 1 && count <= INT32_MAX &&
           GapSpeedOneFrom(CloseRows_.Of(v.TrainSize - v.Seat), static_cast<int32_t>(count));
  }

  void Finish() {
    for (int32_t n = 0; n <= SplitSizes; ++n) QueueBrakePoints[n] = BrakePoint_[n];
    for (int32_t j = 0; j <= 10; ++j) QueueSpeeds[j] = QueuedSpeed_[j];
  }

 private:
  const TLane& Lane_;
  TPassReport& Report_;
  const TTrainPoints& Points_;
  const int32_t* const BrakePoint_;
  const TSeatRows& CloseRows_;
  // A follower up to its entry tick moves at one of these (above); entry 10 is a leader's.
  long double QueuedSpeed_[11];
  // The lane's speed carries over from vehicle to vehicle and from tick to tick. A queued
  // vehicle, the most common visit, only notes which of the queued speeds it used; the
  // value is formed when it is needed (80-bit stores and loads are the dearest part of a
  // visit on the x87).
  long double Carried_;
  int32_t CarriedQueued_ = -1;  // >= 0: the carried speed is QueuedSpeed_[CarriedQueued_]
};
}  // namespace

void MoveLane1(const TLane& lane) { MovePass<TLane1Rule>(lane); }
