// The two train-forming rules, tick by tick: timings, points, invariants over whole
// runs, live changes of lane 2's train length, and the cases the rules leave open.
#include <QTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kinematics/profiles.h"
#include "base/random.h"
#include "sim/driver.h"
#include "sim/lanes.h"
#include "sim/lookup.h"
#include "sim/snapshot.h"
#include "sim/state.h"
#include "vehicle_state.h"

namespace {

// Ticks at which vehicle i of a lane first enters each state (0 = never), recorded over a run.
struct TTimeline {
  int enter[2][1001][5];
};

void RunAndRecord(int n, int ticks, TTimeline& tl) {
  std::memset(&tl, 0, sizeof tl);
  SetUpLanes(n);
  for (int t = 1; t <= ticks; ++t) {
    SimulateTick(t);
    for (int lane = 0; lane < 2; ++lane) {
      const TVehicle* l = lane == 0 ? Lane1 : Lane2;
      for (int i = 1; i <= 1000; ++i) {
        const int s = StateIndex(l[i]);
        if (s > 0 && tl.enter[lane][i][s] == 0) tl.enter[lane][i][s] = t;
      }
    }
  }
}


// Every value a pass reads or writes besides the tables, so that two runs can take turns
// in the one set of module-level lanes.
struct TPassState {
  TVehicle lanes[2][1001];
  int32_t brakePoints[2][1001];
  long double speeds[2];
  TDeferral parkings[2];
  int32_t trainLen2;

  void Save() {
    std::memcpy(lanes[0], Lane1, sizeof Lane1);
    std::memcpy(lanes[1], Lane2, sizeof Lane2);
    std::memcpy(brakePoints[0], BrakePoint1, sizeof BrakePoint1);
    std::memcpy(brakePoints[1], BrakePoint2, sizeof BrakePoint2);
    speeds[0] = Speed1;
    speeds[1] = Speed2;
    parkings[0] = Lane1Deferral;
    parkings[1] = Lane2Deferral;
    trainLen2 = TrainLen2;
  }
  void Load() const {
    std::memcpy(Lane1, lanes[0], sizeof Lane1);
    std::memcpy(Lane2, lanes[1], sizeof Lane2);
    std::memcpy(BrakePoint1, brakePoints[0], sizeof BrakePoint1);
    std::memcpy(BrakePoint2, brakePoints[1], sizeof BrakePoint2);
    Speed1 = speeds[0];
    Speed2 = speeds[1];
    Lane1Deferral = parkings[0];
    Lane2Deferral = parkings[1];
    TrainLen2 = trainLen2;
  }
};

// Extended values compared on their 10 significant bytes.
bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// Two records alike in every field; their positions too when withPos.
bool SameRecord(const TVehicle& a, const TVehicle& b, bool withPos) {
  return a.Seat == b.Seat && a.TrainSize == b.TrainSize && a.TrainNo == b.TrainNo && a.CloseGap == b.CloseGap &&
         a.Color == b.Color && a.HomeColor == b.HomeColor && a.EntryTick == b.EntryTick &&
         a.AccelStart == b.AccelStart && a.AccelEnd == b.AccelEnd && a.BrakeStart == b.BrakeStart &&
         a.SplitStart == b.SplitStart && a.Forming == b.Forming && a.Accelerating == b.Accelerating &&
         a.Cruising == b.Cruising && a.Braking == b.Braking && a.Splitting == b.Splitting &&
         (!withPos || SameBits(a.Pos, b.Pos));
}

struct TReportCopy {
  std::vector<TStateChange> changes;
  std::vector<TBrakeStart> brakeStarts;
};

TReportCopy CopyOf(const TPassReport& r) {
  return {std::vector<TStateChange>(r.Changes, r.Changes + r.ChangeCount),
          std::vector<TBrakeStart>(r.BrakeStarts, r.BrakeStarts + r.BrakeStartCount)};
}

bool SameReport(const TReportCopy& a, const TPassReport& b) {
  if (static_cast<int>(a.changes.size()) != b.ChangeCount || static_cast<int>(a.brakeStarts.size()) != b.BrakeStartCount)
    return false;
  for (int c = 0; c < b.ChangeCount; ++c) {
    const TStateChange& x = a.changes[c];
    const TStateChange& y = b.Changes[c];
    if (x.First != y.First || x.Last != y.Last || x.From != y.From || x.To != y.To) return false;
  }
  for (int c = 0; c < b.BrakeStartCount; ++c)
    if (a.brakeStarts[c].TrainNo != b.BrakeStarts[c].TrainNo || a.brakeStarts[c].Point != b.BrakeStarts[c].Point)
      return false;
  return true;
}

}  // namespace

class TestLanes : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    BuildProfiles();
    RandSeed(5);
  }

  void firstTrainTimings_data();
  void firstTrainTimings();
  void laneOneColoursWhileForming();
  void speedsBeforeAndAtTheEntry();
  void brakingTrainIsReported();
  void trainPoints_data();
  void trainPoints();
  void wholeRunKeepsTheRules_data();
  void wholeRunKeepsTheRules();
  void raisingTrainLen2StopsNewStartsButBrakingTrainsSplit();
  void loweringTrainLen2StartsFrontGroupsThatNeverSplit();
  void laneTwoVehicleNeverStartedStandsStill();
  void laneOneFollowerStepBeyondTableReadsItsEnd();
  void elapsedCountsFromAnInnerRunStayInTheTables();
  void gapEndStepsFollowTheConstantsInForce();
  void settledPositionMatchesStepByStep_data();
  void settledPositionMatchesStepByStep();
  void settledPositionsOfRandomQueues();
  void wholeStepsMatchStepByStep_data();
  void wholeStepsMatchStepByStep();
  void parkedQueueMatchesVisitingEveryVehicle_data();
  void parkedQueueMatchesVisitingEveryVehicle();
  void deferralMatchesPlainPasses_data();
  void deferralMatchesPlainPasses();
};

