// The fleet set-up: seats, trains, positions, entry ticks and colours of both lanes.
#include <QTest>

#include "kinematics/profiles.h"
#include "base/random.h"
#include "sim/driver.h"
#include "sim/fleet.h"
#include "sim/state.h"

class TestFleet : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { BuildProfiles(); }

  void trainsOfEveryLength_data();
  void trainsOfEveryLength();
  void queueAndEntryTicks();
  void everyVehicleStartsForming();
  void colourDrawsAreSharedAndMapped();
  void fixedSeedGivesSameColours();
  void laneTwoNumberedByItsOwnLengthWhenChangedDuringSetUp();
};

void TestFleet::trainsOfEveryLength_data() {
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("lastCut");       // vehicle on which the last cut falls
  QTest::addColumn<int>("closedTrains");  // trains closed by a cut
  QTest::newRow("length 1") << 1 << 1000 << 999;
  QTest::newRow("length 3") << 3 << 1000 << 333;
  QTest::newRow("length 4") << 4 << 997 << 249;
  QTest::newRow("length 10") << 10 << 991 << 99;
}

void TestFleet::trainsOfEveryLength() {
  QFETCH(int, n);
  QFETCH(int, lastCut);
  QFETCH(int, closedTrains);
  RandSeed(1);
  SetUpLanes(n);
  QCOMPARE(TrainLen1, n);
  QCOMPARE(TrainLen2, n);
  QCOMPARE(Lane1[0].Pos, 0.0L);
  QCOMPARE(Lane1[0].Seat, 0);
  QCOMPARE(Lane2[0].Pos, 0.0L);
  QCOMPARE(Lane2[0].Seat, 0);

  // Every vehicle of a closed train, in both numberings.
  for (int k = 1; k < lastCut; ++k) {
    const TVehicle& a = Lane1[k];
    const TVehicle& b = Lane2[k];
    QCOMPARE(a.Seat, (k - 1) % n + 1);
    QCOMPARE(a.TrainSize, n);
    QCOMPARE(a.TrainNo, (k - 1) / n + 1);
    QCOMPARE(a.CloseGap, 9 * (a.Seat - 1));
    QCOMPARE(b.Seat, (k - 1) % n);
    QCOMPARE(b.TrainSize, n - 1);
  }
  QCOMPARE(Lane1[lastCut - 1].TrainNo, closedTrains);
  QCOMPARE(Lane1[lastCut].Seat, 1);
  QCOMPARE(Lane2[lastCut].Seat, 0);

  // The last train is never closed by a cut; its vehicles carry its own size and number.
  const int lastSize = 1000 - lastCut + 1;
  for (int k = lastCut; k <= 1000; ++k) {
    QCOMPARE(Lane1[k].Seat, k - lastCut + 1);
    QCOMPARE(Lane1[k].TrainSize, lastSize);
    QCOMPARE(Lane1[k].TrainNo, closedTrains + 1);
    QCOMPARE(Lane2[k].Seat, k - lastCut);
    QCOMPARE(Lane2[k].TrainSize, lastSize - 1);
  }
}

void TestFleet::queueAndEntryTicks() {
  SetUpLanes(4);
  for (int k = 1; k <= 1000; ++k) {
    QCOMPARE(Lane1[k].Pos, static_cast<long double>(-18 * k));
    QCOMPARE(Lane2[k].Pos, static_cast<long double>(-18 * k));
    QCOMPARE(Lane1[k].EntryTick, 18 * k);
    QCOMPARE(Lane2[k].EntryTick, 18 * k);
  }
}

void TestFleet::everyVehicleStartsForming() {
  // A previous run leaves trains in every state; the set-up puts them all back.
  SetUpLanes(2);
  for (int t = 1; t <= 3000; ++t) SimulateTick(t);
  QVERIFY(Lane1[1].Splitting);
  SetUpLanes(2);
  for (TVehicle* lane : {Lane1, Lane2})
    for (int k = 1; k <= 1000; ++k) {
      const TVehicle& v = lane[k];
      QVERIFY(v.Forming && !v.Accelerating && !v.Cruising && !v.Braking && !v.Splitting);
    }
}

