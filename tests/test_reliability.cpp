// A restless user, simulated: while runs are in progress at the top speed, random RUN
// and STOP clicks, scroll-bar moves, repaint requests, typing and nested runs arrive at
// the one point per tick where the run loop lets events in. After every tick the
// simulation state must still hold together. The runs are paced by a clock that takes no
// real time: what is checked depends on the order of ticks and events, not on their pace.
#include <QTest>

#include <QExposeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "app/form1.h"
#include "kinematics/profiles.h"
#include "platform/application.h"
#include "sim/state.h"
#include "instant_clock.h"
#include "tables_copy.h"
#include "vehicle_state.h"

namespace {

// The tables the lanes read: the gap rows of trains up to 10, the single profiles, the
// side tables. Cheap enough to compare on every tick.
bool LaneTablesUnchanged(const TTablesCopy& t) {
  for (int row = 0; row <= 81; row += 9)
    if (std::memcmp(t.gap[row], GapProfile[row], sizeof GapProfile[row]) != 0) return false;
  return std::memcmp(t.gapSteps, GapSteps, sizeof GapSteps) == 0 &&
         std::memcmp(t.slow, SlowProfile, sizeof SlowProfile) == 0 &&
         std::memcmp(t.rise, RiseProfile, sizeof RiseProfile) == 0 &&
         std::memcmp(t.riseFromSlow, RiseFromSlowProfile, sizeof RiseFromSlowProfile) == 0 &&
         std::memcmp(t.brake, BrakeProfile, sizeof BrakeProfile) == 0 &&
         std::memcmp(t.split, SplitAllowance, sizeof SplitAllowance) == 0 && t.ends[0] == SlowEndStep &&
         t.ends[1] == RiseEndStep && t.ends[2] == RiseFromSlowEndStep;
}

bool AllTablesUnchanged(const TTablesCopy& t) {
  return std::memcmp(t.gap, GapProfile, GapProfileBytes) == 0 && LaneTablesUnchanged(t);
}

// Checks the state after a tick; returns an empty string when it holds.
QString Violation(bool laneTwoGroupsFixed) {
  static const TVehicle zero{};
  if (std::memcmp(&Lane1[0], &zero, sizeof zero) != 0) return "element 0 of lane 1 changed";
  if (std::memcmp(&Lane2[0], &zero, sizeof zero) != 0) return "element 0 of lane 2 changed";
  for (int lane = 0; lane < 2; ++lane) {
    const TVehicle* l = lane == 0 ? Lane1 : Lane2;
    for (int i = 1; i <= VehicleCount; ++i) {
      const TVehicle& v = l[i];
      if (FlagCount(v) != 1)
        return QString("lane %1 vehicle %2 has not exactly one state").arg(lane + 1).arg(i);
      if (!std::isfinite(static_cast<double>(v.Pos)))
        return QString("lane %1 vehicle %2 position not finite").arg(lane + 1).arg(i);
    }
  }
  // Lane 1 keeps the trains of the set-up for the whole run.
  for (int i = 1; i <= VehicleCount; ++i) {
    const int front = i - Lane1[i].Seat + 1;
    if (front < 1 || StateIndex(Lane1[front]) != StateIndex(Lane1[i]))
      return QString("lane 1 vehicle %1 not in its train's state").arg(i);
  }
  // Lane 2 regroups when its train length changes during a run; while it has not, its
  // trains are those of the set-up.
  if (laneTwoGroupsFixed)
    for (int i = 1; i <= VehicleCount; ++i) {
      const int front = i - Lane2[i].Seat;
      if (front < 1 || StateIndex(Lane2[front]) != StateIndex(Lane2[i]))
        return QString("lane 2 vehicle %1 not in its train's state").arg(i);
    }
  return {};
}

}  // namespace

class TestReliability : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void randomEventsDuringRuns_data();
  void randomEventsDuringRuns();
  void closeDuringNestedRunsEndsThemAll();
  void cleanupTestCase();

 private:
  void Inject(std::mt19937& rng, bool moveLengthBar);
  void Repaint();

  InstantTicks Instant_;
  std::unique_ptr<TTablesCopy> Tables_;
  QString Failure_;
  int Depth_ = 0;
  long TicksChecked_ = 0;
  long EventsInjected_ = 0;
  long Sequences_ = 0;
};

void TestReliability::initTestCase() {
  int argc = 1;
  static char name[] = "test_reliability";
  char* argv[] = {name, nullptr};
  Application->Initialize(argc, argv);
  Application->CreateForm(Form1);
  Form1->Show();
  QVERIFY(QTest::qWaitForWindowExposed(Form1->Widget()));
  Tables_ = std::make_unique<TTablesCopy>();
  CopyTables(*Tables_);
  QVERIFY(AllTablesUnchanged(*Tables_));
  // One short run first, so that the lanes hold a laid-out fleet from here on.
  QTimer::singleShot(50, Form1->Widget(), [] { QTest::mouseClick(Form1->Stop->Widget(), Qt::LeftButton); });
  QTest::mouseClick(Form1->Run->Widget(), Qt::LeftButton);
  QVERIFY(Violation(true).isEmpty());
}