void TestLanes::firstTrainTimings_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("accel1");
  QTest::addColumn<int>("accelEnd1");
  QTest::addColumn<int>("cruise1");
  QTest::newRow("length 1") << 1 << 19 << 2879 << 536;
  QTest::newRow("length 3") << 3 << 151 << 3412 << 668;
  QTest::newRow("length 10") << 10 << 361 << 3879 << 878;
}

void TestLanes::firstTrainTimings() {
  QFETCH(int, n);
  QFETCH(int, accel1);
  QFETCH(int, accelEnd1);
  QFETCH(int, cruise1);
  auto tl = std::make_unique<TTimeline>();
  RunAndRecord(n, 1000, *tl);
  for (int i = 1; i <= n; ++i) {
    QCOMPARE(tl->enter[0][i][1], accel1);
    QCOMPARE(tl->enter[0][i][2], cruise1);
    QCOMPARE(tl->enter[1][i][1], 18 * n + 59);
    QCOMPARE(tl->enter[1][i][2], 18 * n + 617);
  }
  // The next train starts 18 x n ticks later in both lanes.
  QCOMPARE(tl->enter[0][n + 1][1], accel1 + 18 * n);
  QCOMPARE(tl->enter[1][n + 1][1], 18 * n + 59 + 18 * n);
  // AccelEnd counts from the last vehicle's entry.
  SetUpLanes(n);
  for (int t = 1; t <= accel1; ++t) SimulateTick(t);
  QCOMPARE(Lane1[1].AccelStart, accel1);
  QCOMPARE(Lane1[1].AccelEnd, accelEnd1);
  for (int t = accel1 + 1; t <= 18 * n + 59; ++t) SimulateTick(t);
  QCOMPARE(Lane2[1].AccelEnd, 3426);
}

void TestLanes::laneOneColoursWhileForming() {
  SetUpLanes(3);
  SimulateTick(1);
  // Leaders are white from the first tick, queued or not; followers keep their colour.
  QCOMPARE(Lane1[1].Color, White);
  QCOMPARE(Lane1[4].Color, White);
  const TColor second = Lane1[2].Color;
  const TColor third = Lane1[3].Color;
  for (int t = 2; t <= 110; ++t) SimulateTick(t);
  QCOMPARE(Lane1[2].Color, second);
  SimulateTick(111);
  QCOMPARE(Lane1[2].Color, White);
  for (int t = 112; t <= 150; ++t) SimulateTick(t);
  QCOMPARE(Lane1[3].Color, third);  // the last vehicle goes straight to red
  SimulateTick(151);
  QCOMPARE(Lane1[3].Color, Red);
  // Lane 2: a forming vehicle turns white at k = 59, the last one goes straight to red.
  SetUpLanes(3);
  const TColor first = Lane2[1].Color;
  for (int t = 1; t <= 76; ++t) SimulateTick(t);
  QCOMPARE(Lane2[1].Color, first);
  SimulateTick(77);
  QCOMPARE(Lane2[1].Color, White);
}

void TestLanes::speedsBeforeAndAtTheEntry() {
  SetUpLanes(3);
  SimulateTick(1);
  // A queued lane-1 follower already runs its close-up at step 6.
  QVERIFY(std::fabs((Lane1[2].Pos + 36.0L) - 1.000525L) < 1e-15L);
  QCOMPARE(Lane1[1].Pos, -17.0L);
  QCOMPARE(Lane2[2].Pos, -35.0L);
  for (int t = 2; t <= 18; ++t) SimulateTick(t);
  // Lane 2 moves exactly one pixel a tick before the entry and stands at exactly 0
  // when it is visited at EntryTick + 1; there it takes the slow-down row with k = 1.
  QCOMPARE(Lane2[1].Pos, 0.0L);
  SimulateTick(19);
  QCOMPARE(Lane2[1].Pos, SlowProfile[6] / 8.0L);
  QVERIFY(Lane2[1].Pos < 1.0L);
  SimulateTick(20);
  QCOMPARE(Lane2[1].Pos, SlowProfile[6] / 8.0L + SlowProfile[11] / 8.0L);
}

void TestLanes::brakingTrainIsReported() {
  // Trains of 3 brake at 4480 m; the first of them is train number 1.
  SetUpLanes(3);
  for (int t = 1; t <= 2231; ++t) {
    SimulateTick(t);
    QCOMPARE(Lane1Report.BrakeStartCount, 0);
  }
  QVERIFY(Lane1[3].Cruising);
  SimulateTick(2232);
  QVERIFY(Lane1[3].Braking);
  QCOMPARE(Lane1Report.BrakeStartCount, 1);
  QCOMPARE(Lane1Report.BrakeStarts[0].TrainNo, 1);
  QCOMPARE(Lane1Report.BrakeStarts[0].Point, 4480);
  // The same pass reports the train's change of state, moved by its last vehicle.
  bool reported = false;
  for (int c = 0; c < Lane1Report.ChangeCount; ++c) {
    const TStateChange& change = Lane1Report.Changes[c];
    reported = reported || (change.First == 1 && change.Last == 3 && change.From == TState::Cruising &&
                            change.To == TState::Braking);
  }
  QVERIFY(reported);
  // The next pass starts an empty report.
  SimulateTick(2233);
  QCOMPARE(Lane1Report.BrakeStartCount, 0);
}

