// Scenarios of traincmp-cli: parameters set by --set and by files, their ranges, saved and
// reloaded scenarios, sweeps with their shards and the capacity of each rule, through the built
// program, and the scenario's tables in-process.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "analysis/scenario.h"
#include "analysis/scenario_file.h"
#include "kinematics/profiles.h"

#include "cli_harness.h"

namespace {

// A file that gives every parameter its default.
const QByteArray DefaultsFile = "spacing_px = 18\nvehicles = 1000\nslow_mps = 3.5\nclose_m = 4.5\nreopen_m = 4.5\n";

QJsonObject Json(const TCliResult& r) { return QJsonDocument::fromJson(r.Out).object(); }


// The rows of a CSV text as maps of column to field.
QList<QMap<QString, QString>> CsvRows(const QByteArray& csv) {
  QList<QByteArray> lines = csv.split('\n');
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  QList<QMap<QString, QString>> rows;
  if (lines.isEmpty()) return rows;
  const QList<QByteArray> header = lines[0].split(',');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].split(',');
    QMap<QString, QString> row;
    for (qsizetype c = 0; c < header.size(); ++c) row[header[c]] = fields.value(c);
    rows.push_back(row);
  }
  return rows;
}

// The rows of a table of compare or capacity (the block under the line of column names, which
// starts with length and lane) as column -> field.
QList<QMap<QString, QString>> TableRows(const QByteArray& out) {
  QList<QMap<QString, QString>> rows;
  QStringList header;
  for (const QByteArray& line : out.split('\n')) {
    const QStringList fields = QString::fromUtf8(line).split(' ', Qt::SkipEmptyParts);
    if (header.isEmpty()) {
      if (fields.value(0) == "length" && fields.value(1) == "lane") header = fields;
      continue;
    }
    if (fields.isEmpty()) break;
    QMap<QString, QString> row;
    for (qsizetype c = 0; c < header.size(); ++c) row[header[c]] = fields.value(c);
    rows.push_back(row);
  }
  return rows;
}

const QStringList ParameterNames{"spacing_px", "vehicles", "slow_mps", "close_m", "reopen_m"};
// The energy measure's: named apart in the summaries, where they are not the defaults.
const QStringList EnergyParameterNames{"mass_kg", "drag_area_m2", "rolling_coeff", "air_density", "drive_eff",
                                       "regen_eff", "drafting"};

// One row of tests/range_ends.txt: a value of a parameter or option, whether it is accepted,
// and the settings it is taken with.
struct TRangeEnd {
  QString Name, Value;
  bool Ok = false;
  QStringList Settings;  // NAME=VALUE
};

QList<TRangeEnd> RangeEnds() {
  QList<TRangeEnd> rows;
  for (const QByteArray& line : Lines(QStringLiteral(TRAINCMP_TEST_DATA "/range_ends.txt"))) {
    const QStringList fields = QString::fromUtf8(line).split(' ', Qt::SkipEmptyParts);
    if (fields.isEmpty() || fields[0].startsWith('#')) continue;
    TRangeEnd row;
    row.Name = fields.value(0);
    row.Value = fields.value(1);
    row.Ok = fields.value(2) == "ok";
    row.Settings = fields.mid(3);
    rows.push_back(row);
  }
  return rows;
}

// A setting of a row, or `otherwise`.
QString SettingOf(const QStringList& settings, const QString& name, const QString& otherwise) {
  for (const QString& setting : settings)
    if (setting.section('=', 0, 0) == name) return setting.section('=', 1);
  return otherwise;
}

// One way of giving a value: the arguments, and the scenario file they name (empty: none).
struct TRoute {
  QString Name;
  QStringList Arguments;
  QByteArray File;
};

// The ways the command line takes an option's value: on the command line, and for the options
// a scenario file holds, as its key under [run]. `file` stands for the scenario file's path.
QList<TRoute> OptionRoutes(const QString& name, const QString& value, const QString& dir, const QString& file) {
  const QString trace = dir + "/t.csv", video = dir + "/v.mp4";
  const QStringList run50{"run", "--length", "3", "--ticks", "50"};
  QList<TRoute> routes;
  // The option on the command line, and its key under [run] in place of it.
  auto both = [&](const QStringList& base, const QStringList& option, const QByteArray& key) {
    routes.push_back({"command line", base + option, {}});
    if (!key.isEmpty()) routes.push_back({"scenario file", base + QStringList{"--scenario", file}, "[run]\n" + key + "\n"});
  };
  const QByteArray v = value.toUtf8();
  if (name == "length") {
    both({"run", "--ticks", "10", "--json"}, {"--length", value}, "length = " + v);
  } else if (name == "ticks") {
    both({"run", "--length", "1", "--json"}, {"--ticks", value}, "ticks = " + v);
  } else if (name == "seed") {
    // A seed beyond TOML's integers is written as a string of digits.
    both({"run", "--length", "1", "--ticks", "10", "--json"}, {"--seed", value},
         "seed = " + (v.size() >= 19 ? "\"" + v + "\"" : v));
  } else if (name == "detector") {
    both({"run", "--length", "1", "--ticks", "10", "--json"}, {"--detector", value}, "detectors = [" + v + "]");
  } else if (name == "detectors") {
    QStringList options;
    QByteArrayList places;
    for (int x = 1; x <= value.toInt(); ++x) {
      options << "--detector" << QString::number(x);
      places << QByteArray::number(x);
    }
    both({"run", "--length", "1", "--ticks", "10", "--json"}, options, "detectors = [" + places.join(", ") + "]");
  } else if (name == "change_tick") {
    both(run50 + QStringList{"--json"}, {"--set-length2", value + ":2"},
         "set_length2 = [{tick = " + v + ", length = 2}]");
  } else if (name == "change_length") {
    both(run50 + QStringList{"--json"}, {"--set-length2", "10:" + value},
         "set_length2 = [{tick = 10, length = " + v + "}]");
  } else if (name == "every" || name == "from" || name == "to" || name == "lane") {
    both(run50 + QStringList{"--trace", trace}, {"--" + name, value}, {});
  } else if (name == "trace_vehicles") {
    both(run50 + QStringList{"--trace", trace}, {"--vehicles", value}, {});
  } else if (name == "at") {
    both(run50 + QStringList{"--picture", dir + "/p.png"}, {"--at", value}, {});
  } else if (name == "fps" || name == "frame_every") {
    both({"run", "--length", "1", "--ticks", "10", "--video", video}, {"--" + QString(name).replace('_', '-'), value}, {});
  } else if (name == "time" || name == "distance") {
    both({"run", "--length", "1", "--space-time", dir + "/st.png"}, {"--" + name, value}, {});
  } else if (name == "lengths") {
    both({"compare", "--ticks", "10", "--json"}, {"--lengths", value}, "lengths = [" + v + "]");
  } else if (name == "shard") {
    both({"compare", "--lengths", "1", "--ticks", "10", "--sweep", "spacing_px=17,18"}, {"--shard", value}, {});
  } else if (name == "capacity_lengths") {
    both({"capacity", "--spacings", "17:18", "--json"}, {"--lengths", value}, {});
  } else if (name == "spacings") {
    both({"capacity", "--lengths", "10:10", "--json"}, {"--spacings", value}, {});
  }
  return routes;
}

// What the summary says of an accepted option, where it echoes the value.
void CheckEcho(const QString& name, const QString& value, const TCliResult& r) {
  const QJsonDocument doc = QJsonDocument::fromJson(r.Out);
  if (name == "length" || name == "ticks") QCOMPARE(doc[name].toInt(), value.toInt());
  if (name == "seed") QVERIFY2(r.Out.contains("\"seed\": " + value.toUtf8() + ","), r.Out.left(200).constData());
  if (name == "detector") QCOMPARE(doc["lane1"]["detectors"][0]["at_m"].toInt(), value.toInt());
  if (name == "detectors") QCOMPARE(doc["lane1"]["detectors"].toArray().size(), value.toInt());
  if (name == "change_tick") QCOMPARE(doc["set_length2"][0]["tick"].toInt(), value.toInt());
  if (name == "change_length") QCOMPARE(doc["set_length2"][0]["length"].toInt(), value.toInt());
  if (name == "lengths") QCOMPARE(doc[0]["length"].toInt(), value.toInt());
  if (name == "capacity_lengths") QCOMPARE(doc["capacity"][0]["length"].toInt(), value.section(':', 0, 0).toInt());
  if (name == "spacings") {
    QCOMPARE(doc["spacings_px"][0].toInt(), value.section(':', 0, 0).toInt());
    QCOMPARE(doc["spacings_px"][1].toInt(), value.section(':', 1).toInt());
  }
}

}  // namespace