void TestReliability::Repaint() {
  QWindow* window = Form1->Widget()->windowHandle();
  QExposeEvent expose(QRegion(0, 0, window->width(), window->height()));
  QCoreApplication::sendEvent(window, &expose);
}

void TestReliability::Inject(std::mt19937& rng, bool moveLengthBar) {
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  ++EventsInjected_;
  switch (pick(moveLengthBar ? 7 : 6)) {
    case 0:
      QTest::mouseClick(Form1->Stop->Widget(), Qt::LeftButton);
      break;
    case 1:
      // A nested run, started from its own timer so that this one keeps checking ticks.
      if (Depth_ < 3) {
        ++Depth_;
        QTimer::singleShot(0, Form1->Widget(), [this] {
          QTest::mouseClick(Form1->Run->Widget(), Qt::LeftButton);
          --Depth_;
        });
      }
      break;
    case 2: {
      // Mostly near the top speed, so that the test stays short.
      const int pos = pick(4) == 0 ? 8 + pick(93) : 90 + pick(11);
      qobject_cast<QScrollBar*>(Form1->ScrollBar2->Widget())->setValue(pos);
      break;
    }
    case 3:
      Repaint();
      break;
    case 4:
      QTest::keyClicks(Form1->Edit1->Widget(), "7a");
      break;
    case 5:
      QTest::keyClicks(Form1->Edit2->Widget(), "x9");
      break;
    case 6:
      // Only an enabled scroll bar can be moved: a repaint or STOP enables it.
      if (Form1->ScrollBar1->Enabled())
        qobject_cast<QScrollBar*>(Form1->ScrollBar1->Widget())->setValue(1 + pick(10));
      break;
  }
}

void TestReliability::randomEventsDuringRuns_data() {
  QTest::addColumn<int>("seed");
  QTest::addColumn<int>("sequences");
  for (int seed = 1; seed <= 6; ++seed) QTest::addRow("seed %d", seed) << seed << 50;
}

void TestReliability::randomEventsDuringRuns() {
  QFETCH(int, seed);
  QFETCH(int, sequences);
  Failure_.clear();
  std::mt19937 rng(static_cast<unsigned>(seed));
  for (int s = 0; s < sequences; ++s) {
    const bool moveLengthBar = s % 2 == 1;
    // Start from a known train length and the top speed.
    Form1->ScrollBar1->SetEnabled(true);
    qobject_cast<QScrollBar*>(Form1->ScrollBar1->Widget())->setValue(1 + s % 10);
    qobject_cast<QScrollBar*>(Form1->ScrollBar2->Widget())->setValue(100);
    const int ticks = std::uniform_int_distribution<int>(5, 60)(rng);
    int seen = 0;
    // Checks begin after the passes of tick 1: before that the set-up is still under way.
    int lastTick = 1;
    QTimer monkey;
    monkey.setInterval(0);
    connect(&monkey, &QTimer::timeout, this, [&] {
      if (Tick != lastTick && Failure_.isEmpty()) {
        lastTick = Tick;
        ++seen;
        ++TicksChecked_;
        const QString bad = Violation(!moveLengthBar);
        if (!bad.isEmpty()) Failure_ = QString("seed %1 sequence %2 tick %3: %4").arg(seed).arg(s).arg(Tick).arg(bad);
        if (!LaneTablesUnchanged(*Tables_)) Failure_ = "a table value changed";
      }
      if (seen >= ticks || !Failure_.isEmpty()) {
        QTest::mouseClick(Form1->Stop->Widget(), Qt::LeftButton);  // ends every level
        return;
      }
      if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) Inject(rng, moveLengthBar);
    });
    monkey.start();
    QTest::mouseClick(Form1->Run->Widget(), Qt::LeftButton);  // returns when the run ends
    monkey.stop();
    // A nested run may still be queued; let it run and end.
    while (Depth_ > 0) {
      QTimer::singleShot(20, Form1->Widget(), [] { StopFlag = true; });
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ++Sequences_;
    QVERIFY2(Failure_.isEmpty(), qPrintable(Failure_));
    QVERIFY(AllTablesUnchanged(*Tables_));
  }
}

void TestReliability::closeDuringNestedRunsEndsThemAll() {
  qobject_cast<QScrollBar*>(Form1->ScrollBar2->Widget())->setValue(100);
  int ticks = 0;
  bool nested = false;
  QTimer monkey;
  monkey.setInterval(0);
  connect(&monkey, &QTimer::timeout, this, [&] {
    ++ticks;
    if (ticks == 5 && !nested) {
      nested = true;
      QTimer::singleShot(0, Form1->Widget(), [] { QTest::mouseClick(Form1->Run->Widget(), Qt::LeftButton); });
    }
    if (ticks == 12) Form1->Widget()->close();
  });
  monkey.start();
  QTest::mouseClick(Form1->Run->Widget(), Qt::LeftButton);
  monkey.stop();
  QVERIFY(nested);
  QVERIFY(StopFlag);
  QVERIFY(!Form1->Visible());
  QVERIFY(Violation(true).isEmpty());
}

void TestReliability::cleanupTestCase() {
  qInfo("sequences run: %ld, events injected: %ld, ticks checked: %ld", Sequences_, EventsInjected_,
        TicksChecked_);
}

QTEST_MAIN(TestReliability)
#include "test_reliability.moc"