void TestLanes::trainPoints_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("s1");
  QTest::addColumn<int>("b1");
  QTest::addColumn<int>("s2");
  QTest::addColumn<int>("b2");
  const int rows[10][5] = {{1, 4976, 4523, 4984, 4542}, {2, 4955, 4498, 4960, 4515}, {3, 4940, 4480, 4939, 4490},
                           {4, 4926, 4462, 4924, 4472}, {5, 4914, 4447, 4910, 4454}, {6, 4902, 4431, 4898, 4439},
                           {7, 4890, 4416, 4886, 4423}, {8, 4879, 4401, 4874, 4408}, {9, 4868, 4387, 4863, 4393},
                           {10, 4857, 4372, 4852, 4379}};
  for (const auto& r : rows)
    QTest::addRow("n=%d", r[0]) << r[0] << r[1] << r[2] << r[3] << r[4];
}

void TestLanes::trainPoints() {
  QFETCH(int, n);
  QFETCH(int, s1);
  QFETCH(int, b1);
  QFETCH(int, s2);
  QFETCH(int, b2);
  SetRunConstants();
  QCOMPARE(SplitPoint1(n), static_cast<int64_t>(s1));
  QCOMPARE(BrakingPoint1(n), b1);
  QCOMPARE(SplitPoint2(n - 1), static_cast<int64_t>(s2));
  QCOMPARE(BrakingPoint2(n - 1), b2);
}

void TestLanes::wholeRunKeepsTheRules_data() {
  QTest::addColumn<int>("n");
  for (int n = 1; n <= 10; ++n) QTest::addRow("length %d", n) << n;
}

// Over a whole run: one flag per vehicle, members in one state, states only forward,
// lane-1 trains cruise 517 ticks after they start, lane-2 trains start and cruise at
// 18L + 59 and 18L + 617, and every braking and split starts at the first visit past
// its point.
void TestLanes::wholeRunKeepsTheRules() {
  QFETCH(int, n);
  SetUpLanes(n);
  const TVehicle zero1 = Lane1[0], zero2 = Lane2[0];
  auto before = std::make_unique<TVehicle[]>(2 * 1001);
  auto earlier = std::make_unique<TVehicle[]>(2 * 1001);
  const long double b1 = BrakingPoint1(n), s1 = SplitPoint1(n);
  const long double b2 = BrakingPoint2(n - 1), s2 = SplitPoint2(n - 1);
  int braked = 0, split = 0;
  for (int t = 1; t <= 5000; ++t) {
    std::memcpy(earlier.get(), before.get(), sizeof(TVehicle) * 2 * 1001);
    std::memcpy(before.get(), Lane1, sizeof Lane1);
    std::memcpy(before.get() + 1001, Lane2, sizeof Lane2);
    SimulateTick(t);
    for (int lane = 0; lane < 2; ++lane) {
      const TVehicle* l = lane == 0 ? Lane1 : Lane2;
      const TVehicle* was = before.get() + 1001 * lane;
      const TVehicle* wasEarlier = earlier.get() + 1001 * lane;
      for (int i = 1; i <= 1000; ++i) {
        QCOMPARE(FlagCount(l[i]), 1);
        QVERIFY(StateIndex(l[i]) >= StateIndex(was[i]));
        QVERIFY(std::isfinite(static_cast<double>(l[i].Pos)));
        // Members of one closed train share their state; the front vehicle's state is theirs.
        const int first = i - (lane == 0 ? l[i].Seat - 1 : l[i].Seat);
        if (i <= 990) QCOMPARE(StateIndex(l[i]), StateIndex(l[first]));
        const bool last = l[i].Seat == l[i].TrainSize;
        if (!last || i > 990) continue;
        const long double pos = was[i].Pos * 0.444L;
        const long double posEarlier = wasEarlier[i].Pos * 0.444L;
        const int s = StateIndex(l[i]), w = StateIndex(was[i]);
        if (lane == 0 && w == 1 && s >= 2) QCOMPARE(t - l[i].AccelStart, 517);
        if (lane == 1 && w == 0 && s >= 1) QCOMPARE(t, 18 * i + 59);
        if (lane == 1 && w == 1 && s >= 2) QCOMPARE(t, 18 * i + 617);
        if (w == 2 && s >= 3) {
          ++braked;
          QVERIFY(pos > (lane == 0 ? b1 : b2));
          QVERIFY(posEarlier <= (lane == 0 ? b1 : b2));
        }
        if (w == 3 && s == 4) {
          ++split;
          QVERIFY(pos > (lane == 0 ? s1 : s2));
          QVERIFY(posEarlier <= (lane == 0 ? s1 : s2));
        }
      }
    }
    QVERIFY(std::memcmp(&Lane1[0], &zero1, sizeof zero1) == 0);
    QVERIFY(std::memcmp(&Lane2[0], &zero2, sizeof zero2) == 0);
  }
  QVERIFY(braked > 0);
  QVERIFY(split > 0);
}

void TestLanes::raisingTrainLen2StopsNewStartsButBrakingTrainsSplit() {
  SetUpLanes(3);
  const TVehicle zero = Lane2[0];
  for (int t = 1; t <= 2248; ++t) SimulateTick(t);
  QVERIFY(Lane2[3].Braking);   // the first train has just started braking
  QVERIFY(Lane2[6].Cruising);  // the second still cruises
  const int formingFrom = 4;
  int firstForming = 0;
  for (int i = formingFrom; i <= 1000 && !firstForming; ++i)
    if (Lane2[i].Forming) firstForming = i;
  TrainLen2 = 10;
  for (int t = 2249; t <= 5000; ++t) SimulateTick(t);
  // The braking train still splits, by its own TrainSize, over a member range that
  // is cut at vehicle 1; element 0 stays as the set-up left it.
  for (int i = 1; i <= 3; ++i) QVERIFY(Lane2[i].Splitting);
  QVERIFY(std::memcmp(&Lane2[0], &zero, sizeof zero) == 0);
  // No train starts accelerating, cruising or braking any more.
  QVERIFY(Lane2[6].Cruising);
  for (int i = firstForming; i <= 1000; ++i) QVERIFY(Lane2[i].Forming);
}