class TestCliScenarios : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("TRAINCMP_CLI")), "TRAINCMP_CLI names the built traincmp-cli");
  }

  // Every parameter at its default, set or read from a file, changes no byte of any output:
  // the summary, its CSV and the trace of every position.
  void defaultsChangeNothing() {
    QTemporaryDir dir;
    const QString file = dir.filePath("defaults.toml");
    WriteFile(file, DefaultsFile);
    const QStringList base{"run", "--length", "4", "--seed", "5", "--ticks", "1500", "--every", "7"};
    const QList<QStringList> forms{
        {},
        {"--set", "spacing_px=18", "--set", "vehicles=1000", "--set", "slow_mps=3.5", "--set", "close_m=4.5",
         "--set", "reopen_m=4.50"},
        {"--scenario", file}};
    QByteArray out, csv, trace;
    for (int i = 0; i < forms.size(); ++i) {
      const QString c = dir.filePath(QString("s%1.csv").arg(i)), t = dir.filePath(QString("t%1.csv").arg(i));
      const TCliResult r = Cli(base + forms[i] + QStringList{"--csv", c, "--trace", t});
      QCOMPARE(r.Status, 0);
      QVERIFY(!r.Out.contains("Scenario"));
      if (i == 0) {
        out = r.Out, csv = Contents(c), trace = Contents(t);
        continue;
      }
      QCOMPARE(r.Out, out);
      QCOMPARE(Contents(c), csv);
      QCOMPARE(Contents(t), trace);
    }
    QVERIFY(csv.startsWith("length,lane,mean_time"));
  }

  // Scenarios whose overlaps an independent model of the rules measured.
  void overlapsAsMeasuredIndependently_data() {
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("lane");  // the lane that overlaps; the other does not
    QTest::addColumn<int>("firstTick");
    QTest::addColumn<int>("vehicleTicks");
    QTest::newRow("14 px, trains of 10: lane 2") << 14 << 10 << 2 << 2941 << 645;
    QTest::newRow("12 px, trains of 3: lane 1") << 12 << 3 << 1 << 3622 << 27441;
  }
  void overlapsAsMeasuredIndependently() {
    QFETCH(int, spacing);
    QFETCH(int, length);
    QFETCH(int, lane);
    QFETCH(int, firstTick);
    QFETCH(int, vehicleTicks);
    const TCliResult r = Cli({"run", "--length", QString::number(length), "--seed", "1", "--json", "--set",
                              QString("spacing_px=%1").arg(spacing)});
    QCOMPARE(r.Status, 0);
    const QJsonObject json = Json(r);
    QCOMPARE(json["scenario"].toObject()["spacing_px"].toInt(), spacing);
    const QJsonObject overlapping = json[QString("lane%1").arg(lane)].toObject();
    const QJsonObject other = json[QString("lane%1").arg(3 - lane)].toObject();
    QCOMPARE(overlapping["overlaps"].toInt(), vehicleTicks);
    QCOMPARE(overlapping["first_overlap_tick"].toInt(), firstTick);
    QCOMPARE(other["overlaps"].toInt(), 0);
  }

  // A smaller fleet is the same queue cut short: the vehicles it keeps move exactly as in the
  // whole fleet, tick by tick, and the others are nowhere (no rows, no dots, not counted).
  void fewerVehiclesCutTheQueueShort() {
    QTemporaryDir dir;
    const QStringList run{"run", "--length", "7", "--seed", "2", "--ticks", "1800", "--every", "3", "--json"};
    const QString all = dir.filePath("all.csv"), some = dir.filePath("some.csv");
    const TCliResult whole = Cli(run + QStringList{"--trace", all});
    const TCliResult cut = Cli(run + QStringList{"--trace", some, "--set", "vehicles=120"});
    QCOMPARE(whole.Status, 0);
    QCOMPARE(cut.Status, 0);
    QCOMPARE(Json(cut)["scenario"].toObject()["vehicles"].toInt(), 120);
    QByteArray kept;
    int32_t entered = 0;
    for (const QByteArray& line : Lines(all)) {
      const QList<QByteArray> fields = line.split(',');
      if (fields[2] == "vehicle" || fields[2].toInt() <= 120) kept += line + '\n';
      if (fields[0] == "1800" && fields[1] == "1" && fields[4] != "pos_px" && fields[4].toDouble() >= 0) ++entered;
    }
    // The run is long enough for most of the kept vehicles to enter, and short enough that the
    // last train of the smaller fleet stays queued.
    QVERIFY(entered > 90 && entered < 113);
    QCOMPARE(Contents(some), kept);
    // Every measure of the summary is taken of the vehicles that entered, the same in both.
    for (const char* lane : {"lane1", "lane2"}) QCOMPARE(Json(cut)[lane], Json(whole)[lane]);
  }

  // A sweep runs every point from its first value to its last, both included, for whole and
  // decimal steps and lists: how many points and which, in order.
  void sweepPoints_data() {
    QTest::addColumn<QString>("sweep");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<double>("step");  // between consecutive points; 0: a list, checked by its ends
    QTest::newRow("whole, step 1") << "spacing_px=12:20" << 9 << 12.0 << 20.0 << 1.0;
    QTest::newRow("whole, step 2") << "spacing_px=12:20:2" << 5 << 12.0 << 20.0 << 2.0;
    QTest::newRow("one value") << "spacing_px=14:14" << 1 << 14.0 << 14.0 << 0.0;
    QTest::newRow("tenths") << "slow_mps=3:4:0.1" << 11 << 3.0 << 4.0 << 0.1;
    QTest::newRow("half metres") << "close_m=0:16.5:0.5" << 34 << 0.0 << 16.5 << 0.5;
    QTest::newRow("hundredths, the whole range") << "slow_mps=0.02:6:0.02" << 300 << 0.02 << 6.0 << 0.02;
    QTest::newRow("re-open, whole metres") << "reopen_m=1:16" << 16 << 1.0 << 16.0 << 1.0;
    QTest::newRow("list") << "slow_mps=2,3.5,5" << 3 << 2.0 << 5.0 << 0.0;
    QTest::newRow("a step of the whole range") << "spacing_px=12:20:9" << 1 << 12.0 << 12.0 << 0.0;
  }
  void sweepPoints() {
    QFETCH(QString, sweep);
    QFETCH(int, count);
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(double, step);
    QTemporaryDir dir;
    const QString csv = dir.filePath("c.csv");
    const TCliResult r = Cli({"compare", "--lengths", "1", "--ticks", "1", "--sweep", sweep, "--csv", csv});
    QVERIFY2(r.Status == 0, r.Err.constData());
    const QString name = sweep.section('=', 0, 0);
    QList<double> points;
    for (const auto& row : CsvRows(Contents(csv)))
      if (row["lane"] == "1") points.push_back(row[name].toDouble());
    QCOMPARE(points.size(), count);
    QCOMPARE(points.front(), first);
    QCOMPARE(points.back(), last);
    for (qsizetype i = 1; i < points.size(); ++i) {
      if (step == 0.0)
        QVERIFY(points[i] > points[i - 1]);
      else
        QVERIFY2(std::fabs(points[i] - points[i - 1] - step) < 1e-9, qPrintable(QString::number(points[i])));
    }
    if (sweep == "slow_mps=2,3.5,5") QCOMPARE(points[1], 3.5);
    // Two sweeps make every combination, the first varying slowest.
    if (sweep == "spacing_px=12:20:2") {
      QCOMPARE(Cli({"compare", "--lengths", "1", "--ticks", "1", "--sweep", sweep, "--sweep", "close_m=3,4.5", "--csv",
                    csv})
                   .Status,
               0);
      QStringList grid;
      for (const auto& row : CsvRows(Contents(csv)))
        if (row["lane"] == "1") grid << row["spacing_px"] + "/" + row["close_m"];
      QCOMPARE(grid, QString("12/3.0 12/4.5 14/3.0 14/4.5 16/3.0 16/4.5 18/3.0 18/4.5 20/3.0 20/4.5").split(' '));
    }
  }

  // Capacity's table, CSV and JSON say the same of every length and lane, its inflow is the
  // definition's 3600 / (capacity_px x 0.0556 s) to a tenth, and the spacings scanned are the
  // range of the longest train length asked for (a small fleet's least spacing is higher for
  // longer trains, its most lower).
  void capacityOutputsAgree_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("spacings given") << QStringList{"--lengths", "9:10", "--spacings", "13:16"} << 13 << 16;
    // 300 vehicles: trains of 1 to 6 could start at 17 px, trains of 7 only at 18.
    QTest::newRow("300 vehicles, lengths 1 to 7") << QStringList{"--lengths", "1:7", "--set", "vehicles=300"} << 18 << 30;
    // 150 vehicles: trains of 8 could run 35 to 68 px, trains of 10 only 36 to 53.
    QTest::newRow("150 vehicles, lengths 8 to 10") << QStringList{"--lengths", "8:10", "--set", "vehicles=150"} << 36 << 53;
  }
  void capacityOutputsAgree() {
    QFETCH(QStringList, options);
    QFETCH(int, from);
    QFETCH(int, to);
    QTemporaryDir dir;
    const QString csv = dir.filePath("c.csv");
    const TCliResult table = Cli(QStringList{"capacity"} + options + QStringList{"--csv", csv});
    const TCliResult json = Cli(QStringList{"capacity"} + options + QStringList{"--json"});
    QVERIFY2(table.Status == 0, table.Err.constData());
    QVERIFY2(json.Status == 0, json.Err.constData());
    QVERIFY2(table.Out.startsWith(QString("Spacings %1 to %2 px scanned").arg(from).arg(to).toUtf8()),
             table.Out.left(80).constData());
    const QJsonObject doc = Json(json);
    QCOMPARE(doc["spacings_px"][0].toInt(), from);
    QCOMPARE(doc["spacings_px"][1].toInt(), to);
    const QJsonArray rows = doc["capacity"].toArray();
    const auto csvRows = CsvRows(Contents(csv));
    const auto tableRows = TableRows(table.Out);
    QVERIFY(rows.size() >= 4);
    QCOMPARE(csvRows.size(), rows.size());
    QCOMPARE(tableRows.size(), rows.size());
    int found = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const QJsonObject j = rows[i].toObject();
      const auto& c = csvRows[i];
      const auto& t = tableRows[i];
      for (const char* key : {"length", "lane"}) {
        QCOMPARE(c[key].toInt(), j[key].toInt());
        QCOMPARE(t[key].toInt(), j[key].toInt());
      }
      if (j["capacity_px"].isNull()) {
        QVERIFY(c["capacity_px"].isEmpty() && c["inflow_veh_h"].isEmpty() && j["inflow_veh_h"].isNull());
        QCOMPARE(t["capacity_px"], QString("-"));
        continue;
      }
      ++found;
      const int px = j["capacity_px"].toInt();
      QVERIFY(px >= from && px <= to);
      const QString inflow = QString::number(3600.0 / (px * 0.0556), 'f', 1);
      QCOMPARE(c["capacity_px"].toInt(), px);
      QCOMPARE(t["capacity_px"].toInt(), px);
      QCOMPARE(c["inflow_veh_h"], inflow);
      QCOMPARE(t["inflow_veh_h"], inflow);
      QCOMPARE(QString::number(j["inflow_veh_h"].toDouble(), 'f', 1), inflow);
    }
    QVERIFY(found > 0);
  }

  // A scenario saved and read back repeats the run byte for byte, for a decimal with two places
  // and for the largest seed, and the saved file holds each value as it was given.
  void savedScenarioReadsBackAsGiven_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("saved");  // lines the file holds
    QTest::newRow("two decimals") << QStringList{"run", "--length", "5", "--seed", "2", "--set", "slow_mps=2.86"}
                                  << QStringList{"slow_mps = 2.86", "seed = 2"};
    QTest::newRow("largest seed") << QStringList{"run", "--length", "3", "--seed", "18446744073709551615"}
                                  << QStringList{"seed = \"18446744073709551615\""};
    QTest::newRow("both, with a change") << QStringList{"run", "--length", "4", "--seed", "18446744073709551615",
                                                        "--set", "slow_mps=2.86", "--set", "close_m=10.5",
                                                        "--set-length2", "300:6"}
                                         << QStringList{"slow_mps = 2.86", "close_m = 10.5",
                                                        "seed = \"18446744073709551615\""};
    QTest::newRow("compare") << QStringList{"compare", "--lengths", "2,7", "--set", "slow_mps=2.86"}
                             << QStringList{"slow_mps = 2.86"};
    // The energy measure's parameters, written where any is not the default, tables and all.
    QTest::newRow("energy") << QStringList{"run", "--length", "6", "--seed", "2", "--set", "mass_kg=750.5", "--set",
                                           "drafting=0"}
                            << QStringList{"mass_kg = 750.5", "drafting = 0", "regen_eff = 0.6",
                                           "drafting_behind = [[0.5, 0.25], [1.85, 0.14], [3.7, 0.05], [5.5, 0.0]]"};
  }
  void savedScenarioReadsBackAsGiven() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, saved);
    QTemporaryDir dir;
    const QString file = dir.filePath("saved.toml");
    const bool run = options[0] == "run";
    auto outputs = [&](int i) {
      const QString n = QString::number(i);
      return run ? QStringList{"--trace", dir.filePath("t" + n + ".csv"), "--every", "7", "--events",
                               dir.filePath("e" + n + ".csv"), "--json"}
                 : QStringList{"--csv", dir.filePath("c" + n + ".csv")};
    };
    const TCliResult first = Cli(options + QStringList{"--ticks", "900", "--save-scenario", file} + outputs(1));
    QVERIFY2(first.Status == 0, first.Err.constData());
    const QStringList lines = QString::fromUtf8(Contents(file)).split('\n');
    for (const QString& line : saved) QVERIFY2(lines.contains(line), qPrintable(line + " in\n" + lines.join('\n')));
    const TCliResult again = Cli(QStringList{options[0], "--scenario", file} + outputs(2));
    QVERIFY2(again.Status == 0, again.Err.constData());
    QCOMPARE(WithoutProvenance(again.Out), WithoutProvenance(first.Out));
    for (const QString& name : run ? QStringList{"t", "e"} : QStringList{"c"}) {
      const QByteArray a = Contents(dir.filePath(name + "1.csv"));
      QVERIFY(a.count('\n') > 4);
      QCOMPARE(Contents(dir.filePath(name + "2.csv")), a);
    }
  }

  // A smaller fleet changes nothing for the vehicles it keeps in any output of the run: their
  // events and crossings are the whole fleet's rows of them, and the summary's table and CSV
  // have the same measures (the last train of 120 vehicles is still queued at tick 1800).
  void fewerVehiclesChangeNoFileOfTheKept() {
    QTemporaryDir dir;
    auto files = [&](const QString& n) {
      return QStringList{"--events", dir.filePath("e" + n), "--crossings", dir.filePath("c" + n), "--csv",
                         dir.filePath("s" + n)};
    };
    const QStringList run{"run", "--length", "7", "--seed", "2", "--ticks", "1800"};
    const TCliResult whole = Cli(run + files("all"));
    const TCliResult cut = Cli(run + files("some") + QStringList{"--set", "vehicles=120"});
    QCOMPARE(whole.Status, 0);
    QCOMPARE(cut.Status, 0);
    // The summary table is the whole fleet's, with the line that names the scenario.
    QList<QByteArray> table = cut.Out.split('\n');
    QVERIFY(table.size() > 40 && table[1].startsWith("Scenario: spacing_px 18 (3597.1 veh/h), vehicles 120,"));
    table.removeAt(1);
    QCOMPARE(table, whole.Out.split('\n'));
    for (const QString& name : QStringList{"e", "c"}) {
      const auto all = CsvRows(Contents(dir.filePath(name + "all"))), some = CsvRows(Contents(dir.filePath(name + "some")));
      QList<QMap<QString, QString>> kept;
      for (const auto& row : all)
        if (row["vehicle"].toInt() <= 120) kept.push_back(row);
      QVERIFY2(some.size() > 100, qPrintable(name));
      QCOMPARE(some, kept);
    }
    const auto all = CsvRows(Contents(dir.filePath("sall"))), some = CsvRows(Contents(dir.filePath("ssome")));
    QCOMPARE(some.size(), all.size());
    for (qsizetype i = 0; i < all.size(); ++i)
      for (auto column = all[i].begin(); column != all[i].end(); ++column)
        if (!ParameterNames.contains(column.key()))
          QCOMPARE(some[i].value(column.key()), column.value());
  }

  // Each parameter reaches the rule it belongs to, and only that one.
  void eachParameterMovesItsOwnLanes_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("lane1");
    QTest::addColumn<bool>("lane2");
    QTest::newRow("spacing") << "spacing_px=20" << true << true;
    QTest::newRow("slow-down") << "slow_mps=5" << false << true;
    QTest::newRow("close-up") << "close_m=3" << true << false;
    QTest::newRow("re-open") << "reopen_m=2.5" << false << true;
  }
  void eachParameterMovesItsOwnLanes() {
    QFETCH(QString, set);
    QFETCH(bool, lane1);
    QFETCH(bool, lane2);
    const QStringList run{"run", "--length", "5", "--seed", "1", "--json"};
    const QJsonObject base = Json(Cli(run)), changed = Json(Cli(run + QStringList{"--set", set}));
    QVERIFY(!base.isEmpty() && !changed.isEmpty());
    QCOMPARE(base["lane1"] != changed["lane1"], lane1);
    QCOMPARE(base["lane2"] != changed["lane2"], lane2);
  }

  // Every documented end of every range is accepted and the next value outside it refused,
  // by every route that takes the value: a scenario parameter through --set, a scenario file
  // and --sweep; an option on the command line and as its key in a scenario file.
  void everyRangeEndByEveryRoute_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("settings");
    const QList<TRangeEnd> rows = RangeEnds();
    QVERIFY(rows.size() > 50);
    for (const TRangeEnd& row : rows)
      QTest::newRow(qPrintable(row.Name + " " + row.Value + " " + row.Settings.join(' ')))
          << row.Name << row.Value << row.Ok << row.Settings;
  }
  void everyRangeEndByEveryRoute() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, ok);
    QFETCH(QStringList, settings);
    QTemporaryDir dir;
    const QString file = dir.filePath("s.toml");
    QList<TRoute> routes;
    const QStringList parameters = ParameterNames + EnergyParameterNames;
    const bool parameter = parameters.contains(name);
    if (parameter) {
      const QStringList length{"--length", SettingOf(settings, "length", "10")};
      const QStringList lengths{"--lengths", SettingOf(settings, "length", "10")};
      const QStringList ticks{"--ticks", SettingOf(settings, "ticks", "5000")};
      QStringList others;
      QByteArray fileText;
      for (const QString& setting : settings)
        if (parameters.contains(setting.section('=', 0, 0))) {
          others << "--set" << setting;
          fileText += setting.section('=', 0, 0).toUtf8() + " = " + setting.section('=', 1).toUtf8() + "\n";
        }
      const QStringList run = QStringList{"run"} + length + ticks + QStringList{"--json"};
      routes.push_back({"--set", run + others + QStringList{"--set", name + "=" + value}, {}});
      routes.push_back({"scenario file", run + QStringList{"--scenario", file},
                        fileText + name.toUtf8() + " = " + value.toUtf8() + "\n"});
      routes.push_back({"--sweep", QStringList{"compare"} + lengths + ticks + QStringList{"--json"} + others +
                                       QStringList{"--sweep", name + "=" + value},
                        {}});
    } else {
      routes = OptionRoutes(name, value, dir.path(), file);
    }
    QVERIFY2(!routes.isEmpty(), qPrintable("no route for " + name));
    for (const TRoute& route : routes) {
      if (!route.File.isEmpty()) WriteFile(file, route.File);
      const TCliResult r = Cli(route.Arguments);
      const QByteArray what = (route.Name + ": " + route.Arguments.join(' ')).toUtf8() + "\n" + r.Err;
      if (!ok) {
        QVERIFY2(r.Status == 2, what.constData());
        QVERIFY2(OneLine(r.Err), what.constData());
        // The message names what is refused: the parameter, or the option or its key in the file
        // (a value checked against the run, as a change's tick, is refused as the option is).
        const QString err = QString::fromUtf8(r.Err);
        QVERIFY2(parameter ? err.contains(name) : err.contains("--") || err.contains("key 'run."), what.constData());
        continue;
      }
      QVERIFY2(r.Status == 0, what.constData());
      if (parameter) {
        // The value is the one in force: the summary names it.
        const QJsonDocument doc = QJsonDocument::fromJson(r.Out);
        // The energy measure's parameters are named apart, after the lanes.
        const QJsonValue top = route.Name == "--sweep" ? doc[0] : QJsonValue(doc.object());
        const QJsonValue scenario = top["scenario"][name].isUndefined() ? top["energy_measure"] : top["scenario"];
        QVERIFY2(scenario.isObject(), what.constData());
        QCOMPARE(scenario[name].toDouble(), value.toDouble());
      } else {
        CheckEcho(name, value, r);
      }
    }
  }

  // Bad parameters, on the command line and in files: exit 2 and one line that names what is
  // wrong (the range, or the file, its line and the key).
  void badScenariosAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("message");
    const QByteArray none;
    QTest::newRow("unknown parameter") << QStringList{"--set", "speed=3"} << none << QByteArray("unknown scenario parameter 'speed'");
    QTest::newRow("no value") << QStringList{"--set", "slow_mps"} << none << QByteArray("NAME=VALUE");
    QTest::newRow("slow above 6") << QStringList{"--set", "slow_mps=6.02"} << none << QByteArray("0.02 to 6 in steps of 0.02");
    QTest::newRow("slow odd hundredths") << QStringList{"--set", "slow_mps=3.57"} << none << QByteArray("steps of 0.02");
    // Off the grid in the third decimal, which a grid read to thousandths would take.
    for (const char* value : {"0.422", "0.002", "0.042"})
      QTest::addRow("slow %s", value) << QStringList{"--set", QString("slow_mps=") + value} << none << QByteArray("steps of 0.02, not '" + QByteArray(value) + "'");
    QTest::newRow("slow 0") << QStringList{"--set", "slow_mps=0"} << none << QByteArray("slow_mps");
    QTest::newRow("hexadecimal") << QStringList{"--set", "slow_mps=0x1.cp1"} << none << QByteArray("slow_mps");
    QTest::newRow("exponent without digits") << QStringList{"--set", "slow_mps=3.5e"} << none << QByteArray("slow_mps");
    QTest::newRow("minus zero") << QStringList{"--set", "close_m=-0"} << none << QByteArray("close_m");
    QTest::newRow("close not half metres") << QStringList{"--set", "close_m=4.2"} << none << QByteArray("0 to 16.5 in steps of 0.5");
    QTest::newRow("close beyond the gap table") << QStringList{"--set", "close_m=17"} << none << QByteArray("16.5");
    QTest::newRow("reopen negative") << QStringList{"--set", "reopen_m=-0.5"} << none << QByteArray("reopen_m");
    QTest::newRow("spacing: last train enters") << QStringList{"--set", "spacing_px=5"} << none << QByteArray("outside 6 to 53");
    QTest::newRow("spacing: slow-down table too short") << QStringList{"--set", "spacing_px=54"} << none << QByteArray("outside 6 to 53");
    QTest::newRow("no vehicles") << QStringList{"--set", "vehicles=0"} << none << QByteArray("vehicles must be a whole number from 1 to 1000");
    QTest::newRow("more vehicles than the lanes hold") << QStringList{"--set", "vehicles=1001"} << none << QByteArray("1 to 1000");
    QTest::newRow("a fleet too small for any spacing") << QStringList{"--set", "vehicles=100"} << none << QByteArray("no spacing_px fits 5000 ticks with trains of up to 10 at slow_mps 3.5 and 100 vehicles: the last train enters the track below 55");
    QTest::newRow("spacing decimal") << QStringList{"--set", "spacing_px=18.0"} << none << QByteArray("whole number");
    QTest::newRow("file not TOML") << QStringList{} << QByteArray("slow_mps = 3.5\nthis is not toml\n") << QByteArray("s.toml:2: not a scenario file");
    QTest::newRow("file unknown key") << QStringList{} << QByteArray("spacing_px = 14\nspeed = 3\n") << QByteArray("s.toml:2: key 'speed': unknown");
    QTest::newRow("file repeated key") << QStringList{} << QByteArray("close_m = 4.5\nclose_m = 5.0\n") << QByteArray("s.toml:2:");
    QTest::newRow("file wrong type") << QStringList{} << QByteArray("slow_mps = \"3.5\"\n") << QByteArray("s.toml:1: key 'slow_mps': must be a number");
    QTest::newRow("file whole as decimal") << QStringList{} << QByteArray("spacing_px = 14.0\n") << QByteArray("s.toml:1: key 'spacing_px'");
    QTest::newRow("file out of range") << QStringList{} << QByteArray("\nreopen_m = 20.0\n") << QByteArray("s.toml:2: key 'reopen_m': reopen_m must be");
    QTest::newRow("file run key") << QStringList{} << QByteArray("[run]\nlength = 11\n") << QByteArray("s.toml:2: key 'run.length'");
    QTest::newRow("drafting gaps falling") << QStringList{} << QByteArray("drafting_ahead = [[2, 0.4],\n  [1, 0.3]]\n") << QByteArray("s.toml:2: key 'drafting_ahead': the gaps must rise: 1.0 m follows 2.0 m");
    QTest::newRow("drafting share too large") << QStringList{} << QByteArray("\ndrafting_behind = [[1, 0.6]]\n") << QByteArray("s.toml:2: key 'drafting_behind': a share must be a number from 0 to 0.5, not '0.6'");
    QTest::newRow("drafting not pairs") << QStringList{} << QByteArray("drafting_ahead = [1, 2]\n") << QByteArray("s.toml:1: key 'drafting_ahead': must be a list of [gap_m, share] pairs");
    QTest::newRow("drafting on the command line") << QStringList{"--set", "drafting_ahead=1"} << none << QByteArray("unknown scenario parameter 'drafting_ahead'");
    QTest::newRow("file missing") << QStringList{"--scenario", "/nonexistent/s.toml"} << none << QByteArray("cannot be read");
  }
  void badScenariosAreRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    QStringList all{"run", "--length", "10", "--ticks", "5000"};
    if (!file.isEmpty()) {
      WriteFile(dir.filePath("s.toml"), file);
      all << "--scenario" << dir.filePath("s.toml");
    }
    const TCliResult r = Cli(all + arguments);
    QCOMPARE(r.Status, 2);
    QVERIFY2(OneLine(r.Err), r.Err.constData());
    QVERIFY2(r.Err.contains(message), r.Err.constData());
  }

  // What is not a scenario file is refused at once, in one line that says why: exit 2 for
  // input that is not one (a folder, a device, a file too large or too deeply dotted for the
  // reader), 1 for a read that fails.
  void whatIsNotAScenarioFileIsRefused_data() {
    QTest::addColumn<QString>("path");  // "FILE" is a file of `contents`, "FOLDER" the test's folder
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("message");
    const QByteArray none;
    QByteArray dotted = "a", header = "[a";
    for (int i = 0; i < 50000; ++i) dotted += ".a", header += ".a";
    QTest::newRow("a key of 50,000 parts") << "FILE" << dotted + " = 1\n" << 2 << QByteArray("s.toml:1: a key or table header of more than 16 parts");
    QTest::newRow("a table header as deep") << "FILE" << header + "]\nx = 1\n" << 2 << QByteArray("s.toml:1: a key or table header of more than 16 parts");
    QTest::newRow("a key of 17 parts on line 2") << "FILE" << QByteArray("x = 1.5\na.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q = 1\n") << 2 << QByteArray("s.toml:2: a key or table header of more than 16 parts");
    QTest::newRow("a key of 16 parts is read") << "FILE" << QByteArray("x = 1.5\na.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p = 1\n") << 2 << QByteArray("s.toml:2: key 'a': unknown");
    // The reader would recurse once per level, and toml++ 3.3.0 takes some characters that are
    // not ASCII (U+00A1 to U+0499) into undefined behaviour outside strings and comments.
    QTest::newRow("arrays 250 deep") << "FILE" << "x = " + QByteArray(250, '[') + QByteArray(250, ']') + "\n" << 2 << QByteArray("s.toml:1: arrays or tables nested more than 8 deep");
    QTest::newRow("inline tables 9 deep on line 3") << "FILE" << QByteArray("\n\nx = {a = {b = {c = {d = {e = {f = {g = {h = {}}}}}}}}}\n") << 2 << QByteArray("s.toml:3: arrays or tables nested more than 8 deep");
    QTest::newRow("a character alone") << "FILE" << QByteArray("\xc3\xa9") << 2 << QByteArray("s.toml:1: not a scenario file (TOML): the character U+00E9 outside a string or comment");
    QTest::newRow("a character in a key on line 2") << "FILE" << QByteArray("# \xc3\xa9 \"\n[run]\xd2\x99 = 1\n") << 2 << QByteArray("s.toml:2: not a scenario file (TOML): the character U+0499");
    QTest::newRow("a byte that is not UTF-8") << "FILE" << QByteArray("x = \xff\n") << 2 << QByteArray("s.toml:1: not a scenario file (TOML): the byte 0xFF");
    QTest::newRow("a file that blocks when read") << "/proc/kmsg" << none << 2 << QByteArray("/proc/kmsg: not a scenario file: a file that blocks when read (Resource temporarily unavailable)");
    QTest::newRow("larger than the limit") << "FILE" << QByteArray(MaxScenarioFileBytes + 1, '#') << 2 << QByteArray("s.toml: larger than the 1 MiB");
    QTest::newRow("a folder") << "FOLDER" << none << 2 << QByteArray(": not a scenario file: a folder");
    QTest::newRow("/etc") << "/etc" << none << 2 << QByteArray("/etc: not a scenario file: a folder");
    QTest::newRow("/dev/zero") << "/dev/zero" << none << 2 << QByteArray("/dev/zero: not a scenario file: a character device");
    QTest::newRow("a failing read") << "/proc/self/mem" << none << 1 << QByteArray("/proc/self/mem: cannot be read: Input/output error");
    QTest::newRow("missing") << "/nonexistent/s.toml" << none << 2 << QByteArray("/nonexistent/s.toml: cannot be read: No such file or directory");
    QTest::newRow("a loop of links") << "LOOP" << none << 2 << QByteArray("loop: cannot be read: Too many levels of symbolic links");
    QTest::newRow("not readable by its user") << "UNREADABLE" << QByteArray("slow_mps = 3.0\n") << 2 << QByteArray("s.toml: cannot be read: Permission denied");
  }
  void whatIsNotAScenarioFileIsRefused() {
    QFETCH(QString, path);
    QFETCH(QByteArray, contents);
    QFETCH(int, status);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    // Only root may read the kernel's messages, and a read takes them from the system log: the
    // file is read only while it has none waiting (when a read would block).
    if (path == "/proc/kmsg") {
      const int fd = open("/proc/kmsg", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) QSKIP("/proc/kmsg cannot be read by this user");
      pollfd waiting{fd, POLLIN, 0};
      const int ready = poll(&waiting, 1, 0);
      close(fd);
      if (ready != 0) QSKIP("the kernel has messages waiting in /proc/kmsg, which a read would take from the system log");
    }
    // Root reads every file: the program is then run as nobody, who may enter the folder.
    QStringList runAs;
    if (path == "UNREADABLE" && geteuid() == 0) {
      if (!QFile::exists("/usr/bin/setpriv")) QSKIP("root reads every file, and setpriv is missing");
      runAs = QStringList{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
      QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                    QFileDevice::ExeOther));
    }
    if (path == "FILE" || path == "UNREADABLE") {
      WriteFile(dir.filePath("s.toml"), contents);
      if (path == "UNREADABLE") QVERIFY(QFile::setPermissions(dir.filePath("s.toml"), QFileDevice::WriteOwner));
      path = dir.filePath("s.toml");
    } else if (path == "FOLDER") {
      path = dir.path();
    } else if (path == "LOOP") {
      QVERIFY(QFile::link(dir.filePath("loop"), dir.filePath("loop")));
      path = dir.filePath("loop");
    }
    const TCliResult r = Cli({"run", "--length", "2", "--ticks", "10", "--scenario", path}, {}, runAs);
    QCOMPARE(r.Status, status);
    QVERIFY2(OneLine(r.Err), r.Err.constData());
    QVERIFY2(r.Err.contains(message), r.Err.constData());
    QVERIFY(r.Out.isEmpty());
  }

  // A FIFO or a process substitution is read as a file is, up to the same limit: an endless
  // one is refused once the limit is read.
  void streamsAreReadUpToTheLimit() {
    const QStringList shell{"/bin/bash", "-c", "exec \"$0\" \"$@\" --scenario <(printf 'slow_mps = 3.0\\n')"};
    const TCliResult r = Cli({"run", "--length", "2", "--ticks", "10"}, {}, shell);
    QCOMPARE(r.Status, 0);
    QVERIFY2(r.Out.contains("slow_mps 3.0,"), r.Out.constData());
    const QStringList endless{"/bin/bash", "-c", "exec \"$0\" \"$@\" --scenario <(yes '# a comment')"};
    const TCliResult e = Cli({"run", "--length", "2", "--ticks", "10"}, {}, endless);
    QCOMPARE(e.Status, 2);
    QVERIFY2(OneLine(e.Err), e.Err.constData());
    QVERIFY2(e.Err.contains("larger than the 1 MiB a scenario file may have"), e.Err.constData());
  }

  // Valid files are read whatever their encoding holds: a byte-order mark, or characters of
  // several bytes before a value on its line, leave every value read from its own text.
  void valuesAreFoundByTheirCharacters_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");  // on stdout, or on stderr when refused
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbfslow_mps = 3.0\n") << 0 << QByteArray("slow_mps 3.0,");
    QTest::newRow("byte-order mark, the run") << QByteArray("\xef\xbb\xbf[run]\nseed = 42\n") << 0 << QByteArray("seed 42\n");
    QTest::newRow("a non-ASCII key first") << QByteArray("run = {\"\xc3\xa9\" = 1, length = 4}\n") << 2 << QByteArray("s.toml:1: key 'run.\xc3\xa9': unknown");
    QTest::newRow("a non-ASCII key before a bad value") << QByteArray("run = {\"\xe2\x82\xac\xe2\x82\xac\" = 1, ticks = 10, length = 11}\n") << 2 << QByteArray("s.toml:1: key 'run.length': must be a whole number from 1 to 10");
    // A line of 1 MiB with 58,000 values, each found from where toml++ says it starts: the last
    // one, out of its range, is the one refused (a file the reader once took minutes over).
    QByteArray changes;
    for (int i = 0; i < 57999; ++i) changes += "{tick=1,length=2},";
    changes += "{tick=1,length=11}";
    QTest::newRow("58,000 values on one line") << "[run]\nset_length2 = [" + changes + "]\n" << 2 << QByteArray("s.toml:2: key 'run.set_length2.length': must be a whole number from 1 to 10");
    QTest::newRow("58,000 values on a line that is not ASCII") << "run = {\"\xc3\xa9\" = 1, set_length2 = [" + changes + "]}\n" << 2 << QByteArray("s.toml:1: key 'run.set_length2.length': must be a whole number from 1 to 10");
  }
  void valuesAreFoundByTheirCharacters() {
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    WriteFile(dir.filePath("s.toml"), file);
    const TCliResult r = Cli({"run", "--length", "2", "--ticks", "10", "--scenario", dir.filePath("s.toml")});
    QCOMPARE(r.Status, status);
    QVERIFY2((status == 0 ? r.Out : r.Err).contains(output), (r.Out + r.Err).constData());
  }

  // A value that came from a file is named by its file and line, and a [run] key that the
  // command does not take is refused as an unknown key is: never an option the user did not
  // type, never ignored.
  void fileValuesAreNamedByTheirLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a change after the file's ticks") << QStringList{"run", "--length", "2"} << QByteArray("[run]\nticks = 100\nset_length2 = [{tick = 200, length = 4}]\n") << QByteArray("s.toml:3: key 'run.set_length2.tick': 200 is after the last tick 100 (run.ticks)");
    QTest::newRow("a change after the command's ticks") << QStringList{"run", "--length", "2", "--ticks", "50"} << QByteArray("[run]\nset_length2 = [\n  {tick = 10, length = 3},\n  {tick = 60, length = 4},\n]\n") << QByteArray("s.toml:4: key 'run.set_length2.tick': 60 is after the last tick 50 (--ticks)");
    QTest::newRow("a spacing outside the run's range") << QStringList{"run"} << QByteArray("spacing_px = 60\n[run]\nlength = 10\n") << QByteArray("s.toml:1: key 'spacing_px': spacing_px 60 is outside 6 to 53");
    QTest::newRow("a fleet too small for the spacing") << QStringList{"run", "--length", "5"} << QByteArray("\nvehicles = 100\n") << QByteArray("s.toml:2: key 'vehicles': spacing_px 18 is outside 53 to 120");
    QTest::newRow("a swept spacing is not the file's") << QStringList{"compare", "--lengths", "10", "--sweep", "spacing_px=18,60"} << QByteArray("spacing_px = 20\n") << QByteArray("traincmp-cli: spacing_px 60 is outside 6 to 53");
    QTest::newRow("compare and a length") << QStringList{"compare"} << QByteArray("[run]\nlength = 4\n") << QByteArray("s.toml:2: key 'run.length': compare does not take it; from [run] it takes lengths, ticks, detectors, sweep, shard");
    QTest::newRow("compare and a seed") << QStringList{"compare"} << QByteArray("[run]\nlengths = [2]\nseed = 4\n") << QByteArray("s.toml:3: key 'run.seed': compare does not take it");
    QTest::newRow("capacity and a seed") << QStringList{"capacity"} << QByteArray("[run]\nseed = 4\n") << QByteArray("s.toml:2: key 'run.seed': capacity does not take it");
    QTest::newRow("run and a sweep") << QStringList{"run", "--length", "2"} << QByteArray("[run]\nsweep = [\"slow_mps=2,3\"]\n") << QByteArray("s.toml:2: key 'run.sweep': run does not take it");
    QTest::newRow("compare and an unknown key") << QStringList{"compare"} << QByteArray("[run]\nlengths = [2]\nspeed = 4\n") << QByteArray("s.toml:3: key 'run.speed': unknown; compare takes lengths, ticks, detectors, sweep, shard, min_gap_m, min_time_gap_s from [run] (");
    QTest::newRow("capacity and an unknown key") << QStringList{"capacity"} << QByteArray("[run]\nspeed = 4\n") << QByteArray("s.toml:2: key 'run.speed': unknown; capacity takes lengths, ticks, sweep, shard, spacings, min_gap_m, min_time_gap_s from [run] (");
    QTest::newRow("run and an unknown key") << QStringList{"run", "--length", "2"} << QByteArray("[run]\nspeed = 4\n") << QByteArray("s.toml:2: key 'run.speed': unknown; run takes length, ticks, seed, detectors, set_length2, min_gap_m, min_time_gap_s from [run] (");
    QTest::newRow("a sweep off the grid") << QStringList{"compare"} << QByteArray("[run]\nsweep = [\"slow_mps=2:3:0.03\"]\n") << QByteArray("s.toml:2: key 'run.sweep': 'slow_mps=2:3:0.03' reaches 2.03: slow_mps must be");
    QTest::newRow("a shard beyond its parts") << QStringList{"compare"} << QByteArray("[run]\nshard = \"3/2\"\n") << QByteArray("s.toml:2: key 'run.shard': must be \"K/N\" with 1 <= K <= N");
  }
  void fileValuesAreNamedByTheirLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    WriteFile(dir.filePath("s.toml"), file);
    const TCliResult r = Cli(arguments + QStringList{"--scenario", dir.filePath("s.toml")});
    QCOMPARE(r.Status, 2);
    QVERIFY2(OneLine(r.Err), r.Err.constData());
    QVERIFY2(r.Err.contains(message), r.Err.constData());
    QVERIFY2(!r.Err.contains("--set-length2") && !r.Err.contains("--ticks takes"), r.Err.constData());
  }

  // Values on the command line: on their grid exactly or refused with the grid; a parameter
  // set once; messages one line that say what the user gave and what to change.
  void badValuesAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("absent");  // what the message must not say
    const QStringList run{"run", "--length", "2", "--ticks", "10"};
    QTest::newRow("slow a billionth of a hundredth off") << run + QStringList{"--set", "slow_mps=2.2800000000000002"} << QByteArray("slow_mps must be a decimal, 0.02 to 6 in steps of 0.02, not '2.2800000000000002'") << QByteArray();
    QTest::newRow("slow 3.50000000000001") << run + QStringList{"--set", "slow_mps=3.50000000000001"} << QByteArray("steps of 0.02") << QByteArray();
    QTest::newRow("close a hair off") << run + QStringList{"--set", "close_m=4.5000000001"} << QByteArray("steps of 0.5") << QByteArray();
    // The ranges of the diagram are read by the same grammar: no '-', not even of a zero.
    QTest::newRow("a time from -0") << QStringList{"run", "--length", "2", "--space-time", "st.png", "--time", "-0:5"} << QByteArray("--time takes A:B with 0 <= A < B <= 278, not '-0:5'") << QByteArray();
    QTest::newRow("swept a hair off") << QStringList{"compare", "--ticks", "10", "--lengths", "2", "--sweep", "slow_mps=3,2.2800000000000002"} << QByteArray("not '2.2800000000000002'") << QByteArray();
    QTest::newRow("set twice") << run + QStringList{"--set", "slow_mps=3", "--set", "slow_mps=4"} << QByteArray("--set slow_mps is given more than once") << QByteArray();
    QTest::newRow("a newline in a value") << run + QStringList{"--set", "slow_mps=3\n4"} << QByteArray("not '3\\n4'") << QByteArray();
    QTest::newRow("a newline in an option") << QStringList{"run", "--length", "2\n3"} << QByteArray("not '2\\n3'") << QByteArray();
    QTest::newRow("a whole parameter swept in decimals") << QStringList{"compare", "--ticks", "10", "--lengths", "2", "--sweep", "spacing_px=10:12:1.0"} << QByteArray("not 'spacing_px=10:12:1.0' (spacing_px is a whole number: A, B and STEP are whole)") << QByteArray("'10.0'");
    QTest::newRow("a sweep reaching off the grid") << QStringList{"compare", "--ticks", "10", "--lengths", "2", "--sweep", "slow_mps=2:3:0.03"} << QByteArray("'slow_mps=2:3:0.03' reaches 2.03: slow_mps must be a decimal, 0.02 to 6 in steps of 0.02") << QByteArray();
    const QStringList compare{"compare", "--ticks", "10", "--lengths", "2"};
    QTest::newRow("a listed value out of range") << compare + QStringList{"--sweep", "slow_mps=3,7"} << QByteArray("--sweep: 'slow_mps=3,7': slow_mps must be a decimal, 0.02 to 6 in steps of 0.02, not '7'") << QByteArray();
    QTest::newRow("a sweep's value twice") << compare + QStringList{"--sweep", "slow_mps=2,3,2.0"} << QByteArray("--sweep: 'slow_mps=2,3,2.0': the value '2.0' is given more than once") << QByteArray();
    QTest::newRow("a step beyond the sweep's range") << compare + QStringList{"--sweep", "slow_mps=2:3:5"} << QByteArray("--sweep: 'slow_mps=2:3:5': its STEP 5 is larger than the range 2 to 3 (at most 2)") << QByteArray();
    QTest::newRow("a range beyond the grid's limit") << compare + QStringList{"--sweep", "spacing_px=1:20000"} << QByteArray("--sweep: 'spacing_px=1:20000': more than the 10000 values a grid may have") << QByteArray();
    QTest::newRow("sweeps beyond the grid's limit") << compare + QStringList{"--sweep", "slow_mps=0.02:6:0.02", "--sweep", "close_m=0:16.5:0.5"} << QByteArray("--sweep: the sweeps make a grid of 10200 points, more than the 10000 a grid may have") << QByteArray();
    QTest::newRow("set and swept") << compare + QStringList{"--set", "slow_mps=4", "--sweep", "slow_mps=2,3"} << QByteArray("traincmp-cli: slow_mps is both set and swept") << QByteArray();
    QTest::newRow("capacity: set and swept") << QStringList{"capacity", "--lengths", "3", "--sweep", "close_m=2,3", "--set", "close_m=4"} << QByteArray("traincmp-cli: close_m is both set and swept") << QByteArray();
    QTest::newRow("a shard of too many parts") << compare + QStringList{"--sweep", "slow_mps=2,3", "--shard", "1/1000001"} << QByteArray("--shard takes K/N with 1 <= K <= N <= 1000000, not '1/1000001'") << QByteArray();
    // An echoed value is cut: a seed of 100,000 leading zeros is refused as a length of them is.
    const QString zeros = QString(100000, '0') + "1";
    QTest::newRow("a seed of 100,000 zeros") << QStringList{"run", "--length", "2", "--ticks", "10", "--seed", zeros} << QByteArray("--seed must be a whole number from 0 to 18446744073709551615, not '000") << zeros.left(200).toUtf8();
    QTest::newRow("a length of 100,000 zeros") << QStringList{"run", "--length", zeros, "--ticks", "10"} << QByteArray("...' (100001 bytes)") << zeros.left(200).toUtf8();
    QTest::newRow("capacity: no spacing fits 100 vehicles") << QStringList{"capacity", "--lengths", "10:10", "--set", "vehicles=100"} << QByteArray("(at least 104 vehicles or shorter trains make room)") << QByteArray("ticks make");
    QTest::newRow("capacity: one vehicle") << QStringList{"capacity", "--lengths", "10:10", "--set", "vehicles=1"} << QByteArray("and 1 vehicle:") << QByteArray("1 vehicles");
    QTest::newRow("run: no spacing fits") << QStringList{"run", "--length", "10", "--set", "vehicles=100"} << QByteArray("(at least 104 vehicles, fewer ticks or shorter trains make room)") << QByteArray();
    QTest::newRow("a fleet too small for the default spacing") << QStringList{"run", "--length", "5", "--set", "vehicles=100"} << QByteArray("spacing_px 18 is outside 53 to 120, the range for 5000 ticks with trains of up to 5 at slow_mps 3.5 and 100 vehicles (below it the last train enters the track, above it lane 2's slow-down table ends before a train starts): set spacing_px within it, or vehicles to at least 282") << QByteArray();
    QTest::newRow("a trace of vehicles the fleet lacks") << QStringList{"run", "--length", "2", "--set", "vehicles=300", "--trace", "-", "--vehicles", "500:600"} << QByteArray("--vehicles 500:600 names no vehicle of the fleet, vehicles 1 to 300") << QByteArray();
  }
  void badValuesAreRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, absent);
    const TCliResult r = Cli(arguments);
    QCOMPARE(r.Status, 2);
    QVERIFY2(OneLine(r.Err), r.Err.constData());
    QVERIFY2(r.Err.contains(message), r.Err.constData());
    QVERIFY2(absent.isEmpty() || !r.Err.contains(absent), r.Err.constData());
    QVERIFY(r.Out.isEmpty());
  }

  // One rule for signs and exponents wherever a value comes from: an optional '+', and for a
  // decimal a fraction and an exponent, give the value of the plain text, bit for bit.
  void oneRuleForSignsAndExponents_data() {
    QTest::addColumn<QStringList>("form");
    QTest::addColumn<QByteArray>("file");  // read with --scenario when given
    QTest::addColumn<QStringList>("plain");
    const QByteArray none;
    QTest::newRow("exponent") << QStringList{"--set", "slow_mps=3e0"} << none << QStringList{"--set", "slow_mps=3"};
    QTest::newRow("negative exponent") << QStringList{"--set", "slow_mps=228e-2"} << none << QStringList{"--set", "slow_mps=2.28"};
    QTest::newRow("plus and trailing zeros") << QStringList{"--set", "close_m=+3.50", "--set", "spacing_px=+20"} << none << QStringList{"--set", "close_m=3.5", "--set", "spacing_px=20"};
    QTest::newRow("a swept exponent") << QStringList{"--sweep", "slow_mps=2.28e0"} << none << QStringList{"--sweep", "slow_mps=2.28"};
    QTest::newRow("file: exponent") << QStringList{} << QByteArray("slow_mps = 2.28e0\n") << QStringList{"--set", "slow_mps=2.28"};
    QTest::newRow("options' numbers") << QStringList{"--seed", "+8", "--every", "+50", "--trace", "-"} << none << QStringList{"--seed", "8", "--every", "50", "--trace", "-"};
    QTest::newRow("file: signs") << QStringList{} << QByteArray("spacing_px = +20\n[run]\nseed = +7\n") << QStringList{"--set", "spacing_px=20", "--seed", "7"};
  }
  void oneRuleForSignsAndExponents() {
    QFETCH(QStringList, form);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, plain);
    QTemporaryDir dir;
    if (!file.isEmpty()) {
      WriteFile(dir.filePath("s.toml"), file);
      form << "--scenario" << dir.filePath("s.toml");
    }
    const bool sweep = form.contains("--sweep") || plain.contains("--sweep");
    const QStringList base = sweep ? QStringList{"compare", "--ticks", "900", "--lengths", "3"}
                                   : QStringList{"run", "--length", "3", "--ticks", "900", "--json"};
    const QStringList seeded = base + (sweep || plain.contains("--seed") ? QStringList{} : QStringList{"--seed", "7"});
    const TCliResult given = Cli(seeded + form), expected = Cli(seeded + plain), defaults = Cli(seeded);
    QCOMPARE(given.Status, 0);
    QCOMPARE(expected.Status, 0);
    QCOMPARE(WithoutProvenance(given.Out), WithoutProvenance(expected.Out));
    QVERIFY(WithoutProvenance(given.Out) != WithoutProvenance(defaults.Out));
  }

  // A grid saved with its sweeps and its part reads back to the same command, byte for byte.
  void savedSweepReproducesTheCommand() {
    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.toml");
    const QStringList grid{"compare", "--ticks", "300", "--lengths", "2,5", "--set", "reopen_m=3",
                           "--sweep", "slow_mps=2,3", "--sweep", "close_m=3:4:0.5", "--shard", "2/3"};
    const TCliResult first = Cli(grid + QStringList{"--csv", dir.filePath("a.csv"), "--save-scenario", saved});
    QCOMPARE(first.Status, 0);
    QVERIFY2(Contents(saved).contains("sweep = [\"slow_mps=2,3\", \"close_m=3:4:0.5\"]\nshard = \"2/3\"\n"),
             Contents(saved).constData());
    const TCliResult again = Cli({"compare", "--scenario", saved, "--csv", dir.filePath("b.csv")});
    QCOMPARE(again.Status, 0);
    QCOMPARE(again.Out, first.Out);
    QCOMPARE(Contents(dir.filePath("b.csv")), Contents(dir.filePath("a.csv")));
    QCOMPARE(Lines(dir.filePath("a.csv")).size(), 1 + 2 * 3 * 2 * 2 / 3);
    // The command line still takes precedence: another part of the same grid.
    const TCliResult other = Cli({"compare", "--scenario", saved, "--shard", "1/3"});
    QCOMPARE(other.Status, 0);
    QVERIFY(other.Out != first.Out);
  }

  // In-process, files made from a saved scenario by putting one character that is not ASCII into
  // it: every one from U+0080 to U+07FF in turn, and a few longer ones, each at one of several
  // places. In a comment the file reads as saved; in a string the reader refuses the value;
  // anywhere else the file is refused with its line before the TOML reader sees it (toml++ 3.3.0
  // takes U+00A1 to U+0499 there into undefined behaviour, which stops the sanitized build).
  void fuzzedFilesAreReadOrRefused() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("f.toml").toStdString();
    TScenario saved;
    saved.SlowMps = 2.5L;
    TScenarioRun run;
    run.Length = 4;
    run.Seed = 7;
    run.Detectors = std::vector<int32_t>{100, 500};
    run.LengthChanges = std::vector<TLengthChange>{{10, 2}};
    run.Sweeps = std::vector<std::string>{"slow_mps=2,3"};
    const std::string text = ScenarioFileText(saved, run);
    enum TPlace { Outside, InComment, InString };
    const std::vector<std::pair<size_t, TPlace>> places = {
        {0, Outside},
        {text.find("slow_mps ="), Outside},
        {text.find("= 2.5") + 2, Outside},
        {text.find("\n[run]") + 2, Outside},
        {text.find("{tick") + 1, Outside},
        {text.find("length = 2}"), Outside},
        {text.size(), Outside},
        {text.find("# A") + 2, InComment},
        {text.find("slow_mps=2,3") + 4, InString},
    };
    for (const auto& [at, place] : places) QVERIFY(at != std::string::npos);
    std::vector<uint32_t> codes;
    for (uint32_t code = 0x80; code <= 0x7ff; ++code) codes.push_back(code);
    for (uint32_t code : {0x20acu, 0xfeffu, 0x1f600u}) codes.push_back(code);
    for (size_t k = 0; k < codes.size(); ++k) {
      const uint32_t code = codes[k];
      std::string character;
      if (code < 0x800) {
        character = {static_cast<char>(0xc0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3f))};
      } else if (code < 0x10000) {
        character = {static_cast<char>(0xe0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3f)),
                     static_cast<char>(0x80 | (code & 0x3f))};
      } else {
        character = {static_cast<char>(0xf0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3f)),
                     static_cast<char>(0x80 | ((code >> 6) & 0x3f)), static_cast<char>(0x80 | (code & 0x3f))};
      }
      const auto [at, place] = places[k % places.size()];
      const std::string fuzzed = text.substr(0, at) + character + text.substr(at);
      WriteFile(QString::fromStdString(path), QByteArray::fromStdString(fuzzed));
      TScenario scenario;
      TScenarioRun read;
      std::string error;
      const TScenarioReading reading = ReadScenarioFile(path, scenario, read, error);
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
      const QByteArray what = QByteArray(name) + " at byte " + QByteArray::number(qulonglong(at)) + ": " + error.c_str();
      if (place == InComment) {
        QVERIFY2(reading == TScenarioReading::Read, what.constData());
        QCOMPARE(ScenarioFileText(scenario, read), text);
        continue;
      }
      QVERIFY2(reading == TScenarioReading::Refused, what.constData());
      QVERIFY2(error.find('\n') == std::string::npos, what.constData());
      const std::string line = std::to_string(std::count(text.begin(), text.begin() + at, '\n') + 1);
      if (place == InString) {
        QVERIFY2(error.find(path + ":" + line + ": key 'run.sweep': ") == 0, what.constData());
      } else {
        QVERIFY2(error.find(path + ":" + line + ": not a scenario file (TOML): the character " + name) == 0,
                 what.constData());
      }
    }
  }

  // In-process: the grid is exact, and a value on it has the bits strtold reads of its text.
  void decimalsAreOnTheirGridExactly() {
    TScenario s;
    std::string error;
    QVERIFY(!SetScenarioParameter(s, "slow_mps", "2.2800000000000002", error));
    QVERIFY(error.find("steps of 0.02") != std::string::npos);
    QVERIFY(SetScenarioParameter(s, "slow_mps", "2.28", error));
    QVERIFY(s.SlowMps == std::strtold("2.28", nullptr));
    QVERIFY(SetScenarioParameter(s, "slow_mps", "0.228e1", error));
    QVERIFY(s.SlowMps == std::strtold("2.28", nullptr));
    QVERIFY(!SetScenarioParameter(s, "reopen_m", "4.5000000000000000000001", error));
    QVERIFY(SetScenarioParameter(s, "reopen_m", "16.500000000000000000000", error));
  }

  // A decimal has the bits of its text whichever way it comes: a file (with TOML's underscores)
  // and --set give the same positions of every vehicle, and both differ from the default.
  void fileAndSetGiveTheSameBits() {
    QTemporaryDir dir;
    const QString file = dir.filePath("s.toml");
    WriteFile(file, "slow_mps = 2.86\nclose_m = 3_0.5\n");
    QByteArray traces[3];
    const QList<QStringList> forms{{"--scenario", file}, {"--set", "slow_mps=2.86", "--set", "close_m=30.5"}, {}};
    // close_m 30.5 is out of range: the file's underscore is read, and refused, as --set is.
    for (const QStringList& form : forms.mid(0, 2)) QCOMPARE(Cli(QStringList{"run", "--length", "2"} + form).Status, 2);
    WriteFile(file, "slow_mps = 2.86\nclose_m = 1_0.5\n");
    const QList<QStringList> good{{"--scenario", file}, {"--set", "slow_mps=2.86", "--set", "close_m=10.5"}, {}};
    for (int i = 0; i < 3; ++i) {
      const QString t = dir.filePath(QString("t%1.csv").arg(i));
      QCOMPARE(Cli(QStringList{"run", "--length", "5", "--seed", "2", "--ticks", "900", "--trace", t, "--every", "3"} +
                   good[i])
                   .Status,
               0);
      traces[i] = Contents(t);
    }
    QVERIFY(!traces[0].isEmpty());
    QCOMPARE(traces[0], traces[1]);
    QVERIFY(traces[0] != traces[2]);
    // In-process: the value is the one strtold reads, not the nearest double.
    TScenario s;
    std::string error;
    QVERIFY(SetScenarioParameter(s, "slow_mps", "2.86", error));
    QVERIFY(s.SlowMps == std::strtold("2.86", nullptr));
    QVERIFY(s.SlowMps != static_cast<long double>(2.86));
  }

  // A run saved with --save-scenario and run again from the file gives the same outputs.
  void savedScenarioReproducesTheRun() {
    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.toml");
    const QStringList options{"--length", "6", "--ticks", "2500", "--set-length2", "700:3", "--detector", "800",
                              "--set", "slow_mps=4.5", "--set", "reopen_m=6", "--set", "spacing_px=20"};
    const TCliResult first = Cli(QStringList{"run"} + options + QStringList{"--save-scenario", saved, "--events",
                                                                             dir.filePath("e1.csv")});
    QCOMPARE(first.Status, 0);
    QVERIFY(first.Out.contains("Scenario: spacing_px 20 (3237.4 veh/h), vehicles 1000, slow_mps 4.5, close_m 4.5, reopen_m 6.0"));
    const TCliResult again = Cli({"run", "--scenario", saved, "--events", dir.filePath("e2.csv")});
    QCOMPARE(again.Status, 0);
    QCOMPARE(again.Out, first.Out);
    QCOMPARE(Contents(dir.filePath("e2.csv")), Contents(dir.filePath("e1.csv")));
    // The command line still takes precedence over the file.
    const TCliResult shorter = Cli({"run", "--scenario", saved, "--ticks", "1000", "--set", "slow_mps=3.5"});
    QCOMPARE(shorter.Status, 0);
    QVERIFY(shorter.Out.contains("1000 ticks"));
    QVERIFY(shorter.Out.contains("slow_mps 3.5,"));
  }

  // A grid's table gives the length, the lane and then the parameters, as its CSV does, with
  // the same values row by row.
  void tableAndCsvPlaceTheParametersAlike_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("parameters");  // the parameter columns after the length and the lane
    QTest::newRow("compare") << QStringList{"compare", "--ticks", "200", "--lengths", "2,7", "--sweep",
                                            "spacing_px=16:18:2", "--sweep", "close_m=3,4.5"}
                             << 5;
    QTest::newRow("capacity") << QStringList{"capacity", "--lengths", "3:4", "--spacings", "12:13", "--sweep",
                                             "slow_mps=3,3.5"}
                              << 4;
  }
  void tableAndCsvPlaceTheParametersAlike() {
    QFETCH(QStringList, command);
    QFETCH(int, parameters);
    QTemporaryDir dir;
    const QString csv = dir.filePath("c.csv");
    const TCliResult r = Cli(command + QStringList{"--csv", csv});
    QVERIFY2(r.Status == 0, r.Err.constData());
    const QByteArray bytes = Contents(csv);
    const QStringList columns = QString::fromUtf8(bytes.left(bytes.indexOf('\n'))).split(',');
    const QStringList named = columns.mid(0, 2 + parameters);
    for (const QString& name : named.mid(2)) QVERIFY2(ParameterNames.contains(name), qPrintable(name));
    QString header;
    for (const QByteArray& line : r.Out.split('\n'))
      if (line.startsWith("length ")) header = QString::fromUtf8(line);
    QCOMPARE(header.split(' ', Qt::SkipEmptyParts).mid(0, named.size()), named);
    const auto tableRows = TableRows(r.Out), csvRows = CsvRows(bytes);
    QVERIFY(csvRows.size() >= 8);
    QCOMPARE(tableRows.size(), csvRows.size());
    for (qsizetype i = 0; i < csvRows.size(); ++i)
      for (const QString& name : named) QCOMPARE(tableRows[i][name], csvRows[i][name]);
  }

  // A grid's parts, each with its header, joined under one header are the whole grid's CSV.
  void shardsJoinIntoTheWhole() {
    QTemporaryDir dir;
    const QStringList grid{"compare", "--ticks", "400", "--lengths", "2,7", "--sweep", "spacing_px=16:20:2",
                           "--sweep", "close_m=3,4.5"};
    const QString whole = dir.filePath("whole.csv");
    QCOMPARE(Cli(grid + QStringList{"--csv", whole}).Status, 0);
    QList<QByteArray> lines = Lines(whole);
    QCOMPARE(lines.size(), 1 + 3 * 2 * 2 * 2);
    QVERIFY(lines[0].startsWith("length,lane,spacing_px,vehicles,slow_mps,close_m,reopen_m,"));
    QVERIFY(lines[1].startsWith("2,1,16,1000,3.5,3.0,4.5,"));
    QByteArray joined;
    for (int k = 1; k <= 5; ++k) {
      const QString part = dir.filePath(QString("p%1.csv").arg(k));
      QCOMPARE(Cli(grid + QStringList{"--shard", QString("%1/5").arg(k), "--csv", part}).Status, 0);
      const QByteArray bytes = Contents(part);
      joined += k == 1 ? bytes : bytes.mid(bytes.indexOf('\n') + 1);
    }
    QCOMPARE(joined, Contents(whole));
    // A part without runs (two parts of one run) prints its table's heading and columns, as its
    // CSV has its header.
    int rows = 0;
    for (int k = 1; k <= 2; ++k) {
      const TCliResult part =
          Cli({"compare", "--ticks", "10", "--lengths", "2", "--sweep", "spacing_px=16", "--shard", QString("%1/2").arg(k)});
      QCOMPARE(part.Status, 0);
      QVERIFY2(part.Out.startsWith("10 ticks (0.6 s) per run, seed 0\n\nlength lane spacing_px vehicles slow_mps"),
               part.Out.constData());
      rows += static_cast<int>(TableRows(part.Out).size());
    }
    QCOMPARE(rows, 2);
  }

  // The capacity scan finds the spacings of the independent model's measurements: lane 1 with
  // trains of 3 overlaps at 12 px and not from 13 on; lane 2 not at all in the range.
  void capacityOfEachRule() {
    const TCliResult r = Cli({"capacity", "--lengths", "3:3", "--spacings", "11:15", "--json"});
    QCOMPARE(r.Status, 0);
    const QJsonArray rows = Json(r)["capacity"].toArray();
    QCOMPARE(rows.size(), 2);
    const QJsonObject lane1 = rows[0].toObject(), lane2 = rows[1].toObject();
    QCOMPARE(lane1["capacity_px"].toInt(), 13);
    QCOMPARE(lane1["overlap_px"].toInt(), 12);
    QCOMPARE(lane1["overlap_tick"].toInt(), 3622);
    QCOMPARE(lane1["overlap_vehicle_ticks"].toInt(), 27441);
    // Where it happened: the first vehicle of that tick whose gap in the trace is below 0.
    QTemporaryDir dir;
    const QString trace = dir.filePath("t.csv");
    QCOMPARE(Cli({"run", "--length", "3", "--set", "spacing_px=12", "--trace", trace, "--every", "1", "--lane", "1",
                  "--from", "3622", "--to", "3622", "--on-track"})
                 .Status,
             0);
    QByteArray vehicle, metres;
    for (const QByteArray& line : Lines(trace)) {
      const QList<QByteArray> fields = line.split(',');
      if (fields[2] != "vehicle" && !fields[10].isEmpty() && fields[10].toDouble() < 0) {
        vehicle = fields[2], metres = fields[6];
        break;
      }
    }
    QVERIFY(!vehicle.isEmpty());
    QCOMPARE(lane1["overlap_vehicle"].toInt(), vehicle.toInt());
    QVERIFY2(std::fabs(lane1["overlap_m"].toDouble() - metres.toDouble()) <= 0.05 + 1e-9, metres.constData());
    QCOMPARE(lane2["capacity_px"].toInt(), 11);
    QVERIFY(lane2["overlap_px"].isNull());
    // A smaller fleet raises the least spacing a whole run can have, beyond the usual top of
    // 30 for 150 vehicles in trains of up to 10, and leaves none at all for 100.
    const TCliResult fleet = Cli({"capacity", "--lengths", "10:10", "--set", "vehicles=150", "--json"});
    QCOMPARE(fleet.Status, 0);
    const QJsonArray scanned = Json(fleet)["spacings_px"].toArray();
    QCOMPARE(scanned[0].toInt(), 36);
    QCOMPARE(scanned[1].toInt(), 53);
    const TCliResult none = Cli({"capacity", "--lengths", "10:10", "--set", "vehicles=100"});
    QCOMPARE(none.Status, 2);
    QVERIFY2(none.Err.contains("no spacing_px fits"), none.Err.constData());
  }

  // The charts of a sweep and of capacity are drawn (by the drawing program, to which both
  // commands are handed); a sweep's chart takes one length and one parameter.
  void sweepAndCapacityCharts() {
    QTemporaryDir dir;
    const QString sweep = dir.filePath("sweep.png"), frontier = dir.filePath("frontier.png");
    QCOMPARE(Cli({"compare", "--ticks", "300", "--lengths", "4", "--sweep", "slow_mps=3:4", "--plot", sweep}).Status, 0);
    QCOMPARE(Cli({"capacity", "--lengths", "9:10", "--spacings", "15:16", "--plot", frontier}).Status, 0);
    for (const QString& chart : {sweep, frontier}) {
      const QByteArray png = Contents(chart);
      QVERIFY2(png.startsWith("\x89PNG"), qPrintable(chart));
      // The size in the header: 1200 x 900, as compare's chart.
      QCOMPARE(png.mid(16, 8), QByteArray::fromHex("000004b000000384"));
    }
    const TCliResult two = Cli({"compare", "--lengths", "4,5", "--sweep", "slow_mps=3:4", "--plot", sweep});
    QCOMPARE(two.Status, 2);
    QVERIFY(two.Err.contains("one train length"));
  }

  // The slow-down table follows the scenario's speed, is built again only when it changes, and
  // is the default's bit for bit once the default is back.
  void slowDownFollowsTheScenario() {
    const TScenario saved = Scenario;
    Scenario = TScenario();
    SetManoeuvreConstants();
    EnsureSlowProfile();
    EnsureRiseProfiles();
    long double slow[ProfileSteps + 1], rise[ProfileSteps + 1];
    std::memcpy(slow, SlowProfile, sizeof slow);
    std::memcpy(rise, RiseFromSlowProfile, sizeof rise);
    const uint32_t builds = ProfileBuilds;
    EnsureSlowProfile();
    QCOMPARE(ProfileBuilds, builds);

    Scenario.SlowMps = 5.0L;
    EnsureSlowProfile();
    EnsureRiseProfiles();
    QVERIFY(ProfileBuilds > builds);
    QVERIFY(std::fabs(static_cast<double>(SlowProfile[SlowProfileLastStep] - 5.0L)) < 1e-12);
    QCOMPARE(SlowEndStep, 100 + 150);
    QVERIFY(RiseFromSlowProfile[1] > 5.0L && RiseFromSlowProfile[1] < 5.001L);

    Scenario = TScenario();
    EnsureSlowProfile();
    EnsureRiseProfiles();
    QVERIFY(std::memcmp(slow, SlowProfile, sizeof slow) == 0);
    QVERIFY(std::memcmp(rise, RiseFromSlowProfile, sizeof rise) == 0);
    Scenario = saved;
  }
};

QTEST_GUILESS_MAIN(TestCliScenarios)
#include "test_cli_scenarios.moc"
