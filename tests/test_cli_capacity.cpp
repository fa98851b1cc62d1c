// The capacity study of traincmp-cli through the built program: sweeps and shards over the
// scenario's parameters, rows that name their scenario, what limits each capacity, the spacing
// refused as a parameter, and the chart; with profiles --set and compare's overlap warnings.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "cli_harness.h"

namespace {

QJsonObject Json(const TCliResult& r) { return QJsonDocument::fromJson(r.Out).object(); }

QStringList Words(const char* text) { return QString(text).split(' ', Qt::SkipEmptyParts); }

// The CSV's rows as maps of column to field.
QList<QMap<QByteArray, QByteArray>> Rows(const QString& path) {
  const QList<QByteArray> lines = Lines(path);
  QList<QMap<QByteArray, QByteArray>> rows;
  if (lines.isEmpty()) return rows;
  const QList<QByteArray> header = lines[0].split(',');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].split(',');
    QMap<QByteArray, QByteArray> row;
    for (qsizetype c = 0; c < header.size() && c < fields.size(); ++c) row[header[c]] = fields[c];
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

class TestCliCapacity : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("TRAINCMP_CLI")), "TRAINCMP_CLI names the built traincmp-cli");
  }

  // The parts of a sharded study, each with its header, joined with the first header only, are
  // the whole study's CSV byte for byte: parts that split a point's lengths, that hold whole
  // points, and more parts than rows.
  void shardsJoinIntoTheWhole_data() {
    QTest::addColumn<QString>("study");
    QTest::addColumn<int>("shards");
    QTest::newRow("one scenario, 3 parts") << "--lengths 3:5 --spacings 11:14" << 3;
    QTest::newRow("a sweep, parts across its points") << "--lengths 3:5 --spacings 11:14 --sweep slow_mps=2,5" << 4;
    QTest::newRow("a grid of two parameters") << "--lengths 9:10 --spacings 13:15 --sweep slow_mps=3,4 --sweep close_m=4,5"
                                              << 3;
    QTest::newRow("more parts than rows") << "--lengths 4:4 --spacings 12:13 --sweep reopen_m=4,5" << 3;
  }
  void shardsJoinIntoTheWhole() {
    QFETCH(QString, study);
    QFETCH(int, shards);
    QTemporaryDir dir;
    const QString whole = dir.filePath("whole.csv");
    QCOMPARE(Cli(QStringList{"capacity"} + study.split(' ') + QStringList{"--csv", whole}).Status, 0);
    QByteArray joined;
    for (int k = 1; k <= shards; ++k) {
      const QString part = dir.filePath(QString("part%1.csv").arg(k));
      const TCliResult r = Cli(QStringList{"capacity"} + study.split(' ') +
                               QStringList{"--shard", QString("%1/%2").arg(k).arg(shards), "--csv", part});
      QCOMPARE(r.Status, 0);
      const QByteArray bytes = Contents(part);
      joined += k == 1 ? bytes : bytes.mid(bytes.indexOf('\n') + 1);
    }
    QCOMPARE(joined, Contents(whole));
    // A sweep's rows name their scenario, the spacing aside; the default's keep their columns.
    const auto rows = Rows(whole);
    QVERIFY(!rows.isEmpty());
    for (const char* name : {"vehicles", "slow_mps", "close_m", "reopen_m"})
      QVERIFY2(rows[0].contains(name) == study.contains("--sweep"), name);
    QVERIFY(!rows[0].contains("spacing_px"));
  }

  // What limits a capacity, alike in the table, the CSV and JSON: the next smaller spacing's
  // overlap (the capacity then lies between two inflows), the least spacing scanned, or nothing
  // where even the largest spacing scanned overlapped.
  void limitedAtBothEdges_data() {
    QTest::addColumn<QString>("study");
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("capacity");        // px; 0 none
    QTest::addColumn<QString>("limitedBy");   // empty: none
    QTest::addColumn<QString>("overlapInflow");  // veh/h as written; empty: none
    QTest::newRow("length 1 at the run's least spacing") << "--lengths 1:1 --spacings 6:9" << 1 << 6 << "scan_edge" << "";
    QTest::newRow("lane 1, overlap below 13 px") << "--lengths 3:3 --spacings 11:15" << 1 << 13 << "overlap" << "5395.7";
    QTest::newRow("lane 2, none down to 11 px") << "--lengths 3:3 --spacings 11:15" << 2 << 11 << "scan_edge" << "";
    QTest::newRow("lane 1 from 14 px: the edge, not 13") << "--lengths 3:3 --spacings 14:16" << 1 << 14 << "scan_edge"
                                                         << "";
    QTest::newRow("lane 1 overlapping at the top") << "--lengths 3:3 --spacings 8:12" << 1 << 0 << "" << "5395.7";
  }
  void limitedAtBothEdges() {
    QFETCH(QString, study);
    QFETCH(int, lane);
    QFETCH(int, capacity);
    QFETCH(QString, limitedBy);
    QFETCH(QString, overlapInflow);
    QTemporaryDir dir;
    const QString csv = dir.filePath("c.csv");
    const TCliResult json = Cli(QStringList{"capacity"} + study.split(' ') + QStringList{"--json", "--csv", csv});
    QCOMPARE(json.Status, 0);
    const QJsonObject row = Json(json)["capacity"].toArray()[lane - 1].toObject();
    QCOMPARE(row["lane"].toInt(), lane);
    QCOMPARE(row["capacity_px"].toInt(), capacity);
    QCOMPARE(row["limited_by"].toString(), limitedBy);
    QCOMPARE(row["limited_by"].isNull(), limitedBy.isEmpty());
    QCOMPARE(row["overlap_inflow_veh_h"].isNull(), overlapInflow.isEmpty());
    if (!overlapInflow.isEmpty()) QCOMPARE(QString::number(row["overlap_inflow_veh_h"].toDouble(), 'f', 1), overlapInflow);
    const auto rows = Rows(csv);
    QCOMPARE(rows[lane - 1]["limited_by"], limitedBy.toUtf8());
    QCOMPARE(rows[lane - 1]["overlap_inflow_veh_h"], overlapInflow.toUtf8());
    // The table's row: the same words in its limited_by column.
    const TCliResult table = Cli(QStringList{"capacity"} + study.split(' '));
    QCOMPARE(table.Status, 0);
    const QList<QByteArray> lines = table.Out.split('\n');
    const QList<QByteArray> header = lines[2].simplified().split(' ');
    const QList<QByteArray> cells = lines[2 + lane].simplified().split(' ');
    const qsizetype at = header.indexOf("limited_by");
    QVERIFY(at > 0);
    QCOMPARE(cells[at], limitedBy.isEmpty() ? QByteArray("-") : limitedBy.toUtf8());
  }

  // The trend projected from a run of 2500 ticks names the train whose vehicle first conflicts in
  // the run of 5000 ticks of the same scenario: the first conflict's vehicle is within the
  // projected train (from its first vehicle, less than a train length on). Lane 1's gaps shrink
  // train by train; lane 2's, flat, are below a criterion of 2.4 m from the first train. Lane 2's
  // overlaps at the split at the end of the line lie beyond a run of 2500 ticks, which no train
  // behind another has finished: that run projects none and is not shown sustained.
  void trendPredictsTheLongerRun_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("length");
    QTest::newRow("lane 1, 11 px") << "--lengths 10 --sweep spacing_px=11" << 1 << 10;
    QTest::newRow("lane 1, 12 px") << "--lengths 10 --sweep spacing_px=12" << 1 << 10;
    QTest::newRow("lane 1, 13 px, at least 1 m") << "--lengths 4 --min-gap-m 1 --sweep spacing_px=13" << 1 << 4;
    QTest::newRow("lane 1, 14 px, at least 1 m") << "--lengths 4 --min-gap-m 1 --sweep spacing_px=14" << 1 << 4;
    QTest::newRow("lane 2, 12 px, at least 2.4 m") << "--lengths 10 --min-gap-m 2.4 --sweep spacing_px=12" << 2 << 10;
    QTest::newRow("lane 2, 12 px, its split") << "--lengths 10 --sweep spacing_px=12" << 2 << 0;
  }
  void trendPredictsTheLongerRun() {
    QFETCH(QString, scenario);
    QFETCH(int, lane);
    QFETCH(int, length);
    QTemporaryDir dir;
    QMap<QByteArray, QByteArray> rows[2];
    for (int i = 0; i < 2; ++i) {
      const QString csv = dir.filePath(QString("%1.csv").arg(i));
      QCOMPARE(Cli(QStringList{"compare", "--ticks", i == 0 ? "2500" : "5000", "--csv", csv} + scenario.split(' ')).Status,
               0);
      rows[i] = Rows(csv)[lane - 1];
      QCOMPARE(rows[i]["lane"].toInt(), lane);
    }
    const QByteArray projected = rows[0]["projected_conflict_vehicle"];
    const int actual = rows[1]["conflict_vehicle"].toInt();
    QVERIFY(actual > 0);
    QCOMPARE(rows[1]["conflicted"], QByteArray("true"));
    if (length == 0) {
      QCOMPARE(projected, QByteArray());
      QCOMPARE(rows[0]["sustained"], QByteArray("false"));
      QCOMPARE(rows[1]["conflict_state"], QByteArray("splitting"));
      QVERIFY(rows[1]["conflict_m"].toDouble() >= 4900);
      return;
    }
    QVERIFY2(projected.toInt() <= actual && actual < projected.toInt() + length,
             qPrintable(QString("projected %1, first conflict %2").arg(projected).arg(actual)));
  }

  // Without a criterion the conflicts are the overlaps, vehicle-tick for vehicle-tick, from the
  // same first one; a criterion of 0 is no criterion; a larger one finds more.
  void conflictsAreOverlapsWithoutACriterion() {
    QTemporaryDir dir;
    const QString plain = dir.filePath("p.csv"), zero = dir.filePath("z.csv"), two = dir.filePath("t.csv");
    const QStringList study = Words("compare --lengths 3,10 --ticks 4000 --sweep spacing_px=12,14");
    QCOMPARE(Cli(study + QStringList{"--csv", plain}).Status, 0);
    QCOMPARE(Cli(study + QStringList{"--csv", zero, "--min-gap-m", "0", "--min-time-gap-s", "0.00"}).Status, 0);
    QCOMPARE(Cli(study + QStringList{"--csv", two, "--min-gap-m", "2"}).Status, 0);
    QCOMPARE(Contents(zero), Contents(plain));
    int overlapping = 0;
    const auto rows = Rows(plain), wider = Rows(two);
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const bool overlaps = rows[i]["overlaps"].toLongLong() > 0;
      overlapping += overlaps;
      QCOMPARE(rows[i]["conflicted"], QByteArray(overlaps ? "true" : "false"));
      if (overlaps) QCOMPARE(rows[i]["conflict_tick"], rows[i]["first_overlap_tick"]);
      QVERIFY(wider[i]["conflicts"].toLongLong() >= rows[i]["overlaps"].toLongLong());
    }
    QVERIFY(overlapping > 0);
    QVERIFY(Rows(two)[0]["conflicts"].toLongLong() > Rows(plain)[0]["overlaps"].toLongLong());
  }

  // A sweep over the fleet scans only the spacings every point can run: at 300 vehicles the
  // least of trains of 7 is 18 px, which the 1000 vehicles' rows share.
  void aSweepOverTheFleetScansWhatEveryPointRuns() {
    const TCliResult r = Cli(Words("capacity --lengths 7 --sweep vehicles=300,1000 --json"));
    QCOMPARE(r.Status, 0);
    const QJsonObject json = Json(r);
    QCOMPARE(json["spacings_px"].toArray()[0].toInt(), 18);
    for (const QJsonValue row : json["capacity"].toArray()) QVERIFY(row.toObject()["capacity_px"].toInt() >= 18);
    QCOMPARE(Cli(Words("run --length 7 --set vehicles=300 --set spacing_px=17")).Status, 2);
  }

  // capacity --save-scenario writes what --scenario reads back to the same study, its spacings
  // and criterion as given; its JSON names where it came from, the grids as written.
  void capacityRepeatsItsSavedScenario() {
    QTemporaryDir dir;
    const QString saved = dir.filePath("s.toml");
    const QStringList study = Words("capacity --lengths 3,10 --ticks 3000 --spacings 12:16:2 --min-gap-m 1.5 --json");
    const TCliResult first = Cli(study + QStringList{"--save-scenario", saved});
    QCOMPARE(first.Status, 0);
    QVERIFY(Contents(saved).contains("spacings = \"12:16:2\""));
    const TCliResult again = Cli({"capacity", "--scenario", saved, "--json"});
    QCOMPARE(again.Status, 0);
    QCOMPARE(Json(again)["capacity"], Json(first)["capacity"]);
    const QJsonObject provenance = Json(first)["provenance"].toObject();
    QCOMPARE(provenance["spacings"].toString(), QString("12:16:2"));
    QCOMPARE(provenance["ticks"].toInt(), 3000);
    QCOMPARE(provenance["criterion"].toObject()["min_gap_m"].toDouble(), 1.5);
    QCOMPARE(provenance["command_line"].toArray().size(), study.size() + 3);
    QCOMPARE(Json(Cli(Words("capacity --lengths 3 --spacings 12,14 --json")))["provenance"].toObject()["spacings"].toString(),
             QString("12,14"));
  }

  // Each figure format carries the provenance in its metadata: a PNG text chunk, an SVG
  // <metadata> element, the PDF's document information in an update whose cross-reference
  // points at it.
  void figuresSayWhereTheyCameFrom() {
    QTemporaryDir dir;
    const QByteArray json = "\"spacings\": \"12:16:2\"";
    for (const char* extension : {"png", "svg", "pdf"}) {
      const QString path = dir.filePath(QString("c.") + extension);
      QCOMPARE(Cli({"capacity", "--lengths", "2", "--spacings", "12:16:2", "--ticks", "2000", "--plot", path}).Status, 0);
      const QByteArray bytes = Contents(path);
      if (QByteArray(extension) == "png") {
        QVERIFY(bytes.contains(QByteArray("iTXtDescription\0\0\0\0\0{\"program\": \"traincmp-cli\"", 45)));
        QVERIFY(bytes.contains(json));
      } else if (QByteArray(extension) == "svg") {
        QVERIFY(bytes.contains("<metadata id=\"provenance\">{\"program\": \"traincmp-cli\""));
        QVERIFY(bytes.contains(json));
      } else {
        const qsizetype start = bytes.lastIndexOf("startxref\n");
        const qsizetype xref = bytes.mid(start + 10).split('\n')[0].toLongLong();
        QVERIFY(bytes.mid(xref).startsWith("xref\n"));
        const QList<QByteArray> section = bytes.mid(xref).split('\n');
        const qsizetype object = section[2].left(10).toLongLong();
        QVERIFY(bytes.mid(object).startsWith(section[1].split(' ')[0] + " 0 obj\n<< /Title <FEFF"));
        QVERIFY(bytes.mid(xref).contains("/Info " + section[1].split(' ')[0] + " 0 R /Prev "));
      }
    }
  }

  // A scenario's rows name it: five studies of five slow speeds can be told apart; the default's
  // CSV keeps its columns.
  void rowsNameTheirScenario() {
    QTemporaryDir dir;
    const QString slow = dir.filePath("slow.csv"), plain = dir.filePath("plain.csv");
    QCOMPARE(Cli({"capacity", "--lengths", "3:3", "--spacings", "11:13", "--set", "slow_mps=5", "--csv", slow}).Status, 0);
    QCOMPARE(Cli({"capacity", "--lengths", "3:3", "--spacings", "11:13", "--csv", plain}).Status, 0);
    QCOMPARE(Rows(slow)[0]["slow_mps"], QByteArray("5.0"));
    QCOMPARE(Lines(plain)[0], QByteArray("length,lane,capacity_px,inflow_veh_h,limited_by,overlap_px,"
                                         "overlap_inflow_veh_h,overlap_tick,overlap_vehicle,overlap_m,"
                                         "overlap_vehicle_ticks,ticks,vehicles_entered,gap_trend_m_per_train,"
                                         "projected_conflict_vehicle,sustained,sustained_capacity_px,"
                                         "sustained_inflow_veh_h,conflict_train,conflict_seat,conflict_state,"
                                         "conflict_ahead_state"));
  }

  // The spacing is what capacity scans: given as a parameter it is refused, not ignored.
  void spacingIsRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("file");  // a --scenario file's text, or none
    QTest::addColumn<int>("status");
    QTest::newRow("--set") << Words("--set spacing_px=12") << QByteArray() << 2;
    QTest::newRow("--sweep") << Words("--sweep spacing_px=12:14") << QByteArray() << 2;
    QTest::newRow("a file's spacing, even the default") << QStringList() << QByteArray("spacing_px = 18\n") << 2;
    QTest::newRow("a file without one") << QStringList() << QByteArray("slow_mps = 4.0\n") << 0;
    // Nor does it sweep a parameter of the energy measure, of which it reports nothing.
    QTest::newRow("--sweep of the energy measure") << Words("--sweep mass_kg=800,900") << QByteArray() << 2;
  }
  void spacingIsRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QTemporaryDir dir;
    QStringList all{"capacity", "--lengths", "3:3", "--spacings", "12:13"};
    all += arguments;
    if (!file.isEmpty()) {
      WriteFile(dir.filePath("s.toml"), file);
      all += QStringList{"--scenario", dir.filePath("s.toml")};
    }
    const TCliResult r = Cli(all);
    QCOMPARE(r.Status, status);
    if (status == 2) {
      QVERIFY2(OneLine(r.Err), r.Err.constData());
      QVERIFY2(r.Err.contains(arguments.join(' ').contains("mass_kg") ? "mass_kg" : "spacing_px"), r.Err.constData());
    }
  }

  // A sweep's chart: a few lengths against the one swept parameter, 1200 x 900 as the others.
  void chartOfASweep() {
    QTemporaryDir dir;
    const QString chart = dir.filePath("c.png");
    QCOMPARE(Cli({"capacity", "--lengths", "3:4", "--spacings", "11:14", "--sweep", "slow_mps=3,5", "--plot", chart}).Status,
             0);
    const QByteArray png = Contents(chart);
    QVERIFY(png.startsWith("\x89PNG"));
    QCOMPARE(png.mid(16, 8), QByteArray::fromHex("000004b000000384"));
    const TCliResult many = Cli({"capacity", "--lengths", "1:5", "--spacings", "11:14", "--sweep", "slow_mps=3,5",
                                 "--plot", chart});
    QCOMPARE(many.Status, 2);
    const TCliResult two = Cli({"capacity", "--lengths", "3:3", "--spacings", "11:14", "--sweep", "slow_mps=3,5",
                                "--sweep", "close_m=4,5", "--plot", chart});
    QCOMPARE(two.Status, 2);
  }

  // profiles --set slow_mps gives the tables of that scenario: the slow-down table changes, the
  // default's value gives the default's tables, and a parameter that changes no table is refused.
  void profilesOfAScenario() {
    const TCliResult plain = Cli({"profiles", "--checksum"});
    const TCliResult same = Cli({"profiles", "--set", "slow_mps=3.5", "--checksum"});
    const TCliResult slow = Cli({"profiles", "--set", "slow_mps=2.5", "--checksum"});
    QCOMPARE(plain.Status, 0);
    QCOMPARE(same.Out, plain.Out);
    QCOMPARE(slow.Status, 0);
    const QList<QByteArray> a = plain.Out.split('\n'), b = slow.Out.split('\n');
    QCOMPARE(a.size(), b.size());
    QVERIFY(a[0] == b[0]);  // GapProfile
    QVERIFY(a[2] != b[2]);  // SlowProfile
    QCOMPARE(Cli({"profiles", "--set", "close_m=3", "--checksum"}).Status, 2);
  }

  // --lengths and --spacings take one grammar in every command: A:B, A:B:STEP and N1,N2,...
  void oneGrammarForLists_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("lengths");  // the lengths of the CSV's rows, lane 1's; empty: refused
    QTest::newRow("compare A:B:STEP") << Words("compare --ticks 300 --lengths 2:10:4") << QByteArray("2,6,10");
    QTest::newRow("compare A:B") << Words("compare --ticks 300 --lengths 2:4") << QByteArray("2,3,4");
    QTest::newRow("compare, a list in any order") << Words("compare --ticks 300 --lengths 8,3,4") << QByteArray("3,4,8");
    QTest::newRow("capacity, a list") << Words("capacity --lengths 2,5 --spacings 12:13") << QByteArray("2,5");
    QTest::newRow("capacity A:B:STEP") << Words("capacity --lengths 1:9:4 --spacings 12:13") << QByteArray("1,5,9");
    QTest::newRow("capacity, stepped spacings") << Words("capacity --lengths 3 --spacings 10:16:2") << QByteArray("3");
    QTest::newRow("beyond 10") << Words("compare --ticks 300 --lengths 2:11") << QByteArray();
    QTest::newRow("backwards") << Words("capacity --lengths 5:3") << QByteArray();
    QTest::newRow("a step of 0") << Words("compare --ticks 300 --lengths 2:10:0") << QByteArray();
    QTest::newRow("a length twice") << Words("capacity --lengths 2:4,3") << QByteArray();
    QTest::newRow("one spacing") << Words("capacity --lengths 3 --spacings 12") << QByteArray();
    QTest::newRow("a spacing below the run's least") << Words("capacity --lengths 3 --spacings 5:12:2") << QByteArray();
    // A STEP of the whole range A to B gives A alone; a larger one, and a fourth part, are refused.
    QTest::newRow("a step of the whole range") << Words("compare --ticks 300 --lengths 1:10:10") << QByteArray("1");
    QTest::newRow("a step beyond the range") << Words("compare --ticks 300 --lengths 1:10:11") << QByteArray();
    QTest::newRow("a step beyond a short range") << Words("compare --ticks 300 --lengths 3:4:3") << QByteArray();
    QTest::newRow("four parts") << Words("compare --ticks 300 --lengths 1:5:2:9") << QByteArray();
  }
  void oneGrammarForLists() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, lengths);
    QTemporaryDir dir;
    const QString csv = dir.filePath("c.csv");
    const TCliResult r = Cli(arguments + QStringList{"--csv", csv});
    if (lengths.isEmpty()) {
      QCOMPARE(r.Status, 2);
      QVERIFY2(OneLine(r.Err), r.Err.constData());
      return;
    }
    QCOMPARE(r.Status, 0);
    QByteArray got;
    for (const auto& row : Rows(csv))
      if (row["lane"] == "1") got += (got.isEmpty() ? "" : ",") + row["length"];
    QCOMPARE(got, lengths);
    if (arguments.contains("10:16:2")) {
      QVERIFY2(r.Out.startsWith("Spacings 10, 12, 14, 16 px scanned"), r.Out.constData());
      // The next smaller spacing scanned is the one that overlapped: 12 px, not 13, for lane 1.
      QCOMPARE(Rows(csv)[0]["capacity_px"], QByteArray("14"));
      QCOMPARE(Rows(csv)[0]["overlap_px"], QByteArray("12"));
    }
  }

  // compare warns on stderr of the rows whose vehicles overlap, as run does; none without.
  void compareWarnsOfOverlaps() {
    const TCliResult overlapping = Cli({"compare", "--lengths", "7", "--set", "spacing_px=12"});
    QCOMPARE(overlapping.Status, 0);
    QVERIFY2(overlapping.Err.contains("warning: length 7, lane 1: vehicles overlap"), overlapping.Err.constData());
    const TCliResult plain = Cli({"compare", "--lengths", "7", "--ticks", "2000"});
    QCOMPARE(plain.Status, 0);
    QCOMPARE(plain.Err, QByteArray());
  }
};

QTEST_GUILESS_MAIN(TestCliCapacity)
#include "test_cli_capacity.moc"