void TestLanes::loweringTrainLen2StartsFrontGroupsThatNeverSplit() {
  SetUpLanes(3);
  SimulateTick(1);
  TrainLen2 = 2;
  for (int t = 2; t <= 5000; ++t) SimulateTick(t);
  // The vehicle with Seat 1 now decides, for itself and the one ahead of it.
  QVERIFY(Lane2[1].Braking && Lane2[2].Braking);
  QCOMPARE(Lane2[1].AccelStart, 18 * 2 + 59);
  QVERIFY(Lane2[3].Forming);
  // Left behind, it slowed to a standstill at k = 540 and stays there.
  QCOMPARE(Lane2[3].Color, White);
}

void TestLanes::laneTwoVehicleNeverStartedStandsStill() {
  SetUpLanes(3);
  TrainLen2 = 10;  // no vehicle has Seat 9: no train ever starts
  long double standing = 0.0L;
  for (int t = 1; t <= 5000; ++t) {
    SimulateTick(t);
    if (t == 18 + 541) standing = Lane2[1].Pos;
    // From k = 540 on (step 3002) the slow-down reads 0; from k = 900 on the vehicle
    // is past the table and still stands.
    if (t > 18 + 541) QCOMPARE(Lane2[1].Pos, standing);
  }
  QVERIFY(Lane2[1].Forming);
  QVERIFY(standing > 0.0L && std::isfinite(static_cast<double>(standing)));
  // Its speed is its own, not the speed of the vehicle visited before it.
  QCOMPARE(Speed2, 1.0L);
}

void TestLanes::laneOneFollowerStepBeyondTableReadsItsEnd() {
  SetUpLanes(3);
  // Vehicle 2 is a forming follower with K = 914, step 5082: the lookup holds at the
  // table's last step, where the added speed is 0.
  SimulateTick(950);
  QCOMPARE(Lane1[2].Pos, -36.0L + 1.0L);
}

void TestLanes::elapsedCountsFromAnInnerRunStayInTheTables() {
  // An inner run can leave start ticks later than the tick at which the outer run
  // resumes; the negative counts read step 0 (speed 0), never before a table.
  SetUpLanes(3);
  for (TVehicle* lane : {Lane1, Lane2}) {
    lane[1].Forming = false;
    lane[1].Accelerating = true;
    lane[1].AccelStart = 400;
    lane[4].Forming = false;
    lane[4].Braking = true;
    lane[4].BrakeStart = 400;
    lane[7].Forming = false;
    lane[7].Splitting = true;
    lane[7].SplitStart = 400;
  }
  const long double p1 = Lane1[1].Pos, p4 = Lane1[4].Pos, q1 = Lane2[1].Pos;
  SimulateTick(100);
  QCOMPARE(Lane1[1].Pos, p1);
  QCOMPARE(Lane1[4].Pos, p4);
  QCOMPARE(Lane2[1].Pos, q1);
  QVERIFY(std::isfinite(static_cast<double>(Lane1[7].Pos)));
}

// The end step of a gap row, read by the passes from the rows the copies by ticks were formed
// from, is that of the row built for the constants in force, also when those changed since.
void TestLanes::gapEndStepsFollowTheConstantsInForce() {
  SetUpLanes(3);
  UpdateByTicks();
  const int32_t normal = GapStepsOf(81);
  QCOMPARE(normal, GapSteps[81]);
  MaxAccel = 3;
  const int32_t other = GapStepsOf(81);
  SetManoeuvreConstants();
  QVERIFY(other != normal);
  EnsureProfiles();
  UpdateByTicks();
  QCOMPARE(GapStepsOf(81), normal);
}

namespace {
long double StepByStep(long double pos, long double step, int count) {
  for (int n = 0; n < count; ++n) pos = pos + step;
  return pos;
}
}  // namespace

void TestLanes::settledPositionMatchesStepByStep_data() {
  QTest::addColumn<double>("posHigh");  // pos = posHigh + posLow, both exact in a double
  QTest::addColumn<double>("posLow");
  QTest::addColumn<double>("stepHigh");
  QTest::addColumn<double>("stepLow");
  QTest::addColumn<int>("count");
  const double tiny = std::ldexp(1.0, -60);
  // A queue at the back of a run: a follower's step from the far end up to the entry.
  QTest::addRow("follower, 17999 steps") << -18000.0 << 0.0 << 1.0 << 0.000525 << 17980;
  QTest::addRow("follower, 200 steps") << -3600.0 << 0.0 << 1.0 << 0.000525 << 200;
  QTest::addRow("leader, whole") << -18000.0 << 0.0 << 1.0 << 0.0 << 17998;
  QTest::addRow("whole steps, position not whole") << -9000.0 << 0.375 << 1.0 << 0.0 << 8000;
  // The bits of the step below the rounding unit of the sums exactly half of it: ties, to
  // the even neighbour, which is now the one above and now the one below.
  QTest::addRow("ties in [128, 256)") << -255.75 << 0.0 << 1.0 << 3.0 * std::ldexp(1.0, -57) << 200;
  QTest::addRow("ties in [1024, 2048)") << -2047.0 << 0.0 << 1.0 << 3.0 * std::ldexp(1.0, -54) << 1000;
  QTest::addRow("ties, then exact sums") << -20000.0 << 0.0 << 1.0 << 3.0 * std::ldexp(1.0, -51) << 19000;
  QTest::addRow("step below 1") << -5000.0 << 0.0 << 0.0625 << tiny << 70000;
  QTest::addRow("many small steps") << -400.0 << 0.0 << 0.0625 << tiny * 3.0 << 6000;
  QTest::addRow("step of 5.25") << -90000.0 << 0.1 << 5.25 << tiny << 17000;
  QTest::addRow("down to the last pixel") << -1001.0 << 0.0 << 1.0 << 0.000525 << 999;
  QTest::addRow("past zero") << -300.0 << 0.0 << 1.0 << 0.000525 << 320;
  QTest::addRow("none") << -300.0 << 0.0 << 1.0 << 0.000525 << 0;
  // Positions on the track and past its end, growing through binades: a cruiser's step (which
  // rounds once the sums reach 2^62 / 5.25's last bit), whole steps, and steps whose lost bits
  // tie at every binade, to the even neighbour; a mirror with negative steps.
  QTest::addRow("cruising, through binades") << 100.0 << 0.3 << 5.25 << 0.0 << 3000000;
  QTest::addRow("cruising, low bits") << 11000.0 << tiny * 4096.0 << 5.25 << 0.0 << 200000;
  QTest::addRow("positive, ties at every binade") << 1.0 << 0.0 << 1.0 << std::ldexp(1.0, -63) << 100000;
  QTest::addRow("positive, three last bits") << 3.0 << 0.0 << 1.0 << 3.0 * std::ldexp(1.0, -62) << 70000;
  QTest::addRow("positive, step above the position") << 0.001 << 0.0 << 5.25 << tiny << 5000;
  QTest::addRow("negative steps") << 500.0 << 0.1 << -1.0 << -tiny << 300;
}

