// The table of lanes as the only per-lane place: the companion built with a third lane
// (tests/three_lanes/lane_table.cpp: lane 2's rule on storage of its own, keeping its set-up
// train length) against the programs' own two-lane companion, through the summary, the CSV
// files and the space-time diagram.
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "cli_harness.h"

namespace {

// The two-lane companion of the same build.
TCliResult TwoLanes(const QStringList& arguments) {
  QProcess process;
  process.start(qEnvironmentVariable("TRAINCMP_CLI_TWO_LANES"), arguments);
  return Finished(process, -1);
}

QJsonObject Summary(const TCliResult& r) {
  if (r.Status != 0) qWarning("%s", r.Err.constData());
  return QJsonDocument::fromJson(r.Out).object();
}

// The lines of an events or trace CSV of one lane, the lane column left out.
QList<QByteArray> LaneRows(const QList<QByteArray>& lines, int lane) {
  QList<QByteArray> rows;
  for (const QByteArray& line : lines.mid(1)) {
    QList<QByteArray> fields = line.split(',');
    if (fields.size() < 2 || fields[1].toInt() != lane) continue;
    fields.removeAt(1);
    rows << fields.join(',');
  }
  return rows;
}

}  // namespace

class TestThreeLanes : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(QFile::exists(qEnvironmentVariable("TRAINCMP_CLI")));
    QVERIFY(QFile::exists(qEnvironmentVariable("TRAINCMP_CLI_TWO_LANES")));
  }

  // Lanes 1 and 2 run as in the two-lane program; lane 3, lane 2's rule on its own storage,
  // runs as lane 2 does at the set-up length, also when lane 2's length is changed.
  void summaryOfTheThirdLane_data() {
    QTest::addColumn<QStringList>("change");
    QTest::newRow("no change") << QStringList{};
    QTest::newRow("lane 2 changed to 2") << QStringList{"--set-length2", "1500:2"};
    QTest::newRow("lane 2 changed twice") << QStringList{"--set-length2", "300:7", "--set-length2", "2600:1"};
  }
  void summaryOfTheThirdLane() {
    QFETCH(QStringList, change);
    const QStringList run{"run", "--length", "4", "--seed", "11", "--json"};
    const QJsonObject three = Summary(Cli(run + change));
    const QJsonObject two = Summary(TwoLanes(run + change));
    const QJsonObject unchanged = Summary(TwoLanes(run));
    QVERIFY(!three["lane3"].toObject().isEmpty());
    QCOMPARE(three["lane1"], two["lane1"]);
    QCOMPARE(three["lane2"], two["lane2"]);
    QCOMPARE(three["lane3"], unchanged["lane2"]);
    QCOMPARE(three["lane2"] == three["lane3"], change.isEmpty());
  }

  // The events and the trace hold lane 3 with lane 2's rows of a run at the set-up length,
  // and lanes 1 and 2 as the two-lane program writes them; the summary CSV has a row for it.
  void csvOfTheThirdLane() {
    QTemporaryDir dir;
    const auto files = [&](const QString& tag) {
      return QStringList{"--events", dir.filePath(tag + "-events.csv"), "--trace", dir.filePath(tag + "-trace.csv"),
                         "--every", "250", "--csv", dir.filePath(tag + "-summary.csv")};
    };
    const QStringList run{"run", "--length", "3", "--ticks", "2500", "--seed", "4", "--set-length2", "900:6"};
    QCOMPARE(Cli(run + files("three")).Status, 0);
    QCOMPARE(TwoLanes(run + files("two")).Status, 0);
    QCOMPARE(TwoLanes(QStringList{"run", "--length", "3", "--ticks", "2500", "--seed", "4"} + files("unchanged")).Status, 0);
    for (const QString kind : {"events", "trace"}) {
      const QList<QByteArray> three = Lines(dir.filePath("three-" + kind + ".csv"));
      const QList<QByteArray> two = Lines(dir.filePath("two-" + kind + ".csv"));
      const QList<QByteArray> unchanged = Lines(dir.filePath("unchanged-" + kind + ".csv"));
      QVERIFY(!LaneRows(three, 3).isEmpty());
      QCOMPARE(three[0], two[0]);
      QCOMPARE(LaneRows(three, 1), LaneRows(two, 1));
      QCOMPARE(LaneRows(three, 2), LaneRows(two, 2));
      QCOMPARE(LaneRows(three, 3), LaneRows(unchanged, 2));
    }
    const QList<QByteArray> summary = Lines(dir.filePath("three-summary.csv"));
    QCOMPARE(summary.size(), 4);
    for (int lane = 1; lane <= 3; ++lane) QCOMPARE(summary[lane].split(',')[1].toInt(), lane);
  }

  // The diagram gives lane 3 a panel of its own beside the other two, drawn as lane 2's
  // of the same run (the lanes move alike) but for its caption.
  void diagramOfTheThirdLane() {
    QTemporaryDir dir;
    const QStringList run{"run", "--length", "5", "--ticks", "1500", "--seed", "2"};
    QCOMPARE(Cli(run + QStringList{"--space-time", dir.filePath("three.png")}).Status, 0);
    QCOMPARE(TwoLanes(run + QStringList{"--space-time", dir.filePath("two.png")}).Status, 0);
    const QImage three(dir.filePath("three.png")), two(dir.filePath("two.png"));
    QVERIFY(!three.isNull() && !two.isNull());
    QCOMPARE(three.width() * 2, two.width() * 3);
    const int panel = three.width() / 3;
    int same = 0, differ = 0;
    for (int y = 0; y < three.height(); ++y)
      for (int x = 0; x < panel; ++x) (three.pixel(panel + x, y) == three.pixel(2 * panel + x, y) ? same : differ)++;
    QVERIFY2(differ > 0 && differ * 50 < same, qPrintable(QString("%1 of %2 pixels differ").arg(differ).arg(same + differ)));
  }

  // A lane beyond the table is refused with the table's lane numbers.
  void laneChoiceNamesEveryLane() {
    const TCliResult r = Cli({"run", "--length", "3", "--ticks", "10", "--trace", "/dev/null", "--lane", "4"});
    QCOMPARE(r.Status, 2);
    QVERIFY2(r.Err.contains("--lane must be 1, 2 or 3, not"), r.Err.constData());
  }
};

QTEST_GUILESS_MAIN(TestThreeLanes)
#include "test_three_lanes.moc"
