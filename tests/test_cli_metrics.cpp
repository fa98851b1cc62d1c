// traincmp-cli's runs, summaries, comparisons, tables and usage, through the built program
// (its arguments, files, exit status and messages) and against the same core driven in-process.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "analysis/measures.h"
#include "analysis/run.h"
#include "base/random.h"
#include "frontend/command_tables.h"
#include "frontend/options.h"
#include "kinematics/profiles.h"
#include "sim/driver.h"
#include "sim/state.h"
#include "sim/units.h"

#include "cli_harness.h"

// Runs the program with `arguments` in an empty folder, and returns what it wrote to stderr
// once it is found refused as it should be (the test fails otherwise): with `status`, one line on stderr, nothing on
// stdout, and no file left in the folder.
QByteArray Refused(const QStringList& arguments, int status) {
  QTemporaryDir dir;
  QProcess process;
  process.setWorkingDirectory(dir.path());
  process.start(qEnvironmentVariable("TRAINCMP_CLI"), arguments);
  const bool finished = process.waitForFinished(-1);
  const QByteArray err = process.readAllStandardError();
  [&] {
    QVERIFY(finished);
    QCOMPARE(process.exitCode(), status);
    QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, err.constData());
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
  }();
  return err;
}

// Every figure of a lane's summary, a line each, doubles to the last bit (17 digits), for
// comparing two runs.
QStringList FiguresOf(const TLaneSummary& s) {
  QStringList out;
  const auto bits = [](double v) { return QString::number(v, 'g', 17); };
  const auto number = [&](const char* name, std::optional<double> v) {
    out << QString("%1 %2").arg(name, v ? bits(*v) : QString("none"));
  };
  const auto extreme = [&](const char* name, const TExtremeSummary& e) {
    number(name, e.Value);
    out << QString("%1 at tick %2 vehicle %3 %4 m").arg(name).arg(e.Tick).arg(e.Vehicle).arg(bits(e.PositionMetres));
  };
  out << QString("trains %1 %2 %3, past the end %4")
             .arg(s.TrainsStarted).arg(s.TrainsAtLineSpeed).arg(s.TrainsSplit).arg(s.VehiclesPastEnd);
  number("mean to accel", s.MeanTimeToAccel), number("max to accel", s.MaxTimeToAccel);
  number("mean to line", s.MeanTimeToLineSpeed), number("max to line", s.MaxTimeToLineSpeed);
  number("distance", s.MeanLineSpeedDistance);
  number("travel mean", s.TravelMean), number("travel min", s.TravelMin), number("travel max", s.TravelMax);
  for (int32_t d = 0; d < s.DetectorCount; ++d) {
    const TDetectorSummary& x = s.Detectors[d];
    out << QString("detector %1: %2 crossings, ticks %3 to %4").arg(x.AtMetres).arg(x.Crossings).arg(x.FirstTick).arg(x.LastTick);
    number("flow", x.Flow);
  }
  extreme("line gap", s.LineGap), extreme("line time gap", s.LineTimeGap), extreme("forming gap", s.FormingGap);
  out << QString("overlaps %1, first at tick %2 vehicle %3 %4 m")
             .arg(s.Overlaps).arg(s.FirstOverlapTick).arg(s.FirstOverlapVehicle).arg(bits(s.FirstOverlapMetres));
  for (const TComfortSummary& c : s.Comfort) {
    extreme("max accel", c.MaxAccel), extreme("max jerk", c.MaxJerk);
    number("rms accel", c.RmsAccel), number("rms jerk", c.RmsJerk);
  }
  return out;
}
class TestCliMetrics : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("TRAINCMP_CLI")), "TRAINCMP_CLI names the built traincmp-cli");
  }

  // Headers, columns and order of both CSV files; every pos_px reads back as exactly the
  // extended position of the same run simulated here.
  void csvFormatsAndExactPositions() {
    QTemporaryDir dir;
    const QString events = dir.filePath("events.csv"), trace = dir.filePath("trace.csv");
    const TCliResult r = Cli({"run", "--length", "3", "--ticks", "200", "--seed", "9", "--events", events,
                              "--trace", trace, "--every", "100"});
    QCOMPARE(r.Status, 0);

    const QList<QByteArray> eventLines = Lines(events);
    QVERIFY(eventLines.size() > 1);
    QCOMPARE(eventLines[0], QByteArray("tick,lane,vehicle,from,to,train"));
    std::tuple<int, int, int> previous{0, 0, 0};
    for (int i = 1; i < eventLines.size(); ++i) {
      const QList<QByteArray> f = eventLines[i].split(',');
      QCOMPARE(f.size(), 6);
      const std::tuple<int, int, int> key{f[0].toInt(), f[1].toInt(), f[2].toInt()};
      QVERIFY2(previous < key, eventLines[i].constData());
      previous = key;
    }

    const QList<QByteArray> traceLines = Lines(trace);
    QCOMPARE(traceLines.size(), 1 + 2 * 2 * 1000);
    QVERIFY(traceLines[0].startsWith("tick,lane,vehicle,state,pos_px"));
    const int columns = traceLines[0].split(',').size();

    BuildProfiles();
    RandSeed(9);
    SetUpLanes(3);
    for (int32_t t = 1; t <= 200; ++t) SimulateTick(t);
    for (int i = 1; i < traceLines.size(); ++i) {
      const QList<QByteArray> f = traceLines[i].split(',');
      QCOMPARE(f.size(), columns);
      const int tick = i <= 2000 ? 100 : 200, lane = ((i - 1) % 2000) / 1000 + 1, vehicle = (i - 1) % 1000 + 1;
      QCOMPARE(f[0].toInt(), tick);
      QCOMPARE(f[1].toInt(), lane);
      QCOMPARE(f[2].toInt(), vehicle);
      if (tick != 200) continue;
      const long double pos = std::strtold(f[4].constData(), nullptr);
      const long double expected = (lane == 1 ? Lane1 : Lane2)[vehicle].Pos;
      if (pos != expected) QFAIL(qPrintable("pos_px does not round-trip: " + QString(traceLines[i])));
    }
  }

  // State changes of short runs, timed by the lane rules for the first trains.
  void eventsOfKnownRuns_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("vehicle");
    QTest::addColumn<QStringList>("expected");
    const QStringList lane1Of3 = {"151,forming,accelerating", "668,accelerating,cruising"};
    const QStringList lane2Of3 = {"113,forming,accelerating", "671,accelerating,cruising"};
    for (int v = 1; v <= 3; ++v) {
      QTest::addRow("length 3 lane 1 vehicle %d", v) << 3 << 700 << 1 << v << lane1Of3;
      QTest::addRow("length 3 lane 2 vehicle %d", v) << 3 << 700 << 2 << v << lane2Of3;
    }
    QTest::addRow("length 1 lane 1 vehicle 1")
        << 1 << 600 << 1 << 1 << QStringList{"19,forming,accelerating", "536,accelerating,cruising"};
    QTest::addRow("length 1 lane 2 vehicle 1")
        << 1 << 700 << 2 << 1 << QStringList{"77,forming,accelerating", "635,accelerating,cruising"};
  }
  void eventsOfKnownRuns() {
    QFETCH(int, length);
    QFETCH(int, ticks);
    QFETCH(int, lane);
    QFETCH(int, vehicle);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString events = dir.filePath("events.csv");
    const TCliResult r = Cli({"run", "--length", QString::number(length), "--ticks", QString::number(ticks),
                              "--seed", "1", "--events", events});
    QCOMPARE(r.Status, 0);
    QStringList found;
    for (const QByteArray& line : Lines(events).mid(1)) {
      const QList<QByteArray> f = line.split(',');
      if (f[1].toInt() == lane && f[2].toInt() == vehicle) found << QString(f[0] + "," + f[3] + "," + f[4]);
    }
    QCOMPARE(found, expected);
  }

  // Summary values that follow from the lane rules' timings (a tick is 0.0556 s).
  void summaryOfKnownRuns_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lane");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("expected");
    const QStringList one = {"--length", "1", "--ticks", "600"};
    // Vehicle k enters at tick 18k and starts accelerating at 18k + 1 and cruising at 18k + 518.
    QTest::newRow("length 1 lane 1 started") << one << "lane1" << "trains_started" << 33.0;
    QTest::newRow("length 1 lane 1 at line speed") << one << "lane1" << "trains_at_line_speed" << 4.0;
    QTest::newRow("length 1 lane 1 time to accelerate") << one << "lane1" << "max_time_to_accel_s" << 0.056;
    QTest::newRow("length 1 lane 1 time to line speed") << one << "lane1" << "mean_time_to_line_speed_s" << 28.801;
    QTest::newRow("length 1 nothing past the end") << one << "lane1" << "vehicles_past_end" << 0.0;
    // Lane 2: the train whose last vehicle is L starts at 18L + 59 and cruises at 18L + 617.
    const QStringList three = {"--length", "3", "--ticks", "700"};
    QTest::newRow("length 3 lane 2 started") << three << "lane2" << "trains_started" << 11.0;
    QTest::newRow("length 3 lane 2 at line speed") << three << "lane2" << "trains_at_line_speed" << 1.0;
    QTest::newRow("length 3 lane 2 time to line speed") << three << "lane2" << "max_time_to_line_speed_s" << 34.305;
    QTest::newRow("length 3 lane 2 no split") << three << "lane2" << "trains_split" << 0.0;
  }
  void summaryOfKnownRuns() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, lane);
    QFETCH(QString, key);
    QFETCH(double, expected);
    const TCliResult r = Cli(QStringList{"run", "--json", "--seed", "3"} + arguments);
    QCOMPARE(r.Status, 0);
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(r.Out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QCOMPARE(json["seed"].toInteger(), 3);
    QVERIFY(json[lane][key].isDouble());
    QCOMPARE(json[lane][key].toDouble(), expected);
  }

  // The comparison the tool exists for: both rules carry the inflow (one vehicle per 18
  // ticks, 3597.1 vehicles/h) at every default detector and length, and forming costs
  // travel time: lane 1 is faster with trains of one, lane 2 with trains of ten.
  void comparisonOfTheRules_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<double>("travel1");
    QTest::addColumn<double>("travel2");
    QTest::newRow("length 1") << 1 << 139.278 << 142.002;
    QTest::newRow("length 5") << 5 << 0.0 << 0.0;
    QTest::newRow("length 10") << 10 << 161.621 << 158.516;
  }
  void comparisonOfTheRules() {
    QFETCH(int, length);
    QFETCH(double, travel1);
    QFETCH(double, travel2);
    const TCliResult r = Cli({"run", "--length", QString::number(length), "--seed", "2", "--json"});
    QCOMPARE(r.Status, 0);
    QVERIFY2(r.Err.isEmpty(), r.Err.constData());  // no overlaps, no warning
    const QJsonDocument json = QJsonDocument::fromJson(r.Out);
    const double travel[] = {travel1, travel2};
    for (int lane = 0; lane < 2; ++lane) {
      const QJsonValue summary = json[lane == 0 ? "lane1" : "lane2"];
      const QJsonArray detectors = summary["detectors"].toArray();
      QCOMPARE(detectors.size(), 3);
      for (int d = 0; d < 3; ++d) {
        QCOMPARE(detectors[d]["at_m"].toInt(), QList<int>({1000, 2500, 5000})[d]);
        QCOMPARE(detectors[d]["flow_veh_h"].toDouble(), 3597.1);
        QVERIFY(detectors[d]["crossings"].toInt() > 100);
        QVERIFY(detectors[d]["first_tick"].toInt() < detectors[d]["last_tick"].toInt());
      }
      const QJsonValue times = summary["travel_time_s"];
      QVERIFY(times["min"].toDouble() <= times["mean"].toDouble() && times["mean"].toDouble() <= times["max"].toDouble());
      if (travel[lane] > 0) QCOMPARE(times["mean"].toDouble(), travel[lane]);
      QCOMPARE(summary["overlaps"].toInt(), 0);
      // Members of a train at line speed keep a positive gap; trains of one have no members' gap.
      if (length == 1) {
        QVERIFY(summary["min_line_gap_m"].isNull());
      } else {
        QVERIFY(summary["min_line_gap_m"].toDouble() > 0);
        QVERIFY(summary["min_line_time_gap_s"].toDouble() > 0);
      }
    }
  }

  // Lowering lane 2's length during a run makes vehicles pass through each other: the run
  // succeeds, says so on stderr once for lane 2, and counts the overlaps.
  void loweringLaneTwoWarnsOfOverlaps() {
    const TCliResult r = Cli({"run", "--length", "5", "--seed", "1", "--set-length2", "1500:2", "--json"});
    QCOMPARE(r.Status, 0);
    const QJsonDocument json = QJsonDocument::fromJson(r.Out);
    QCOMPARE(json["lane1"]["overlaps"].toInt(), 0);
    const int overlaps = json["lane2"]["overlaps"].toInt(), first = json["lane2"]["first_overlap_tick"].toInt();
    QVERIFY(overlaps > 0);
    QVERIFY(first >= 1500);
    QCOMPARE(r.Err, QByteArray("traincmp-cli: warning: lane 2: vehicles overlap (a gap below 0 m) from tick " +
                               QByteArray::number(first) + " on, " + QByteArray::number(overlaps) +
                               " vehicle-ticks in all\n"));
  }

  // A vehicle crosses X once position x 0.444 >= X in extended precision: at a position
  // whose product is exactly X it has crossed; one step below it has not.
  void crossingAtExactlyTheDetector() {
    bool found = false;
    for (int32_t x : {1000, 2500, 4000, 5000, 1234}) {
      long double p = static_cast<long double>(x) / MetresPerPixel;
      for (int i = 0; i < 8 && p * MetresPerPixel != x; ++i) p = p * MetresPerPixel < x ? nextafterl(p, 1e9L) : nextafterl(p, 0.0L);
      if (p * MetresPerPixel != static_cast<long double>(x)) continue;
      // The lowest position whose product is exactly X: the one below it falls short.
      while (nextafterl(p, 0.0L) * MetresPerPixel >= static_cast<long double>(x)) p = nextafterl(p, 0.0L);
      found = true;
      QVERIFY(Reached(p, x));
      QVERIFY(!Reached(nextafterl(p, 0.0L), x));
    }
    QVERIFY2(found, "a position exactly at a detector");
  }

  // Crossings in one tick of several detectors, and at the last tick of the run.
  void crossingsOfSeveralDetectorsAndTheLastTick() {
    QTemporaryDir dir;
    const QString whole = dir.filePath("whole.csv"), cut = dir.filePath("cut.csv");
    QCOMPARE(Cli({"run", "--length", "10", "--seed", "1", "--ticks", "2000", "--detector", "1001", "--detector", "1000",
                  "--crossings", whole}).Status, 0);
    const QList<QByteArray> lines = Lines(whole);
    QCOMPARE(lines.value(0), QByteArray("lane,vehicle,detector_m,tick,time_s"));
    std::tuple<int, int, int, int> previous{0, 0, 0, 0};
    std::map<std::pair<int, int>, std::vector<int>> ticksOf;  // (lane, vehicle) -> its crossing ticks
    for (int i = 1; i < lines.size(); ++i) {
      const QList<QByteArray> f = lines[i].split(',');
      QCOMPARE(f.size(), 5);
      QCOMPARE(f[4], QByteArray::number(f[3].toInt() * 0.0556, 'f', 4));  // the tick's time
      const std::tuple<int, int, int, int> key{f[3].toInt(), f[0].toInt(), f[1].toInt(), f[2].toInt()};
      QVERIFY2(previous < key, lines[i].constData());  // by tick, lane, vehicle, detector
      previous = key;
      ticksOf[{f[0].toInt(), f[1].toInt()}].push_back(f[3].toInt());
    }
    int both = 0;  // vehicles that crossed both detectors in one tick
    for (const auto& entry : ticksOf) {
      QCOMPARE(entry.second.size(), size_t(2));  // each detector once
      both += entry.second[0] == entry.second[1];
    }
    QVERIFY(both > 0);
    // A run that ends in the tick of a crossing still counts it.
    const QList<QByteArray> last = lines.back().split(',');
    const QString end = last[3];
    QCOMPARE(Cli({"run", "--length", "10", "--seed", "1", "--ticks", end, "--detector", "1000", "--detector", "1001",
                  "--crossings", cut}).Status, 0);
    QVERIFY(Lines(cut).contains(lines.back()));
  }

  // Flow over whole train cycles, on crossings made by hand: trains of two every 36 ticks.
  void flowOverWholeTrainCycles() {
    const std::vector<TCrossing> steady = {{10, 1, 1}, {12, 2, 1}, {46, 3, 2}, {48, 4, 2}, {82, 5, 3}, {84, 6, 3}};
    // 4 crossings from tick 10 up to the last train's first crossing at 82.
    const auto flow = FlowOverTrainCycles(steady);
    QVERIFY(flow.has_value());
    QCOMPARE(*flow, static_cast<double>(4.0L / (72.0L * SecondsPerTick) * 3600.0L));
    QVERIFY(!FlowOverTrainCycles({}).has_value());
    QVERIFY(!FlowOverTrainCycles({{10, 1, 1}, {12, 2, 1}}).has_value());  // one train
    // The vehicles whose train had not started by the end are one unfinished last train, left
    // out: here they close up behind one another, and as trains of one each they would make the
    // last cycle look shorter than it is.
    const auto unfinished = FlowOverTrainCycles({{10, 1, 1}, {12, 2, 1}, {46, 3, 2}, {48, 4, 2}, {82, 5, 0}, {83, 6, 0}});
    QVERIFY(unfinished.has_value());
    QCOMPARE(*unfinished, static_cast<double>(4.0L / (72.0L * SecondsPerTick) * 3600.0L));
    QVERIFY(!FlowOverTrainCycles({{10, 1, 0}, {28, 2, 0}, {46, 3, 0}}).has_value());  // one unfinished train
  }

  // At detectors inside the forming region vehicles cross before their train starts; the flow
  // there is still the inflow (3600 / (18 x 0.0556) = 3597.1 veh/h), its ceiling, as further on.
  void flowInTheFormingRegionIsTheInflow_data() {
    QTest::addColumn<int>("length");
    for (int length : {3, 7, 10}) QTest::addRow("length %d", length) << length;
  }
  void flowInTheFormingRegionIsTheInflow() {
    QFETCH(int, length);
    QStringList arguments{"run", "--length", QString::number(length), "--seed", "1", "--json"};
    const QList<int> detectors{37, 50, 75, 100, 125, 150, 1000};
    for (int x : detectors) arguments << "--detector" << QString::number(x);
    const TCliResult r = Cli(arguments);
    QCOMPARE(r.Status, 0);
    const QJsonDocument json = QJsonDocument::fromJson(r.Out);
    for (const char* lane : {"lane1", "lane2"}) {
      const QJsonArray found = json[lane]["detectors"].toArray();
      QCOMPARE(found.size(), detectors.size());
      for (const QJsonValue& d : found)
        QVERIFY2(d["flow_veh_h"].toDouble() == 3597.1,
                 qPrintable(QString("%1 at %2 m: %3").arg(lane).arg(d["at_m"].toInt()).arg(d["flow_veh_h"].toDouble())));
      QCOMPARE(json[lane]["inflow_veh_h"].toDouble(), 3597.1);
    }
  }

  // Overlaps count vehicle-ticks with a gap below 0 (not 0 itself); line-speed gaps only
  // between cruising members of one train.
  void gapsAndOverlapsOnAConstructedLane() {
    static TVehicle lane[VehicleCount + 1];
    static long double prior[VehicleCount + 1];
    static int32_t trains[VehicleCount + 1];
    for (int32_t v = 0; v <= VehicleCount; ++v) {
      lane[v] = TVehicle{};
      lane[v].Pos = -100.0L - v;
      lane[v].Forming = true;
      trains[v] = 0;
    }
    const long double pos[] = {0, 50, 40, 45, 45, 30, 20, 10};  // vehicle 3 ahead of 2; 4 level with 3
    for (int32_t v = 0; v <= VehicleCount; ++v) prior[v] = lane[v].Pos - 1.0L;  // 8 m/s
    for (int32_t v = 1; v <= 7; ++v) {
      lane[v].Pos = pos[v];
      prior[v] = pos[v] - 1.0L;
    }
    for (int32_t v = 5; v <= 7; ++v) {
      lane[v].Forming = false;
      lane[v].Cruising = true;
      prior[v] = pos[v] - 5.25L;  // 42 m/s
    }
    trains[5] = 3, trains[6] = 3, trains[7] = 4;  // 5 and 6 one train, 7 the next
    TGapTally tally;
    for (int32_t tick = 7; tick <= 9; ++tick) TallyGaps(lane, prior, trains, tick, tally);
    QCOMPARE(tally.Overlaps, int64_t(3));
    QCOMPARE(tally.FirstOverlapTick, 7);
    QVERIFY(tally.LineGap.Have);
    QCOMPARE(tally.LineGap.Vehicle, 6);
    QCOMPARE(tally.LineGap.Value, (30.0L - 20.0L) * MetresPerPixel);
    // 5.25 px a tick is 5.25 x 0.444 m / 0.0556 s = 41.924 m/s.
    QCOMPARE(tally.LineTimeGap.Value, (30.0L - 20.0L) * MetresPerPixel / (5.25L * 0.444L / 0.0556L));
    QCOMPARE(tally.FormingGap.Value, (40.0L - 45.0L) * MetresPerPixel);
  }

  // Acceleration and jerk on a constructed lane, where they are known: vehicle 1 forms
  // with a move growing by 0.1 px every tick (a constant acceleration, no jerk), vehicle 2
  // cruises with one slower tick (a known jerk), vehicle 3 is queued and vehicle 4 past the
  // end: neither counts.
  void comfortOnAConstructedLane() {
    static TVehicle lane[VehicleCount + 1];
    static TMotion motion[VehicleCount + 1];
    static long double prior[VehicleCount + 1];
    for (int32_t v = 0; v <= VehicleCount; ++v) {
      lane[v] = TVehicle{};
      lane[v].Pos = -1000.0L - v;
      lane[v].Forming = true;
      motion[v] = TMotion{};
      prior[v] = lane[v].Pos;
    }
    lane[2].Forming = false;
    lane[2].Cruising = true;
    lane[4].Forming = false;
    lane[4].Cruising = true;
    const long double moves2[] = {5, 5, 5, 4, 5, 5, 5};  // vehicle 2's move in ticks 1..7
    long double pos[5] = {0, 10, 100, -20, 20000};
    TComfortTally tally;
    for (int32_t tick = 0; tick <= 7; ++tick) {
      if (tick > 0) {
        pos[1] += 1.0L + 0.1L * tick;
        pos[2] += moves2[tick - 1];
        pos[3] += 0.5L;
        pos[4] += 5;
      }
      for (int32_t v = 1; v <= 4; ++v) lane[v].Pos = pos[v];
      TallyComfort(lane, prior, motion, tick, tally, -32.0L);
      for (int32_t v = 1; v <= 4; ++v) prior[v] = pos[v];
    }
    const long double k = 0.444L / 0.0556L / 0.0556L;  // m/s^2 for a change of move of 1 px per tick
    const auto near = [](long double value, long double expected) { return std::fabs(value - expected) <= 1e-9L * (1 + std::fabs(expected)); };
    // Forming: an acceleration of 0.1 x k in ticks 2..7, a jerk of 0 in ticks 3..7.
    QCOMPARE(tally.AccelTicks[0], int64_t(6));
    QVERIFY(near(AccelOf(tally.Accel[0].Value), 0.1L * k));
    QCOMPARE(tally.Accel[0].Vehicle, 1);
    QVERIFY(near(AccelOf(std::sqrt(tally.AccelSquares[0] / 6)), 0.1L * k));
    QCOMPARE(tally.JerkTicks[0], int64_t(5));
    QVERIFY(near(JerkOf(tally.Jerk[0].Value), 0));
    // Manoeuvres: accelerations 0, 0, -k, +k, 0, 0 in ticks 2..7; jerks 0, -k, 2k, -k, 0 (/ 0.0556 s) in ticks 3..7.
    QCOMPARE(tally.AccelTicks[1], int64_t(6));
    QVERIFY(near(AccelOf(tally.Accel[1].Value), k));
    QCOMPARE(tally.Accel[1].Tick, 4);  // the first of the two
    QCOMPARE(tally.Accel[1].Vehicle, 2);
    QCOMPARE(tally.Accel[1].PositionMetres, 119.0L * MetresPerPixel);
    QVERIFY(near(AccelOf(std::sqrt(tally.AccelSquares[1] / 6)), k * std::sqrt(2.0L / 6)));
    QCOMPARE(tally.JerkTicks[1], int64_t(5));
    QVERIFY(near(JerkOf(tally.Jerk[1].Value), 2 * k / 0.0556L));
    QCOMPARE(tally.Jerk[1].Tick, 5);
    QVERIFY(near(JerkOf(std::sqrt(tally.JerkSquares[1] / 5)), k / 0.0556L * std::sqrt(6.0L / 5)));
  }

  // The trace's speeds, accelerations and jerks follow from its own positions and times: a
  // move of p pixels in a tick is p x 0.444 m / 0.0556 s (cruising: 41.9245 m/s, not 42), and
  // so on by differences over 0.0556 s; a trace every 7 ticks has the rows of a trace every tick.
  void traceMotionFollowsPositions() {
    QTemporaryDir dir;
    const QString every = dir.filePath("every.csv"), sparse = dir.filePath("sparse.csv");
    const QStringList common{"run", "--length", "4", "--seed", "1", "--ticks", "900", "--vehicles", "1:12", "--to", "900"};
    QCOMPARE(Cli(common + QStringList{"--trace", every, "--every", "1"}).Status, 0);
    QCOMPARE(Cli(common + QStringList{"--trace", sparse, "--every", "7"}).Status, 0);
    const QList<QByteArray> lines = Lines(every);
    // Per lane and vehicle: position and speed, acceleration by tick, computed here.
    std::map<std::pair<int, int>, std::map<int, std::array<long double, 3>>> seen;
    std::map<std::pair<int, int>, QByteArray> state;  // in the tick before
    std::map<int, QByteArray> rowOf;
    int cruising = 0;
    for (int i = 1; i < lines.size(); ++i) {
      const QList<QByteArray> f = lines[i].split(',');
      const int tick = f[0].toInt();
      auto& track = seen[{f[1].toInt(), f[2].toInt()}];
      const long double pos = std::strtold(f[4].constData(), nullptr);
      long double speed = 0, accel = 0;
      if (track.count(tick - 1)) {
        speed = (pos - track[tick - 1][0]) * 0.444L / 0.0556L;
        QVERIFY2(std::fabs(f[7].toDouble() - speed) <= 0.00005 + 1e-9, lines[i].constData());
        // Cruising in this tick and the one before: 5.25 px a tick.
        if (f[3] == "cruising" && state[{f[1].toInt(), f[2].toInt()}] == "cruising" && ++cruising)
          QCOMPARE(f[7], QByteArray("41.9245"));
      }
      if (track.count(tick - 2)) {
        accel = (speed - track[tick - 1][1]) / 0.0556L;
        QVERIFY2(std::fabs(f.value(13).toDouble() - accel) <= 0.00005 + 1e-9, lines[i].constData());
      } else {
        QVERIFY2(f.value(13).isEmpty() == (tick < 2), lines[i].constData());
      }
      if (track.count(tick - 3)) {
        QVERIFY2(std::fabs(f.value(14).toDouble() - (accel - track[tick - 1][2]) / 0.0556L) <= 0.00005 + 1e-9,
                 lines[i].constData());
      } else {
        QVERIFY2(f.value(14).isEmpty() == (tick < 3), lines[i].constData());
      }
      track[tick] = {pos, speed, accel};
      state[{f[1].toInt(), f[2].toInt()}] = f[3];
      if (tick % 7 == 0) rowOf[i] = lines[i];
    }
    QVERIFY(cruising > 0);
    QCOMPARE(lines.value(0).split(',').mid(13, 2), QList<QByteArray>({"accel_mps2", "jerk_mps3"}));
    QList<QByteArray> expected{lines[0]};
    for (const auto& row : rowOf) expected << row.second;
    QCOMPARE(Lines(sparse), expected);
  }

  // The summary's largest acceleration and jerk and their root mean squares are those of the
  // trace's vehicles on the track, from the tick each enters.
  void comfortSummaryAgreesWithTheTrace() {
    QTemporaryDir dir;
    const QString trace = dir.filePath("t.csv");
    const TCliResult r = Cli({"run", "--length", "3", "--seed", "1", "--ticks", "700", "--json", "--trace", trace,
                              "--every", "1", "--on-track"});
    QCOMPARE(r.Status, 0);
    const QJsonDocument json = QJsonDocument::fromJson(r.Out);
    struct TFound {
      double MaxAccel = -1, MaxJerk = -1, Accel2 = 0, Jerk2 = 0;
      int AccelTicks = 0, JerkTicks = 0, AccelTick = 0, AccelVehicle = 0;
    };
    std::map<std::pair<int, int>, TFound> found;  // (lane, group)
    for (const QByteArray& line : Lines(trace).mid(1)) {
      const QList<QByteArray> f = line.split(',');
      TFound& g = found[{f[1].toInt(), f[3] == "forming" ? 0 : 1}];
      if (!f[13].isEmpty()) {
        const double a = f[13].toDouble();
        if (std::fabs(a) > g.MaxAccel) g.MaxAccel = std::fabs(a), g.AccelTick = f[0].toInt(), g.AccelVehicle = f[2].toInt();
        g.Accel2 += a * a, ++g.AccelTicks;
      }
      if (!f[14].isEmpty()) {
        const double j = f[14].toDouble();
        g.MaxJerk = std::max(g.MaxJerk, std::fabs(j));
        g.Jerk2 += j * j, ++g.JerkTicks;
      }
    }
    for (int lane = 1; lane <= 2; ++lane)
      for (int group = 0; group < 2; ++group) {
        const TFound& g = found[{lane, group}];
        const QJsonValue c = json[lane == 1 ? "lane1" : "lane2"][group == 0 ? "comfort_forming" : "comfort_manoeuvres"];
        QVERIFY(g.AccelTicks > 0 && g.JerkTicks > 0);
        QVERIFY(std::fabs(c["max_accel_mps2"].toDouble() - g.MaxAccel) <= 0.0006);
        QCOMPARE(c["max_accel_tick"].toInt(), g.AccelTick);
        QCOMPARE(c["max_accel_vehicle"].toInt(), g.AccelVehicle);
        QVERIFY(std::fabs(c["max_jerk_mps3"].toDouble() - g.MaxJerk) <= 0.0006);
        QVERIFY(std::fabs(c["rms_accel_mps2"].toDouble() - std::sqrt(g.Accel2 / g.AccelTicks)) <= 0.0006);
        QVERIFY(std::fabs(c["rms_jerk_mps3"].toDouble() - std::sqrt(g.Jerk2 / g.JerkTicks)) <= 0.0006);
      }
  }

  // The recorder's sweep from the passes' log, which passes over vehicles cruising steadily
  // and decides from doubles where they settle it, gives every figure of a run bit for bit as
  // the sweep that reads every extended position does: whole runs with trains cruising past
  // the binades of their positions and the detectors, lane 2's length changed (trains of other
  // sizes braking and splitting), overlapping vehicles, detectors of the user's.
  void moveLogKeepsEveryFigure_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("seed");
    QTest::addColumn<QList<int>>("changes");    // tick, length, ...
    QTest::addColumn<QList<int>>("detectors");  // empty: the default ones
    QTest::addColumn<QList<int>>("criterion");  // hundredths of a metre and of a second; empty: none
    QTest::newRow("length 10") << 10 << 1 << QList<int>{} << QList<int>{} << QList<int>{};
    QTest::newRow("length 2") << 2 << 5 << QList<int>{} << QList<int>{} << QList<int>{};
    QTest::newRow("length 7, lane 2 changed twice") << 7 << 3 << QList<int>{1500, 2, 2500, 9} << QList<int>{}
                                                    << QList<int>{};
    QTest::newRow("length 5, lane 2 lowered: overlaps") << 5 << 1 << QList<int>{1500, 2} << QList<int>{} << QList<int>{};
    QTest::newRow("length 4, detectors of the user's") << 4 << 2 << QList<int>{} << QList<int>{300, 1234, 4200}
                                                       << QList<int>{};
    // Conflicts among trains cruising steadily, which the log's sweep passes over only when clear.
    QTest::newRow("length 10, at least 3.6 m and 0.08 s") << 10 << 1 << QList<int>{} << QList<int>{}
                                                         << QList<int>{360, 8};
  }
  void moveLogKeepsEveryFigure() {
    QFETCH(int, length);
    QFETCH(int, seed);
    QFETCH(QList<int>, changes);
    QFETCH(QList<int>, detectors);
    QFETCH(QList<int>, criterion);
    TRunOptions options;
    if (!criterion.isEmpty()) {
      options.Criterion.MinGapM = criterion[0] / 100.0L;
      options.Criterion.MinTimeGapS = criterion[1] / 100.0L;
    }
    options.Length = length;
    options.Seed = static_cast<uint64_t>(seed);
    for (qsizetype i = 0; i + 1 < changes.size(); i += 2) options.LengthChanges.push_back({changes[i], changes[i + 1]});
    if (!detectors.isEmpty()) options.Detectors.assign(detectors.begin(), detectors.end());
    // Without the trains' smallest gaps, which the plain run does not note, every other figure
    // is the same.
    const TRunResult plain = RunOnce(options, nullptr);
    options.TrainGaps = true;
    const TRunResult logged = RunOnce(options, nullptr);
    // Where the run leaves every vehicle, settled: the passes with the log leave some unvisited.
    auto positions = std::make_unique<long double[]>(2 * (VehicleCount + 1));
    for (int v = 0; v <= VehicleCount; ++v) {
      positions[v] = Lane1[v].Pos;
      positions[VehicleCount + 1 + v] = Lane2[v].Pos;
    }
    options.MoveLog = false;
    const TRunResult read = RunOnce(options, nullptr);
    for (int v = 1; v <= FleetSize; ++v)
      for (int lane = 0; lane < 2; ++lane) {
        const long double a = positions[lane * (VehicleCount + 1) + v];
        const long double b = (lane == 0 ? Lane1 : Lane2)[v].Pos;
        if (std::memcmp(&a, &b, 10) != 0)
          QFAIL(qPrintable(QString("lane %1 vehicle %2: %3 with the log, %4 without")
                               .arg(lane + 1).arg(v).arg(static_cast<double>(a), 0, 'g', 21).arg(static_cast<double>(b), 0, 'g', 21)));
      }
    for (int lane = 0; lane < 2; ++lane) {
      QCOMPARE(FiguresOf(logged.Lanes[lane]), FiguresOf(read.Lanes[lane]));
      // The trains' smallest gaps, their trend and the conflicts, to the bit.
      const TLaneSummary &a = logged.Lanes[lane], &b = read.Lanes[lane];
      QCOMPARE(logged.TrainGaps[lane].size(), read.TrainGaps[lane].size());
      QVERIFY(std::memcmp(logged.TrainGaps[lane].data(), read.TrainGaps[lane].data(),
                          read.TrainGaps[lane].size() * sizeof(double)) == 0);
      QCOMPARE(a.Conflicts, b.Conflicts);
      QCOMPARE(QList<int>({a.FirstConflictTick, a.FirstConflictVehicle, a.FirstConflictTrain, a.FirstConflictSeat,
                           int(a.FirstConflictState), int(a.FirstConflictAheadState), a.VehiclesEntered,
                           a.ProjectedConflictVehicle, a.Sustained}),
               QList<int>({b.FirstConflictTick, b.FirstConflictVehicle, b.FirstConflictTrain, b.FirstConflictSeat,
                           int(b.FirstConflictState), int(b.FirstConflictAheadState), b.VehiclesEntered,
                           b.ProjectedConflictVehicle, b.Sustained}));
      QCOMPARE(a.GapTrend, b.GapTrend);
      if (criterion.isEmpty()) QCOMPARE(a.Conflicts, a.Overlaps);
      QVERIFY(!logged.TrainGaps[lane].empty() && a.GapTrend);
      const TLaneSummary& p = plain.Lanes[lane];
      QCOMPARE(FiguresOf(p), FiguresOf(a));
      QCOMPARE(QList<long long>({p.Conflicts, p.FirstConflictTick, p.FirstConflictVehicle, p.FirstConflictTrain,
                                 p.FirstConflictSeat, int(p.FirstConflictState), int(p.FirstConflictAheadState),
                                 p.VehiclesEntered}),
               QList<long long>({a.Conflicts, a.FirstConflictTick, a.FirstConflictVehicle, a.FirstConflictTrain,
                                 a.FirstConflictSeat, int(a.FirstConflictState), int(a.FirstConflictAheadState),
                                 a.VehiclesEntered}));
      QVERIFY(plain.TrainGaps[lane].empty() && !p.GapTrend && p.TrendTrains == 0);
      // The figures the log's shortcuts bear on are there to compare.
      QVERIFY(logged.Lanes[lane].LineGap.Value && logged.Lanes[lane].LineTimeGap.Value);
      QVERIFY(logged.Lanes[lane].Comfort[1].RmsJerk && logged.Lanes[lane].TravelMean);
    }
    if (changes == QList<int>{1500, 2}) QVERIFY(logged.Lanes[1].Overlaps > 0);
    if (!criterion.isEmpty()) QVERIFY(logged.Lanes[0].Conflicts > 0 && logged.Lanes[1].Conflicts > 0);
  }

  // The trace keeps only the rows asked for: one lane, a range of vehicles, a range of
  // ticks, vehicles on the track.
  void traceFilters() {
    QTemporaryDir dir;
    const QString trace = dir.filePath("t.csv");
    QCOMPARE(Cli({"run", "--length", "3", "--seed", "1", "--ticks", "900", "--trace", trace, "--every", "100", "--lane",
                  "2", "--vehicles", "5:30", "--from", "300", "--to", "700", "--on-track"}).Status, 0);
    const QList<QByteArray> lines = Lines(trace);
    QVERIFY(lines.size() > 20);
    std::set<int> ticks;
    for (int i = 1; i < lines.size(); ++i) {
      const QList<QByteArray> f = lines[i].split(',');
      QCOMPARE(f[1].toInt(), 2);
      QVERIFY(f[2].toInt() >= 5 && f[2].toInt() <= 30);
      ticks.insert(f[0].toInt());
      const double metres = f[6].toDouble();
      QVERIFY(metres >= 0 && metres < 5000);
      QVERIFY(!f[10].isEmpty());  // on the track, with a vehicle ahead: a gap
    }
    QCOMPARE(ticks, (std::set<int>{300, 400, 500, 600, 700}));
  }

  // run's and compare's JSON objects end with where they came from: the program, the command
  // line as given, the scenario with its grids as written, the horizon and the criterion.
  void jsonSaysWhereItCameFrom_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("objects");
    QTest::addColumn<QString>("sweep");  // as written, or empty
    QTest::newRow("run") << "run --length 3 --ticks 300 --seed 1 --set spacing_px=14 --min-gap-m 0.5 --json" << 1
                         << "";
    QTest::newRow("compare, a grid") << "compare --lengths 2,3 --ticks 300 --sweep spacing_px=12:16:2 --json" << 6
                                     << "spacing_px=12:16:2";
  }
  void jsonSaysWhereItCameFrom() {
    QFETCH(QString, command);
    QFETCH(int, objects);
    QFETCH(QString, sweep);
    const QStringList words = command.split(' ');
    const TCliResult r = Cli(words);
    QCOMPARE(r.Status, 0);
    const QJsonDocument document = QJsonDocument::fromJson(r.Out);
    const QJsonArray items = document.isArray() ? document.array() : QJsonArray{document.object()};
    QCOMPARE(items.size(), objects);
    // The last member of each object, on its own line.
    const QList<QByteArray> lines = r.Out.split('\n');
    int last = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
      if (lines[i].trimmed().startsWith("\"provenance\": ")) last += lines[i + 1].trimmed().startsWith('}');
    QCOMPARE(last, objects);
    for (const QJsonValue item : items) {
      const QJsonObject p = item["provenance"].toObject();
      QCOMPARE(p["program"].toString(), QString("traincmp-cli"));
      QVERIFY(!p["version"].toString().isEmpty());
      QStringList given;
      for (const QJsonValue word : p["command_line"].toArray()) given << word.toString();
      QCOMPARE(given, QStringList{"traincmp-cli"} + words);
      QCOMPARE(p["ticks"].toInt(), 300);
      if (sweep.isEmpty()) {
        QCOMPARE(p["sweeps"].toArray().size(), 0);
        QCOMPARE(p["scenario"]["spacing_px"].toInt(), 14);
        QCOMPARE(p["criterion"]["min_gap_m"].toDouble(), 0.5);
      } else {
        QCOMPARE(p["sweeps"].toArray(), QJsonArray{sweep});
        QCOMPARE(p["lengths"].toString(), QString("2,3"));
        QCOMPARE(p["criterion"]["min_gap_m"].toDouble(), 0.0);
      }
    }
  }

  // run --csv has compare's columns; compare --json is a list of what run --json prints.
  void oneShapeForRunAndCompare() {
    QTemporaryDir dir;
    const QString runCsv = dir.filePath("run.csv"), compareCsv = dir.filePath("compare.csv");
    const TCliResult run = Cli({"run", "--length", "3", "--seed", "0", "--ticks", "1500", "--json", "--csv", runCsv});
    QCOMPARE(run.Status, 0);
    const TCliResult compare =
        Cli({"compare", "--lengths", "5,3", "--ticks", "1500", "--json", "--csv", compareCsv});
    QCOMPARE(compare.Status, 0);
    const QJsonArray list = QJsonDocument::fromJson(compare.Out).array();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0]["length"].toInt(), 3);  // in ascending order
    QCOMPARE(list[1]["length"].toInt(), 5);
    // The same object, each with its own command line.
    QJsonObject item = list[0].toObject(), alone = QJsonDocument::fromJson(run.Out).object();
    QCOMPARE(item["provenance"].toObject()["command_line"].toArray().at(1).toString(), "compare");
    QCOMPARE(alone["provenance"].toObject()["command_line"].toArray().at(1).toString(), "run");
    item.remove("provenance");
    alone.remove("provenance");
    QCOMPARE(item, alone);
    const QList<QByteArray> runLines = Lines(runCsv), compareLines = Lines(compareCsv);
    QCOMPARE(runLines.size(), 3);
    QCOMPARE(compareLines.size(), 5);
    // compare's rows add their horizon and trend after run's metrics; the energy measure's
    // columns end the rows of both.
    const qsizetype energy = runLines[0].count(",energy_");
    QCOMPARE(energy, 8);
    for (qsizetype i = 0; i < 3; ++i) {
      const QList<QByteArray> a = runLines[i].split(','), b = compareLines[i].split(',');
      QVERIFY2(b.size() > a.size(), qPrintable(QString::number(i)));
      QCOMPARE(b.mid(0, a.size() - energy), a.mid(0, a.size() - energy));
      QCOMPARE(b.mid(b.size() - energy), a.mid(a.size() - energy));
    }
  }

  // Lane 2 follows a length change from the tick it is made; lane 1 keeps its set-up.
  void lengthChangeReachesLaneTwoOnly() {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.csv"), changed = dir.filePath("changed.csv");
    QCOMPARE(Cli({"run", "--length", "3", "--ticks", "300", "--seed", "1", "--events", plain}).Status, 0);
    QCOMPARE(Cli({"run", "--length", "3", "--ticks", "300", "--seed", "1", "--set-length2", "100:1", "--events",
                  changed}).Status, 0);
    auto laneLines = [](const QString& path, const char* lane) {
      QList<QByteArray> out;
      for (const QByteArray& l : Lines(path))
        if (l.split(',').value(1) == lane) out << l;
      return out;
    };
    QCOMPARE(laneLines(changed, "1"), laneLines(plain, "1"));
    QVERIFY(laneLines(changed, "2") != laneLines(plain, "2"));
  }

  void badUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("length 0") << QStringList{"run", "--length", "0"} << 2 << "--length";
    QTest::newRow("length 11") << QStringList{"run", "--length", "11"} << 2 << "--length must be a whole number from 1 to 10,";
    QTest::newRow("length missing") << QStringList{"run"} << 2 << "--length";
    QTest::newRow("length not a number") << QStringList{"run", "--length", "3x"} << 2 << "--length";
    QTest::newRow("ticks 0") << QStringList{"run", "--length", "3", "--ticks", "0"} << 2 << "--ticks";
    QTest::newRow("ticks 5001") << QStringList{"run", "--length", "3", "--ticks", "5001"} << 2 << "--ticks must be a whole number from 1 to 5000,";
    QTest::newRow("set-length2 without colon") << QStringList{"run", "--length", "3", "--set-length2", "5"} << 2 << "--set-length2";
    QTest::newRow("set-length2 tick 0") << QStringList{"run", "--length", "3", "--set-length2", "0:3"} << 2 << "--set-length2";
    QTest::newRow("set-length2 length 11") << QStringList{"run", "--length", "3", "--set-length2", "10:11"} << 2 << "--set-length2";
    QTest::newRow("set-length2 after the run") << QStringList{"run", "--length", "3", "--ticks", "50", "--set-length2", "60:2"} << 2 << "TICK 1 to the last tick 50 and LENGTH 1 to 10,";
    QTest::newRow("at beyond the run") << QStringList{"run", "--length", "3", "--ticks", "50", "--picture", "p.png", "--at", "51"} << 2 << "--at must be a whole number from 0 to the last tick 50,";
    QTest::newRow("unknown option") << QStringList{"run", "--length", "3", "--bogus"} << 2 << "bogus";
    QTest::newRow("unknown command") << QStringList{"fly"} << 2 << "fly";
    QTest::newRow("no command") << QStringList{} << 2 << "command";
    QTest::newRow("compare ticks 5001") << QStringList{"compare", "--ticks", "5001"} << 2 << "--ticks";
    QTest::newRow("detector 0") << QStringList{"run", "--length", "3", "--detector", "0"} << 2 << "--detector";
    QTest::newRow("detector beyond the end") << QStringList{"run", "--length", "3", "--detector", "5001"} << 2 << "metres from 1 to 5000,";
    QTest::newRow("detector twice") << QStringList{"run", "--length", "3", "--detector", "7", "--detector", "7"} << 2 << "--detector";
    QTest::newRow("lane 3") << QStringList{"run", "--length", "3", "--trace", "t.csv", "--lane", "3"} << 2 << "--lane must be 1 or 2,";
    QTest::newRow("vehicles backwards") << QStringList{"run", "--length", "3", "--trace", "t.csv", "--vehicles", "9:2"} << 2 << "--vehicles takes A:B with 1 <= A <= B <= 1000,";
    QTest::newRow("from after to") << QStringList{"run", "--length", "3", "--trace", "t.csv", "--from", "90", "--to", "20"} << 2 << "--from";
    QTest::newRow("on-track without a trace") << QStringList{"run", "--length", "3", "--on-track"} << 2 << "--on-track";
    QTest::newRow("lengths repeated") << QStringList{"compare", "--lengths", "1,1"} << 2 << "--lengths";
    QTest::newRow("lengths 11") << QStringList{"compare", "--lengths", "2,11"} << 2 << "--lengths takes train lengths 1 to 10 as";
    QTest::newRow("length twice") << QStringList{"run", "--length", "3", "--length", "5"} << 2 << "--length";
    QTest::newRow("events twice") << QStringList{"run", "--length", "3", "--events", "x.csv", "--events", "y.csv"} << 2 << "--events";
    QTest::newRow("compare csv twice") << QStringList{"compare", "--csv", "x.csv", "--csv", "y.csv"} << 2 << "--csv";
    QTest::newRow("argument after --version") << QStringList{"--version", "foo"} << 2 << "foo";
    QTest::newRow("argument after --help") << QStringList{"--help", "run"} << 2 << "--help";
    QTest::newRow("option after run --help") << QStringList{"run", "--help", "--length", "3"} << 2 << "--help";
    QTest::newRow("unwritable events") << QStringList{"run", "--length", "3", "--ticks", "10", "--events", "/nonexistent-dir/e.csv"} << 1 << "/nonexistent-dir/e.csv";
    QTest::newRow("unwritable picture") << QStringList{"run", "--length", "3", "--ticks", "10", "--picture", "/nonexistent-dir/p.png"} << 1 << "/nonexistent-dir/p.png";
    QTest::newRow("unwritable profiles") << QStringList{"profiles", "--csv", "/nonexistent-dir/p.csv"} << 1 << "/nonexistent-dir/p.csv";
    QTest::newRow("unwritable video") << QStringList{"run", "--length", "3", "--ticks", "10", "--video", "/nonexistent-dir/v.mp4"} << 1 << "/nonexistent-dir/v.mp4";
    const QStringList video{"run", "--length", "3", "--ticks", "100", "--video", "v.mp4"};
    QTest::newRow("video of another format") << QStringList{"run", "--length", "3", "--video", "v.avi"} << 2 << "--video";
    QTest::newRow("fps 0") << video + QStringList{"--fps", "0"} << 2 << "--fps";
    QTest::newRow("fps 121") << video + QStringList{"--fps", "121"} << 2 << "--fps must be a whole number from 1 to 120,";
    QTest::newRow("fps not whole") << video + QStringList{"--fps", "29.97"} << 2 << "--fps";
    QTest::newRow("frame-every 0") << video + QStringList{"--frame-every", "0"} << 2 << "--frame-every";
    QTest::newRow("frame-every 5001") << video + QStringList{"--frame-every", "5001"} << 2 << "ticks from 1 to 5000,";
    QTest::newRow("frame-every negative") << video + QStringList{"--frame-every", "-3"} << 2 << "--frame-every";
    QTest::newRow("video from 0") << video + QStringList{"--from", "0"} << 2 << "--from";
    QTest::newRow("video to beyond the run") << video + QStringList{"--to", "101"} << 2 << "--to";
    QTest::newRow("video from after to") << video + QStringList{"--from", "60", "--to", "59"} << 2 << "--from";
    QTest::newRow("fps without a video") << QStringList{"run", "--length", "3", "--fps", "30"} << 2 << "--fps needs --video";
    QTest::newRow("frame-every without a video") << QStringList{"run", "--length", "3", "--frame-every", "2"} << 2 << "--frame-every needs --video";
    QTest::newRow("to without a trace or video") << QStringList{"run", "--length", "3", "--to", "20"} << 2 << "--to needs --trace FILE or --video FILE";
    for (const char* option : {"events", "trace", "crossings", "csv", "space-time"})
      QTest::newRow(qPrintable(QString("empty %1 name").arg(option)))
          << QStringList{"run", "--length", "3", QString("--") + option, ""} << 2 << QString("--") + option;
    QTest::newRow("empty compare csv name") << QStringList{"compare", "--csv", ""} << 2 << "--csv";
    QTest::newRow("empty profiles csv name") << QStringList{"profiles", "--csv", ""} << 2 << "--csv";
    QTest::newRow("video and events to standard output") << video.mid(0, 6) + QStringList{"-", "--events", "-"} << 2 << "standard output";
    // Ranges: the message names the limits in force, the run's own where they follow it.
    const QStringList shortTrace{"run", "--length", "3", "--ticks", "700", "--trace", "t.csv"};
    const QStringList spaceTime{"run", "--length", "3", "--space-time", "s.png"};
    QTest::newRow("to range") << shortTrace + QStringList{"--to", "701"} << 2 << "a tick from 1 to the last tick 700,";
    QTest::newRow("every range") << shortTrace + QStringList{"--every", "5001"} << 2 << "a whole number from 1 to 5000,";
    QTest::newRow("time range of a whole run") << spaceTime + QStringList{"--time", "0:1e10"} << 2
                                               << "--time takes A:B with 0 <= A < B <= 278, not '0:1e10'";
    QTest::newRow("time range of a short run")
        << spaceTime + QStringList{"--ticks", "700", "--time", "10:38.93"} << 2 << "--time takes A:B with 0 <= A < B <= 38.92,";
    QTest::newRow("time range backwards") << spaceTime + QStringList{"--time", "9:8"} << 2 << "0 <= A < B <= 278,";
    QTest::newRow("distance range") << spaceTime + QStringList{"--distance", "0:5001"} << 2
                                    << "--distance takes A:B with 0 <= A < B <= 5000,";
  }
  // One line on stderr that names the problem, the exit status, nothing on stdout, and no
  // file left in the working directory.
  void badUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QByteArray err = Refused(arguments, status);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
  }

  // What the option table declares, each command enforces: a number just outside its range is
  // refused with the range the table gives, and an option without what it needs is refused
  // naming it, whatever the rest of the command line. A command that leaves one of its
  // options out of its checks fails here.
  void declaredRulesAreEnforced_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("start");  // how the message starts, after the program's name
    QTest::addColumn<QStringList>("names");  // what it names further on
    for (const TCommandSpec* command : Commands) {
      for (const TOptionSpec& o : command->Options) {
        const QString name = QString("--") + o.Name;
        QStringList required;
        for (const TOptionSpec& r : command->Options)
          if (r.Required && &r != &o) required << QString("--") + r.Name << QString::number(r.Lo);
        const QStringList given = QStringList{command->Name} + required;
        // The row's name as bytes that live to the end of the statement that names the row.
        const auto row = [&](const QString& value) { return QString("%1 %2 %3").arg(command->Name, name, value).toUtf8(); };
        if (o.Needs) {
          QStringList value;
          if (o.Value) value << (o.Kind == TKind::WholeRange ? QString("%1:%1").arg(o.Lo)
                                 : o.Kind == TKind::DecimalRange ? QString("0:1") : QString::number(o.Lo));
          QTest::newRow(row("alone").constData()) << given + QStringList{name} + value
                                     << QString("%1 needs %2 (see traincmp-cli %3 --help)\n").arg(name, o.Needs, command->Name)
                                     << QStringList();
        }
        // With the first option it needs, naming a file of that option's first extension.
        QStringList needed;
        if (o.Needs) {
          const QString option = QString(o.Needs).split(' ').first();
          const TOptionSpec& n = *OptionOf(*command, option.mid(2).toStdString());
          needed << option << "out." + QString(n.Extensions ? n.Extensions : "csv").split(' ').first();
        }
        const bool throughTheRun = o.Hi == ThroughTheRun;
        const int64_t hi = throughTheRun ? LastTick : o.Hi;
        const QString range = QString::fromStdString(
            RangeText(o, throughTheRun ? "the last tick " + std::to_string(LastTick) : HighText(o)));
        QStringList outside;
        if ((o.Kind == TKind::Whole || o.Kind == TKind::Tick || o.Kind == TKind::Lane) && o.Lo > 0)
          outside << QString::number(o.Lo - 1);
        if (o.Kind == TKind::Whole || o.Kind == TKind::Tick || o.Kind == TKind::Lane || o.Kind == TKind::WholeList)
          outside << QString::number(hi + 1);
        if (o.Kind == TKind::WholeRange) outside << QString("%1:%2").arg(o.Lo).arg(hi + 1);
        for (const QString& value : outside)
          QTest::newRow(row(value).constData()) << given + needed + QStringList{name, value} << name + " "
                                    << QStringList{range, "not '" + value + "'"};
      }
    }
  }
  void declaredRulesAreEnforced() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, start);
    QFETCH(QStringList, names);
    const QByteArray err = Refused(arguments, 2);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(err.startsWith("traincmp-cli: " + start.toUtf8()), err.constData());
    for (const QString& named : names) QVERIFY2(err.contains(named.toUtf8()), err.constData());
  }

  // The seed fixes the colours; a run without one prints the seed that repeats it.
  void seedRepeatsColours() {
    QTemporaryDir dir;
    auto trace = [&](const QString& name, const QStringList& seed) {
      const QString path = dir.filePath(name);
      const TCliResult r = Cli(QStringList{"run", "--length", "2", "--ticks", "100", "--json", "--trace", path} + seed);
      return std::make_pair(Contents(path), QJsonDocument::fromJson(r.Out)["seed"].toVariant().toULongLong());
    };
    const auto first = trace("a.csv", {"--seed", "42"});
    const auto second = trace("b.csv", {"--seed", "42"});
    const auto other = trace("c.csv", {"--seed", "43"});
    QVERIFY(!first.first.isEmpty());
    QCOMPARE(first.first, second.first);
    QVERIFY(first.first != other.first);
    const auto clock = trace("d.csv", {});
    const auto again = trace("e.csv", {"--seed", QString::number(clock.second)});
    QCOMPARE(clock.first, again.first);
  }

  // Same lines on every invocation; the GapSteps line is the FNV-1a of GapSteps' bytes.
  void checksumsAreStable() {
    const TCliResult first = Cli({"profiles", "--checksum"});
    const TCliResult second = Cli({"profiles", "--checksum"});
    QCOMPARE(first.Status, 0);
    QCOMPARE(first.Out, second.Out);
    const QList<QByteArray> lines = first.Out.trimmed().split('\n');
    QStringList names;
    for (const QByteArray& line : lines) names << QString(line.split(' ').value(0));
    QCOMPARE(names, (QStringList{"GapProfile", "GapSteps", "SlowProfile", "RiseProfile", "RiseFromSlowProfile",
                                 "BrakeProfile", "SplitAllowance"}));
    BuildProfiles();
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (int32_t value : GapSteps)
      for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (static_cast<uint32_t>(value) >> shift) & 0xFFu;
        hash *= 0x100000001b3ULL;
      }
    char expected[64];
    std::snprintf(expected, sizeof expected, "GapSteps 0x%016llx", static_cast<unsigned long long>(hash));
    QCOMPARE(lines.value(1), QByteArray(expected));
  }

  // The profiles CSV: header, 5001 steps, values in m/s as the tables hold them.
  void profilesCsv() {
    QTemporaryDir dir;
    const QString path = dir.filePath("profiles.csv");
    QCOMPARE(Cli({"profiles", "--csv", path}).Status, 0);
    const QList<QByteArray> lines = Lines(path);
    QCOMPARE(lines.size(), 1 + 5001);
    const QList<QByteArray> header = lines[0].split(',');
    QCOMPARE(header.mid(0, 6), (QList<QByteArray>{"step", "time_s", "slow_mps", "rise_mps", "rise_from_slow_mps", "brake_mps"}));
    QCOMPARE(header.size(), 6 + 9);
    BuildProfiles();
    for (int step : {0, 6, 2873, 5000}) {
      const QList<QByteArray> f = lines[1 + step].split(',');
      QCOMPARE(f[0].toInt(), step);
      QVERIFY(std::strtold(f[3].constData(), nullptr) == RiseProfile[step]);
      QVERIFY(std::strtold(f[14].constData(), nullptr) == GapProfile[81][step]);
    }
  }

  // compare: one CSV row per length and lane; the same rows as single runs give.
  void compareRows() {
    QTemporaryDir dir;
    const QString path = dir.filePath("compare.csv");
    const TCliResult r = Cli({"compare", "--ticks", "600", "--csv", path});
    QCOMPARE(r.Status, 0);
    const QList<QByteArray> lines = Lines(path);
    QCOMPARE(lines.size(), 1 + 20);
    QVERIFY(lines[0].startsWith("length,lane,mean_time_to_line_speed_s,"));
    for (int i = 1; i <= 20; ++i) {
      QCOMPARE(lines[i].split(',').value(0).toInt(), (i + 1) / 2);
      QCOMPARE(lines[i].split(',').value(1).toInt(), 2 - i % 2);
    }
    // Lengths are spread over several processes; each row is still that length's own run.
    const QList<QByteArray> header = lines[0].split(',');
    for (int length : {1, 2, 10}) {
      const QJsonDocument single =
          QJsonDocument::fromJson(Cli({"run", "--length", QString::number(length), "--ticks", "600", "--json"}).Out);
      for (int lane = 1; lane <= 2; ++lane) {
        const QList<QByteArray> row = lines[2 * (length - 1) + lane].split(',');
        for (const char* key : {"trains_started", "trains_at_line_speed", "min_forming_gap_m", "overlaps"})
          QCOMPARE(row.value(header.indexOf(key)).toDouble(), single[lane == 1 ? "lane1" : "lane2"][key].toDouble());
      }
    }
  }

  // Every output of a few runs, pinned by checksum (made when the events and the trace gained
  // their train and gap columns, the columns before them as they were, and when the
  // space-time diagram gained its forming region, and when its lines were cut to the frames
  // and its legend kept to what it shows; the track pictures are as they were; and when PNG
  // files came to be written at a quality chosen for speed, every pixel as it was; and when the
  // summaries and the trace gained the energy measure, everything before it as it was):
  // the events, the trace, the picture,
  // the space-time diagram and the JSON summary of whole runs, one of them with lane 2's
  // length changed twice; compare's CSV and JSON; the profile checksums. A change meant to
  // keep what the program computes and draws must leave every one of them as it is. A PNG file
  // is pinned by its pixels and resolution: the sum is of the bytes Qt's PNG writer at quality
  // 60, which wrote these files when the sums were made, writes for the image read back, so
  // that the same pixels written with another encoding keep their sum.
  void goldenOutputs_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");  // stdout, then each output file in order
    QTest::newRow("length 4 to tick 3000")
        << QStringList{"run", "--length", "4", "--seed", "1", "--ticks", "3000", "--json", "--events", "@ev.csv",
                       "--trace", "@tr.csv", "--every", "250", "--picture", "@p.png", "--at", "2500",
                       "--space-time", "@st.png"}
        << QString("186c228a71eff8e2 56821562b556072b 084c078a8beb23d8 3a92701b33a9d043 b0bd30b0a062632c").split(' ');
    QTest::newRow("length 7, lane 2 changed twice")
        << QStringList{"run", "--length", "7", "--seed", "3", "--set-length2", "1500:2", "--set-length2", "2500:9",
                       "--json", "--events", "@ev.csv", "--trace", "@tr.csv", "--every", "500", "--picture", "@p.png",
                       "--space-time", "@st.png"}
        << QString("22d11b084f514e9c 3ba65b09c8cc511f 8ff4474f5fb24ce7 37ccf8f671951c0e 6292777b471cb688").split(' ');
    QTest::newRow("length 1, whole run")
        << QStringList{"run", "--length", "1", "--seed", "5", "--json", "--events", "@ev.csv"} << QString("cf56ac92a63b02bf a42491ccf1f17512").split(' ');
    QTest::newRow("length 10 table") << QStringList{"run", "--length", "10", "--seed", "2"} << QString("e025577e10f839c8").split(' ');
    QTest::newRow("compare") << QStringList{"compare", "--ticks", "1200", "--json", "--csv", "@c.csv"} << QString("2a1c81e326116c70 e3419e85705fb3b4").split(' ');
    QTest::newRow("profiles") << QStringList{"profiles", "--checksum"} << QString("5a03121e3f344952").split(' ');
  }
  void goldenOutputs() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    QStringList files;
    for (QString& a : arguments)
      if (a.startsWith('@')) a = files.emplace_back(dir.filePath(a.mid(1)));
    const TCliResult r = Cli(arguments);
    QCOMPARE(r.Status, 0);
    // The summary is pinned without the provenance added at the end of its objects.
    QStringList sums{QCryptographicHash::hash(WithoutProvenance(r.Out), QCryptographicHash::Sha256).toHex().left(16)};
    for (const QString& f : files) {
      QByteArray bytes = Contents(f);
      if (f.endsWith(".png")) {
        const QImage image = QImage::fromData(bytes, "PNG");
        QVERIFY2(!image.isNull(), qPrintable(f));
        bytes.clear();
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QImageWriter writer(&buffer, "png");
        writer.setQuality(60);
        QVERIFY(writer.write(image));
      }
      // compare's CSV is pinned without the horizon and trend columns added at the end of its rows.
      if (f.endsWith(".csv") && bytes.contains(",ticks,vehicles_entered,")) {
        const qsizetype kept = bytes.left(bytes.indexOf(",ticks,vehicles_entered,")).count(',') + 1;
        QByteArray cut;
        for (const QByteArray& line : bytes.split('\n'))
          if (!line.isEmpty()) cut += line.split(',').mid(0, kept).join(',') + '\n';
        bytes = cut;
      }
      sums << QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
    }
    QCOMPARE(sums.join(' '), expected.join(' '));
  }

  void sweepProgressOnATerminalOnly_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::newRow("compare --sweep") << QStringList{"compare", "--ticks", "50", "--sweep", "spacing_px=10:24"}
                                     << "compare: 100% (150/150 runs), done in ";
    QTest::newRow("capacity") << QStringList{"capacity", "--lengths", "9:10", "--spacings", "20:29"}
                              << "capacity: 100% (20/20 runs), done in ";
  }
  // Runs done of all on one line of a terminal, the counts rising to the last; nothing at all
  // when stderr is not a terminal.
  void sweepProgressOnATerminalOnly() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    const TCliResult plain = Cli(arguments);
    QCOMPARE(plain.Status, 0);
    QCOMPARE(plain.Err, QByteArray());
    if (QStandardPaths::findExecutable("script").isEmpty()) QSKIP("no script(1) to give the program a terminal");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CLI", qEnvironmentVariable("TRAINCMP_CLI"));
    env.insert("ARGUMENTS", arguments.join(' '));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start("script", {"-q", "-e", "-c", "\"$CLI\" $ARGUMENTS >/dev/null", "/dev/null"});
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray shown = process.readAllStandardOutput();
    QVERIFY2(shown.startsWith("\r" + arguments[0].toUtf8() + ": ") && shown.endsWith("\n") && shown.count('\n') == 1,
             shown.constData());
    const QByteArray last = shown.mid(shown.lastIndexOf('\r', shown.size() - 3) + 1);
    QVERIFY2(last.startsWith(line.toUtf8()), last.constData());
    int previous = 0;
    const QRegularExpression count(": (\\d+)% \\((\\d+)/(\\d+) runs\\)");
    for (auto match = count.globalMatch(QString::fromUtf8(shown)); match.hasNext();) {
      const QRegularExpressionMatch m = match.next();
      QVERIFY(m.captured(2).toInt() >= previous);
      QCOMPARE(m.captured(1).toInt(), m.captured(2).toInt() * 100 / m.captured(3).toInt());
      previous = m.captured(2).toInt();
    }
    QCOMPARE(previous, last.mid(last.indexOf('/') + 1).split(' ')[0].toInt());
  }

  void helpAndVersion() {
    for (const QStringList& args : {QStringList{"--help"}, QStringList{"run", "--help"}, QStringList{"compare", "--help"},
                                    QStringList{"profiles", "--help"}}) {
      const TCliResult r = Cli(args);
      QCOMPARE(r.Status, 0);
      QVERIFY(r.Out.startsWith("Usage: traincmp-cli"));
    }
    const TCliResult v = Cli({"--version"});
    QCOMPARE(v.Status, 0);
    QVERIFY(v.Out.startsWith("traincmp-cli "));
  }
};

QTEST_GUILESS_MAIN(TestCliMetrics)
#include "test_cli_metrics.moc"