// The settled position is the position the passes' additions, one at a time, give.
void TestLanes::settledPositionMatchesStepByStep() {
  QFETCH(double, posHigh);
  QFETCH(double, posLow);
  QFETCH(double, stepHigh);
  QFETCH(double, stepLow);
  QFETCH(int, count);
  const long double pos = static_cast<long double>(posHigh) + static_cast<long double>(posLow);
  const long double step = static_cast<long double>(stepHigh) + static_cast<long double>(stepLow);
  const long double expected = StepByStep(pos, step, count);
  const long double settled = AfterSteps(pos, step, count);
  QVERIFY2(SameBits(settled, expected),
           qPrintable(QString::asprintf("%.21Lg steps of %.21Lg: %.21Lg, not %.21Lg", pos, step, settled, expected)));
}

// The same for queues of every kind: positions and steps with every low bit drawn at random,
// as far as a queue can go.
void TestLanes::settledPositionsOfRandomQueues() {
  std::mt19937_64 random(3);
  std::uniform_int_distribution<int> exponent(-66, -40);
  for (int c = 0; c < 3000; ++c) {
    const long double pos = -static_cast<long double>(std::uniform_int_distribution<int>(2, 20000)(random)) -
                            std::ldexp(static_cast<long double>(random() >> 11), exponent(random) + 10);
    const long double step = std::ldexp(1.0L, std::uniform_int_distribution<int>(-3, 2)(random)) +
                             std::ldexp(static_cast<long double>(random() >> 11), exponent(random));
    const int most = static_cast<int>((-pos - 1.0L) / step);
    const int count = std::uniform_int_distribution<int>(0, most > 0 ? most : 0)(random);
    const long double expected = StepByStep(pos, step, count);
    if (!SameBits(AfterSteps(pos, step, count), expected))
      QFAIL(qPrintable(QString::asprintf("%.21Lg, %d steps of %.21Lg", pos, count, step)));
  }
  // And of vehicles on the track and past its end, through binades.
  for (int c = 0; c < 1000; ++c) {
    const long double pos = static_cast<long double>(std::uniform_int_distribution<int>(1, 40000)(random)) +
                            std::ldexp(static_cast<long double>(random() >> 11), exponent(random) + 10);
    const long double step = static_cast<long double>(std::uniform_int_distribution<int>(1, 24)(random)) * 0.25L +
                             (c % 2 == 0 ? 0.0L : std::ldexp(static_cast<long double>(random() >> 11), exponent(random)));
    const int count = std::uniform_int_distribution<int>(0, 60000)(random);
    const long double expected = StepByStep(pos, step, count);
    if (!SameBits(AfterSteps(pos, step, count), expected))
      QFAIL(qPrintable(QString::asprintf("%.21Lg, %d steps of %.21Lg", pos, count, step)));
  }
}

void TestLanes::wholeStepsMatchStepByStep_data() {
  QTest::addColumn<double>("posHigh");  // pos = posHigh + posLow, both exact in a double
  QTest::addColumn<double>("posLow");
  QTest::addColumn<int>("count");
  const double tiny = std::ldexp(1.0, -60);
  // The front of a lane past the end of the track, a pixel a tick to the end of a run.
  QTest::addRow("whole, within a binade") << 12000.0 << 0.0 << 3000;
  QTest::addRow("a fraction, into the next binade") << 11262.0 << 0.337 << 5000;
  // Low bits that the sum at the next power of two cannot keep: it rounds there, to even.
  QTest::addRow("low bits lost at 2^14") << 16380.0 << 3.0 * tiny * 1024.0 << 10;
  QTest::addRow("low bits, through binades") << 1.0 << tiny * 5.0 << 70000;
  // A tie at 2 rounds to even, and the one that leaves at 8 again: twice rounded, which one
  // sum from 1 would round once, the other way.
  QTest::addRow("ties at 2 and at 8") << 1.0 << 5.0 * std::ldexp(1.0, -63) << 10;
  QTest::addRow("exactly at a power of two") << 8192.0 << tiny * 16384.0 << 8192;
  QTest::addRow("one step") << 11300.0 << 0.25 << 1;
  QTest::addRow("none") << 11300.0 << 0.25 << 0;
}