void TestFleet::colourDrawsAreSharedAndMapped() {
  RandSeed(7);
  SetUpLanes(5);
  int counts[3] = {0, 0, 0};
  int homes[3] = {0, 0, 0};
  for (int k = 1; k <= 1000; ++k) {
    const TVehicle& a = Lane1[k];
    const TVehicle& b = Lane2[k];
    QCOMPARE(a.Color, b.Color);
    QVERIFY(a.Color == Green || a.Color == Black || a.Color == Yellow);
    counts[a.Color == Green ? 0 : a.Color == Black ? 1 : 2]++;
    // One draw behind both home colours, mapped differently in each lane.
    if (a.HomeColor == Olive) QCOMPARE(b.HomeColor, Green);
    else if (a.HomeColor == Black) QCOMPARE(b.HomeColor, Black);
    else if (a.HomeColor == Lime) QCOMPARE(b.HomeColor, Yellow);
    else QFAIL("lane-1 home colour outside its palette");
    homes[a.HomeColor == Olive ? 0 : a.HomeColor == Black ? 1 : 2]++;
  }
  // Odds 0.51, 0.20, 0.29: 1000 draws stay well within these bands.
  QVERIFY(counts[0] > 430 && counts[0] < 590);
  QVERIFY(counts[1] > 140 && counts[1] < 260);
  QVERIFY(counts[2] > 220 && counts[2] < 360);
  QVERIFY(homes[0] > 430 && homes[0] < 590);
  // Start and home colours are independent draws, not one draw used twice.
  int differ = 0;
  for (int k = 1; k <= 1000; ++k) differ += (Lane2[k].Color != Lane2[k].HomeColor);
  QVERIFY(differ > 300);
}

void TestFleet::fixedSeedGivesSameColours() {
  TColor first[1001], home[1001];
  RandSeed(42);
  SetUpLanes(3);
  for (int k = 1; k <= 1000; ++k) first[k] = Lane1[k].Color, home[k] = Lane1[k].HomeColor;
  RandSeed(42);
  SetUpLanes(3);
  for (int k = 1; k <= 1000; ++k) {
    QCOMPARE(Lane1[k].Color, first[k]);
    QCOMPARE(Lane1[k].HomeColor, home[k]);
  }
  RandSeed(43);
  SetUpLanes(3);
  int same = 0;
  for (int k = 1; k <= 1000; ++k) same += (Lane1[k].Color == first[k]);
  QVERIFY(same < 900);
}

void TestFleet::laneTwoNumberedByItsOwnLengthWhenChangedDuringSetUp() {
  // A repaint during the set-up can re-enable the scroll bar and change TrainLen2 after
  // TrainLen1 was read: lane 2's seats follow the new length, the cuts the old one.
  SetRunConstants();
  SetPalette();
  TrainLen1 = 3;
  TrainLen2 = 5;
  LayOutFleet();
  for (int k = 1; k <= 12; ++k) QCOMPARE(Lane1[k].Seat, (k - 1) % 3 + 1);
  // Cuts at 4, 7, 10, ... set seat 0 there; the other seats count by 5.
  const int expected[] = {0, 0, 1, 2, 0, 4, 0, 0, 2, 3, 0, 0, 1};
  for (int k = 1; k <= 12; ++k) QCOMPARE(Lane2[k].Seat, expected[k]);
  for (int k = 1; k <= 1000; ++k) {
    QVERIFY(Lane2[k].TrainSize >= 0 && Lane2[k].TrainSize <= 9);
    QVERIFY(Lane1[k].CloseGap >= 0 && Lane1[k].CloseGap <= 81);
  }
}

QTEST_APPLESS_MAIN(TestFleet)
#include "test_fleet.moc"