// The settled position of a vehicle left behind is the one its visits' additions of 1.0 give.
void TestLanes::wholeStepsMatchStepByStep() {
  QFETCH(double, posHigh);
  QFETCH(double, posLow);
  QFETCH(int, count);
  const long double pos = static_cast<long double>(posHigh) + static_cast<long double>(posLow);
  const long double expected = StepByStep(pos, 1.0L, count);
  const long double settled = AfterSteps(pos, 1.0L, count);
  QVERIFY2(SameBits(settled, expected),
           qPrintable(QString::asprintf("%.21Lg, %d steps: %.21Lg, not %.21Lg", pos, count, settled, expected)));
}

void TestLanes::parkedQueueMatchesVisitingEveryVehicle_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("settleEvery");  // 0: only at the end
  QTest::addColumn<int>("changeAt");     // lane 2's length changed just before this tick's passes; 0: never
  QTest::addColumn<int>("changeTo");
  QTest::addColumn<int>("innerAt");  // a run laid out anew after this tick, run to 5000; the first one then resumes
  QTest::addColumn<int>("setBack");  // pixels vehicles 100..199 are moved back before the first pass
  // The passes hand their moves to a log that lets them leave the front past the end behind
  // (as a recorder does), from this tick on; 0: no log.
  QTest::addColumn<int>("leaveFrom");
  QTest::addRow("length 10, settled at the end") << 10 << 0 << 0 << 0 << 0 << 0 << 0;
  QTest::addRow("length 10, settled every 97 ticks") << 10 << 97 << 0 << 0 << 0 << 0 << 0;
  QTest::addRow("length 1, settled every tick") << 1 << 1 << 0 << 0 << 0 << 0 << 0;
  QTest::addRow("length 4, lane 2 raised to 9 at 1300") << 4 << 0 << 1300 << 9 << 0 << 0 << 0;
  QTest::addRow("length 6, lane 2 lowered to 2 at 700") << 6 << 250 << 700 << 2 << 0 << 0 << 0;
  QTest::addRow("length 7, inner run after tick 1500") << 7 << 0 << 0 << 0 << 1500 << 0 << 0;
  // Vehicles still far back at their entry ticks: they go on queued, but on the full rules.
  QTest::addRow("length 3, vehicles set back") << 3 << 0 << 0 << 0 << 0 << 2500 << 0;
  // Vehicles closer to the entry than some ahead of them: they come out of the parking first.
  QTest::addRow("length 5, vehicles moved ahead") << 5 << 0 << 0 << 0 << 0 << -1000 << 0;
  // The front left behind: settled at the end, every tick, every 97 ticks; the lane-2
  // length changed while it is (a train reaching into it is a change that settles it); a
  // new lay-out; and the log asked for only late in the run.
  QTest::addRow("length 10, front left behind") << 10 << 0 << 0 << 0 << 0 << 0 << 1;
  QTest::addRow("length 1, front left behind, settled every tick") << 1 << 1 << 0 << 0 << 0 << 0 << 1;
  QTest::addRow("length 6, front left behind, lane 2 lowered to 2 at 3000") << 6 << 97 << 3000 << 2 << 0 << 0 << 1;
  QTest::addRow("length 4, front left behind, lane 2 raised to 9 at 2600") << 4 << 0 << 2600 << 9 << 0 << 0 << 1;
  QTest::addRow("length 7, front left behind, inner run after tick 3500") << 7 << 0 << 0 << 0 << 3500 << 0 << 1;
  QTest::addRow("length 10, front left behind from tick 4000") << 10 << 0 << 0 << 0 << 0 << 0 << 4000;
}

// A run whose passes park the queue against the same run with every vehicle visited in every
// pass (its parking ended before each pass): after every tick, every record that is not parked,
// every field but the position of those that are, the braking points, the carried speeds and
// the reports are the same bits; a parked position is below 0 in both; and wherever the
// parked run has been settled, every position is the same bits.
void TestLanes::parkedQueueMatchesVisitingEveryVehicle() {
  QFETCH(int, n);
  QFETCH(int, settleEvery);
  QFETCH(int, changeAt);
  QFETCH(int, changeTo);
  QFETCH(int, innerAt);
  QFETCH(int, setBack);
  QFETCH(int, leaveFrom);
  auto logs = std::make_unique<TMoveLog[]>(2);
  TPassReport* const reports[2] = {&Lane1Report, &Lane2Report};
  // The front as a recorder leaves it: the vehicles past the end of the track ahead of the
  // last one that is (the passes keep it visited).
  const auto leaveOf = [](const TVehicle* lane) {
    int k = 0;
    while (k < FleetSize && lane[k + 1].Pos * MetresPerPixel >= TrackEndMetres) ++k;
    return k > 0 ? k - 1 : 0;
  };
  struct TNoLogs {
    TPassReport* const* Reports;
    ~TNoLogs() {
      for (int lane = 0; lane < 2; ++lane) Reports[lane]->Log = nullptr;
    }
  } noLogs{reports};
  auto visited = std::make_unique<TPassState>();
  auto parked = std::make_unique<TPassState>();
  RandSeed(11);
  SetUpLanes(n);
  for (int i = 100; i <= 199; ++i) {
    Lane1[i].Pos -= setBack;
    Lane2[i].Pos -= setBack;
  }
  visited->Save();
  parked->Save();
  // The ticks as the passes see them: an inner run starts again at 1 and, once it has run to
  // the end, the outer run resumes at its own next tick with the state the inner one left.
  std::vector<int> ticks;
  for (int t = 1; t <= (innerAt > 0 ? innerAt : 5000); ++t) ticks.push_back(t);
  const int innerFrom = static_cast<int>(ticks.size());
  if (innerAt > 0) {
    for (int t = 1; t <= 5000; ++t) ticks.push_back(t);
    for (int t = innerAt + 1; t <= innerAt + 1000; ++t) ticks.push_back(t);
  }
  int parkedVisits = 0;
  int leftVisits = 0;
  for (size_t k = 0; k < ticks.size(); ++k) {
    const int t = ticks[k];
    const bool last = k + 1 == ticks.size();
    if (innerAt > 0 && static_cast<int>(k) == innerFrom) {
      // RUN clicked at the message point: the fleet is laid out again, for both runs.
      visited->Load();
      RandSeed(12);
      SetUpLanes(n);
      visited->Save();
      parked->Load();
      RandSeed(12);
      SetUpLanes(n);
      parked->Save();
    }
    const bool change = changeAt > 0 && t == changeAt;

    visited->Load();
    if (change) TrainLen2 = changeTo;
    EndDeferral(Lane1Deferral, Lane1);
    EndDeferral(Lane2Deferral, Lane2);
    AdvanceTick(t);
    const TReportCopy report1 = CopyOf(Lane1Report), report2 = CopyOf(Lane2Report);
    visited->Save();

    parked->Load();
    if (change) TrainLen2 = changeTo;
    for (int lane = 0; lane < 2; ++lane) {
      reports[lane]->Log = leaveFrom > 0 ? &logs[lane] : nullptr;
      logs[lane].Leave = leaveFrom > 0 && t >= leaveFrom ? leaveOf(lane == 0 ? Lane1 : Lane2) : 0;
    }
    AdvanceTick(t);
    for (int lane = 0; lane < 2; ++lane) reports[lane]->Log = nullptr;
    const bool settled = last || (settleEvery > 0 && t % settleEvery == 0);
    if (settled) SettleQueues();
    parked->Save();
    parkedVisits += VehicleCount + 1 - Lane1Deferral.Queue;
    leftVisits += Lane1Deferral.Front + Lane2Deferral.Front;

    QVERIFY2(SameReport(report1, Lane1Report), qPrintable(QString("lane 1 report, tick %1").arg(t)));
    QVERIFY2(SameReport(report2, Lane2Report), qPrintable(QString("lane 2 report, tick %1").arg(t)));
    for (int lane = 0; lane < 2; ++lane) {
      const int first = parked->parkings[lane].Queue;
      const int left = parked->parkings[lane].Front;
      QVERIFY2(SameBits(visited->speeds[lane], parked->speeds[lane]),
               qPrintable(QString("lane %1 carried speed, tick %2").arg(lane + 1).arg(t)));
      for (int i = 1; i <= 1000; ++i) {
        const TVehicle& a = visited->lanes[lane][i];
        const TVehicle& b = parked->lanes[lane][i];
        const bool exact = settled || (i < first && i > left);
        // A position not yet settled: below 0 in both where the tail is parked, and where the
        // front is left behind, past the end in both and not ahead of where it is in fact.
        const bool unsettledAsAllowed =
            i >= first ? a.Pos < 0.0L && b.Pos < 0.0L
                       : b.Pos * MetresPerPixel >= TrackEndMetres && a.Pos >= b.Pos;
        if (!SameRecord(a, b, exact) || visited->brakePoints[lane][i] != parked->brakePoints[lane][i] ||
            (!exact && !unsettledAsAllowed))
          QFAIL(qPrintable(QString("lane %1 vehicle %2 differs after tick %3 (parked from %4)")
                               .arg(lane + 1).arg(i).arg(t).arg(first)));
      }
    }
  }
  // The parking did its work: most visits of a run were left out, and with the log many of
  // those of the front past the end.
  QVERIFY(parkedVisits > 1000 * static_cast<int>(ticks.size()) / 2);
  if (leaveFrom == 1) QVERIFY2(leftVisits > 50000, qPrintable(QString("%1 visits left out at the front").arg(leftVisits)));
  if (leaveFrom > 1) QVERIFY(leftVisits > 0);
}

void TestLanes::deferralMatchesPlainPasses_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("seed");      // of the windows the caller reads through; 0: it reads nothing, ever
  QTest::addColumn<int>("changeAt");  // lane 2's length changed just before this tick's passes; 0: never
  QTest::addColumn<int>("changeTo");
  QTest::addRow("length 2, nothing read") << 2 << 0 << 0 << 0;
  QTest::addRow("length 3, nothing read") << 3 << 0 << 0 << 0;
  QTest::addRow("length 4, nothing read") << 4 << 0 << 0 << 0;
  QTest::addRow("length 10, nothing read, lane 2 lowered to 3 at 2200") << 10 << 0 << 2200 << 3;
  QTest::addRow("length 2, random windows") << 2 << 1 << 0 << 0;
  QTest::addRow("length 6, random windows") << 6 << 2 << 0 << 0;
  QTest::addRow("length 10, random windows, lane 2 raised to 9 at 2600") << 10 << 3 << 2600 << 9;
}

// Whatever a caller says it reads, the passes that leave vehicles unvisited give what passes
// that visit every vehicle give, bit for bit: after every tick the same records but for the
// positions of deferred vehicles, braking points, carried speeds and reports; the same
// positions, as they are, of every vehicle read (with the one ahead of it beyond the front it
// leaves, and those of trains the pass moved on), and settled (SettledPos) of every vehicle
// every few ticks. The caller
// reads nothing, ever; or through random windows: the front left out up to a random vehicle,
// vehicles unread for random spans, and some ticks without a log at all.
void TestLanes::deferralMatchesPlainPasses() {
  QFETCH(int, n);
  QFETCH(int, seed);
  QFETCH(int, changeAt);
  QFETCH(int, changeTo);
  auto plain = std::make_unique<TRunSnapshot>();
  auto deferred = std::make_unique<TRunSnapshot>();
  RandSeed(21);
  SetUpLanes(n);
  plain->Save();
  RandSeed(21);
  SetUpLanes(n);
  deferred->Save();
  auto logs = std::make_unique<TMoveLog[]>(LaneCount);
  std::vector<std::vector<int32_t>> unread(LaneCount, std::vector<int32_t>(VehicleCount + 2, seed == 0 ? INT32_MAX : 0));
  std::vector<int32_t> leave(LaneCount, seed == 0 ? VehicleCount : 0);
  std::mt19937 random(static_cast<uint32_t>(seed));
  struct TNoLogs {
    ~TNoLogs() {
      for (const TLane& lane : AllLanes) lane.Report->Log = nullptr;
    }
  } noLogs;
  struct TLaneCopy {
    TVehicle Vehicles[VehicleCount + 1];
    int32_t BrakePoints[VehicleCount + 1];
    long double Speed;
    TReportCopy Report;
  };
  std::vector<std::unique_ptr<TLaneCopy>> expected;
  for (int lane = 0; lane < LaneCount; ++lane) expected.push_back(std::make_unique<TLaneCopy>());
  int64_t leftOut = 0;  // vehicle-ticks the passes did not visit but for the queue
  for (int t = 1; t <= 5000; ++t) {
    const bool change = changeAt > 0 && t == changeAt;
    plain->Restore();
    if (change) TrainLen2 = changeTo;
    for (const TLane& lane : AllLanes) EndDeferral(*lane.Deferral, lane.Vehicles);
    AdvanceTick(t);
    for (int lane = 0; lane < LaneCount; ++lane) {
      TLaneCopy& e = *expected[lane];
      std::memcpy(e.Vehicles, Lanes[lane].Vehicles, sizeof e.Vehicles);
      std::memcpy(e.BrakePoints, Lanes[lane].BrakePoints, sizeof e.BrakePoints);
      e.Speed = *Lanes[lane].Speed;
      e.Report = CopyOf(*Lanes[lane].Report);
    }
    plain->Save();

    deferred->Restore();
    if (change) TrainLen2 = changeTo;
    const bool logged = seed == 0 || random() % 16 != 0;
    for (int lane = 0; lane < LaneCount; ++lane) {
      if (seed != 0) {
        if (random() % 64 == 0) leave[lane] = static_cast<int32_t>(random() % (FleetSize + 1));
        for (int k = 0; k < 20; ++k) {
          const int v = 1 + static_cast<int>(random() % FleetSize);
          unread[lane][v] = random() % 8 == 0 ? INT32_MAX : t + static_cast<int>(random() % 400);
        }
      }
      logs[lane].Leave = leave[lane];
      logs[lane].UnreadUntil = unread[lane].data();
      Lanes[lane].Report->Log = logged ? &logs[lane] : nullptr;
    }
    AdvanceTick(t);
    for (const TLane& lane : AllLanes) lane.Report->Log = nullptr;

    const bool settledCheck = t % 7 == 0 || t == 5000;
    for (int lane = 0; lane < LaneCount; ++lane) {
      const TLane& l = Lanes[lane];
      const TLaneCopy& e = *expected[lane];
      QVERIFY2(SameReport(e.Report, *l.Report), qPrintable(QString("lane %1 report, tick %2").arg(lane + 1).arg(t)));
      QVERIFY2(SameBits(e.Speed, *l.Speed), qPrintable(QString("lane %1 carried speed, tick %2").arg(lane + 1).arg(t)));
      // What the caller reads as it is: every vehicle when there was no log; else those it reads
      // and the ones ahead of them, and those of trains the pass moved on, with their neighbours,
      // beyond the front it does not read.
      std::vector<bool> read(VehicleCount + 2, !logged);
      if (logged) {
        for (int v = leave[lane] + 1; v <= FleetSize; ++v)
          if (unread[lane][v] < t) {
            read[v] = true;
            if (v - 1 > leave[lane]) read[v - 1] = true;
          }
        for (int c = 0; c < l.Report->ChangeCount; ++c)
          for (int v = std::max(leave[lane] + 1, l.Report->Changes[c].First - 1);
               v <= std::min(FleetSize, l.Report->Changes[c].Last + 1); ++v)
            read[v] = true;
      }
      const int queue = QueueFrom(l);
      for (int v = 1; v <= FleetSize; ++v) {
        const TVehicle& a = e.Vehicles[v];
        const TVehicle& b = l.Vehicles[v];
        const bool direct = v < queue && read[v];
        if (v < queue && !direct && l.Deferral->Since[v] != NotDeferred) ++leftOut;
        if (!SameRecord(a, b, direct) || e.BrakePoints[v] != l.BrakePoints[v] ||
            (settledCheck && !SameBits(a.Pos, SettledPos(l, v))))
          QFAIL(qPrintable(QString::asprintf("lane %d vehicle %d differs after tick %d: %.21Lg, %.21Lg settled, not %.21Lg",
                                             lane + 1, v, t, b.Pos, SettledPos(l, v), a.Pos)));
      }
    }
    deferred->Save();
  }
  // Settled in place, every record is the plain passes' own.
  SettleQueues();
  for (int lane = 0; lane < LaneCount; ++lane)
    for (int v = 1; v <= FleetSize; ++v)
      QVERIFY2(SameRecord(expected[lane]->Vehicles[v], Lanes[lane].Vehicles[v], true),
               qPrintable(QString("lane %1 vehicle %2 settled at the end").arg(lane + 1).arg(v)));
  // The passes did leave vehicles out beyond the queue: the front and the cruisers.
  QVERIFY2(leftOut > 10000, qPrintable(QString("%1 vehicle-ticks left out").arg(leftOut)));
}

QTEST_MAIN(TestLanes)
#include "test_lanes.moc"
