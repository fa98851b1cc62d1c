// traincmp-cli through the built program (its arguments, files, exit status and
// messages) and against the same core driven in-process.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/output.h"
#include "display/picture.h"
#include "kinematics/profiles.h"
#include "base/random.h"
#include "sim/driver.h"
#include "sim/state.h"

namespace {

struct TCliResult {
  int Status = -1;
  QByteArray Out, Err;
};

// Runs traincmp-cli with the test's environment, changed by `environment` (NAME=VALUE sets,
// a bare NAME removes).
TCliResult Cli(const QStringList& arguments, const QStringList& environment = {}) {
  const QString program = qEnvironmentVariable("TRAINCMP_CLI");
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& entry : environment) {
    const qsizetype eq = entry.indexOf('=');
    if (eq < 0)
      env.remove(entry);
    else
      env.insert(entry.left(eq), entry.mid(eq + 1));
  }
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  TCliResult r;
  if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit) return r;
  r.Status = process.exitCode();
  r.Out = process.readAllStandardOutput();
  r.Err = process.readAllStandardError();
  return r;
}

QList<QByteArray> Lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> lines = file.readAll().split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& contents) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(contents);
}

// The environment that preloads the fault library with one fault switched on.
QStringList WithFault(const char* fault) {
  return {"LD_PRELOAD=" + qEnvironmentVariable("TRAINCMP_FAULTS"), QString(fault) + "=1",
          "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0"};
}

// Runs a shell script in a private mount namespace, where it may mount a small file system
// or make device nodes without touching the machine's own; $CLI names traincmp-cli.
// Null when this machine gives the test no mount namespace.
std::optional<TCliResult> InMountNamespace(const QString& script, const QString& folder) {
  QProcess probe;
  probe.start("unshare", {"-m", "true"});
  if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    return std::nullopt;
  QProcess process;
  process.setWorkingDirectory(folder);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CLI", qEnvironmentVariable("TRAINCMP_CLI"));
  process.setProcessEnvironment(env);
  process.start("unshare", {"-m", "sh", "-c", script});
  TCliResult r;
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) return r;
  r.Status = process.exitCode();
  r.Out = process.readAllStandardOutput();
  r.Err = process.readAllStandardError();
  return r;
}

bool OneLine(const QByteArray& err) { return err.endsWith('\n') && err.count('\n') == 1; }

// The window's run loop up to the passes of tick `at`, then the drawing of the next tick:
// the picture the window would show.
QImage WindowPicture(int32_t length, uint64_t seed, int32_t at) {
  BuildProfiles();
  SetRunConstants();
  CreatePicture();
  WriteKmLabels();
  RandSeed(seed);
  SetUpLanes(length);
  for (int32_t t = 1; t <= at; ++t) {
    DrawTrack();
    EraseDots();
    SimulateTick(t);
    WriteTrainNumbers();
  }
  DrawTrack();
  return Bitmap->Image().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestCli : public QObject {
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
    QCOMPARE(eventLines[0], QByteArray("tick,lane,vehicle,from,to"));
    std::tuple<int, int, int> previous{0, 0, 0};
    for (int i = 1; i < eventLines.size(); ++i) {
      const QList<QByteArray> f = eventLines[i].split(',');
      QCOMPARE(f.size(), 5);
      const std::tuple<int, int, int> key{f[0].toInt(), f[1].toInt(), f[2].toInt()};
      QVERIFY2(previous < key, eventLines[i].constData());
      previous = key;
    }

    const QList<QByteArray> traceLines = Lines(trace);
    QCOMPARE(traceLines.size(), 1 + 2 * 2 * 1000);
    QVERIFY(traceLines[0].startsWith("tick,lane,vehicle,state,pos_px"));
    const int columns = traceLines[0].split(',').size();

    BuildProfiles();
    Bitmap = nullptr;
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

  // A whole run ends with trains through every state and vehicles past the end, and the
  // throughput is those vehicles per hour of the run.
  void throughputCountsVehiclesPastTheEnd() {
    const TCliResult r = Cli({"run", "--length", "5", "--seed", "2", "--json"});
    QCOMPARE(r.Status, 0);
    const QJsonDocument json = QJsonDocument::fromJson(r.Out);
    for (const char* lane : {"lane1", "lane2"}) {
      const int past = json[lane]["vehicles_past_end"].toInt();
      QVERIFY(past > 0);
      QVERIFY(json[lane]["trains_split"].toInt() > 0);
      QVERIFY(json[lane]["min_gap_m"].toDouble() > 0);
      QCOMPARE(json[lane]["throughput_veh_per_h"].toDouble(), std::round(past * 3600.0 / 278.0 * 10) / 10);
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
    QTest::newRow("length 11") << QStringList{"run", "--length", "11"} << 2 << "--length";
    QTest::newRow("length missing") << QStringList{"run"} << 2 << "--length";
    QTest::newRow("length not a number") << QStringList{"run", "--length", "3x"} << 2 << "--length";
    QTest::newRow("ticks 0") << QStringList{"run", "--length", "3", "--ticks", "0"} << 2 << "--ticks";
    QTest::newRow("ticks 5001") << QStringList{"run", "--length", "3", "--ticks", "5001"} << 2 << "--ticks";
    QTest::newRow("set-length2 without colon") << QStringList{"run", "--length", "3", "--set-length2", "5"} << 2 << "--set-length2";
    QTest::newRow("set-length2 tick 0") << QStringList{"run", "--length", "3", "--set-length2", "0:3"} << 2 << "--set-length2";
    QTest::newRow("set-length2 length 11") << QStringList{"run", "--length", "3", "--set-length2", "10:11"} << 2 << "--set-length2";
    QTest::newRow("set-length2 after the run") << QStringList{"run", "--length", "3", "--ticks", "50", "--set-length2", "60:2"} << 2 << "--set-length2";
    QTest::newRow("at beyond the run") << QStringList{"run", "--length", "3", "--ticks", "50", "--picture", "p.png", "--at", "51"} << 2 << "--at";
    QTest::newRow("unknown option") << QStringList{"run", "--length", "3", "--bogus"} << 2 << "bogus";
    QTest::newRow("unknown command") << QStringList{"fly"} << 2 << "fly";
    QTest::newRow("no command") << QStringList{} << 2 << "command";
    QTest::newRow("compare ticks 5001") << QStringList{"compare", "--ticks", "5001"} << 2 << "--ticks";
    QTest::newRow("length twice") << QStringList{"run", "--length", "3", "--length", "5"} << 2 << "--length";
    QTest::newRow("events twice") << QStringList{"run", "--length", "3", "--events", "x.csv", "--events", "y.csv"} << 2 << "--events";
    QTest::newRow("compare csv twice") << QStringList{"compare", "--csv", "x.csv", "--csv", "y.csv"} << 2 << "--csv";
    QTest::newRow("argument after --version") << QStringList{"--version", "foo"} << 2 << "foo";
    QTest::newRow("argument after --help") << QStringList{"--help", "run"} << 2 << "--help";
    QTest::newRow("option after run --help") << QStringList{"run", "--help", "--length", "3"} << 2 << "--help";
    QTest::newRow("unwritable events") << QStringList{"run", "--length", "3", "--ticks", "10", "--events", "/nonexistent-dir/e.csv"} << 1 << "/nonexistent-dir/e.csv";
    QTest::newRow("unwritable picture") << QStringList{"run", "--length", "3", "--ticks", "10", "--picture", "/nonexistent-dir/p.png"} << 1 << "/nonexistent-dir/p.png";
    QTest::newRow("unwritable profiles") << QStringList{"profiles", "--csv", "/nonexistent-dir/p.csv"} << 1 << "/nonexistent-dir/p.csv";
  }
  // One line on stderr that names the problem, the exit status, nothing on stdout, and no
  // file left in the working directory.
  void badUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(qEnvironmentVariable("TRAINCMP_CLI"), arguments);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), status);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.endsWith('\n') && err.count('\n') == 1, err.constData());
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
  }

  // A run that fails on one output keeps the good file that another output names.
  void failedRunKeepsExistingFile() {
    QTemporaryDir dir;
    const QString events = dir.filePath("events.csv");
    {
      QFile file(events);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("good\n");
    }
    const TCliResult r = Cli({"run", "--length", "3", "--ticks", "10", "--events", events, "--trace",
                              "/nonexistent-dir/t.csv"});
    QCOMPARE(r.Status, 1);
    QCOMPARE(Contents(events), QByteArray("good\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"events.csv"});
  }

  // Numbers are written with '.' in every output whatever locale the environment names;
  // a decimal comma would break JSON and add columns to CSV rows.
  void outputsIgnoreTheLocale_data() {
    QTest::addColumn<QString>("variable");
    QTest::newRow("LC_ALL") << "LC_ALL";
    QTest::newRow("LANG") << "LANG";
    QTest::newRow("LC_NUMERIC") << "LC_NUMERIC";
  }
  void outputsIgnoreTheLocale() {
    QFETCH(QString, variable);
    QTemporaryDir dir;
    QProcess localedef;
    localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", dir.filePath("de_DE.UTF-8")});
    QVERIFY(localedef.waitForFinished(60000));
    const QStringList german{"LOCPATH=" + dir.path(), "LC_ALL", "LANG", "LC_NUMERIC", variable + "=de_DE.UTF-8"};
    // The locale is in force: a program that follows it writes a decimal comma.
    QProcess printf;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& e : german) e.contains('=') ? env.insert(e.section('=', 0, 0), e.section('=', 1)) : env.remove(e);
    printf.setProcessEnvironment(env);
    printf.start("/usr/bin/printf", {"%.1f", "1.5"});
    QVERIFY(printf.waitForFinished(10000));
    QCOMPARE(printf.readAllStandardOutput(), QByteArray("1,5"));

    const QString events = dir.filePath("e.csv"), trace = dir.filePath("t.csv"), profiles = dir.filePath("p.csv");
    const TCliResult json = Cli({"run", "--length", "2", "--ticks", "300", "--seed", "1", "--json", "--events", events,
                                 "--trace", trace, "--every", "300"}, german);
    QCOMPARE(json.Status, 0);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.Out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, json.Out.constData());
    QCOMPARE(doc["seconds"].toDouble(), 16.68);
    const QList<QByteArray> traceLines = Lines(trace);
    QCOMPARE(traceLines.size(), 2001);
    QVERIFY(traceLines[1].contains('.'));
    for (const QByteArray& line : traceLines) QCOMPARE(line.count(','), traceLines[0].count(','));
    const TCliResult table = Cli({"run", "--length", "2", "--ticks", "300", "--seed", "1"}, german);
    QVERIFY2(table.Out.contains("(16.7 s)"), table.Out.constData());
    QCOMPARE(Cli({"profiles", "--csv", profiles}, german).Status, 0);
    QCOMPARE(Lines(profiles).value(2).left(7), QByteArray("1,0.01,"));
  }

  // A command that writes several files replaces every one of them or none: with the
  // picture's file system full, the events file keeps its old contents.
  void fullDiskReplacesNoFile() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("big") && QDir(dir.path()).mkpath("tiny"));
    WriteFile(dir.filePath("big/ev.csv"), "old\n");
    const auto r = InMountNamespace(
        "mount -t tmpfs -o size=8k tmpfs tiny && exec \"$CLI\" run --length 3 --ticks 50 --seed 1 "
        "--events big/ev.csv --space-time tiny/st.png",
        dir.path());
    if (!r) QSKIP("no private mount namespace on this machine");
    QCOMPARE(r->Status, 1);
    QVERIFY2(OneLine(r->Err) && r->Err.contains("tiny/st.png") && r->Err.contains("No space left on device"),
             r->Err.constData());
    QCOMPARE(Contents(dir.filePath("big/ev.csv")), QByteArray("old\n"));
    QCOMPARE(QDir(dir.filePath("big")).entryList(QDir::Files | QDir::Hidden), QStringList{"ev.csv"});
  }

  // A sync that fails is a write that failed: exit 1, the cause named, the old file kept.
  void failedSyncFailsTheCommand() {
    QTemporaryDir dir;
    const QString events = dir.filePath("ev.csv");
    WriteFile(events, "old\n");
    const TCliResult r = Cli({"run", "--length", "3", "--ticks", "50", "--events", events}, WithFault("TRAINCMP_FAULT_SYNC"));
    QCOMPARE(r.Status, 1);
    QVERIFY2(OneLine(r.Err) && r.Err.contains("ev.csv") && r.Err.contains("Input/output error"), r.Err.constData());
    QCOMPARE(Contents(events), QByteArray("old\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ev.csv"});
  }

  // When a rename fails after others succeeded, the error says which files were replaced.
  void commitThatFailsMidwayNamesTheReplacedFiles() {
    QTemporaryDir dir;
    const QString first = dir.filePath("a.csv"), second = dir.filePath("b.csv");
    WriteFile(first, "old\n");
    WriteFile(second, "old\n");
    TOutputFile a, b;
    QVERIFY(a.Open(first) && b.Open(second));
    a.Write(std::string("new\n"));
    b.Write(std::string("new\n"));
    // The second target turns into a folder before the commit; nothing can replace it.
    QVERIFY(QFile::remove(second) && QDir(dir.path()).mkdir("b.csv"));
    std::string error;
    const std::vector<TOutputFile*> outputs{&a, &b};
    QVERIFY(!CommitOutputs(outputs, error));
    QVERIFY2(error.find("b.csv") != std::string::npos, error.c_str());
    QVERIFY2(error.find("already replaced: " + first.toStdString()) != std::string::npos, error.c_str());
    QCOMPARE(Contents(first), QByteArray("new\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.csv"});
  }

  // An interrupted command leaves neither its temporary files nor a replaced target.
  void interruptLeavesNoFile() {
    QTemporaryDir dir;
    const QString trace = dir.filePath("t.csv");
    WriteFile(trace, "old\n");
    QProcess process;
    process.start(qEnvironmentVariable("TRAINCMP_CLI"),
                  {"run", "--length", "10", "--seed", "1", "--trace", trace, "--every", "1"});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 2, 60000);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t.csv"});
    QCOMPARE(Contents(trace), QByteArray("old\n"));
  }

  // A target that exists and is not a regular file is written through as a stream and
  // stays what it was; a write error on it fails the command.
  void specialFilesAreWrittenThrough_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("received");
    const QString devices = "mount -t tmpfs tmpfs dev && mknod dev/null c 1 3 && mknod dev/full c 1 7 && ";
    const QString run = "\"$CLI\" run --length 3 --ticks 50 --seed 1 ";
    QTest::newRow("null device") << devices + run + "--events dev/null; s=$?; test -c dev/null || s=99; exit $s" << 0
                                 << "" << QByteArray();
    QTest::newRow("full device") << devices + run + "--events dev/full; s=$?; test -c dev/full || s=99; exit $s" << 1
                                 << "No space left on device" << QByteArray();
    QTest::newRow("fifo") << "mkfifo f && { cat f > got & } && " + run + "--events f; s=$?; wait; test -p f || s=99; exit $s"
                          << 0 << "" << QByteArray("tick,lane,vehicle,from,to\n");
    QTest::newRow("symbolic link loop") << "ln -s loop loop && " + run + "--events loop; s=$?; test -L loop || s=99; exit $s"
                                        << 1 << "Too many levels of symbolic links" << QByteArray();
  }
  void specialFilesAreWrittenThrough() {
    QFETCH(QString, script);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QByteArray, received);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("dev"));
    const auto r = InMountNamespace(script, dir.path());
    if (!r) QSKIP("no private mount namespace on this machine");
    QCOMPARE(r->Status, status);
    if (!message.isEmpty()) QVERIFY2(OneLine(r->Err) && r->Err.contains(message.toUtf8()), r->Err.constData());
    if (!received.isEmpty()) QVERIFY(Contents(dir.filePath("got")).startsWith(received));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")), QStringList{});
  }

  // "-" is standard output for one output; the summary then goes to stderr.
  void dashIsStandardOutput() {
    const TCliResult events = Cli({"run", "--length", "3", "--ticks", "400", "--seed", "1", "--events", "-"});
    QCOMPARE(events.Status, 0);
    QVERIFY(events.Out.startsWith("tick,lane,vehicle,from,to\n") && events.Out.count('\n') > 10);
    QVERIFY2(events.Err.startsWith("Train length 3, 400 ticks"), events.Err.constData());
    QTemporaryDir dir;
    const QString file = dir.filePath("p.png");
    const TCliResult picture = Cli({"run", "--length", "3", "--ticks", "40", "--seed", "1", "--picture", "-", "--json"});
    QCOMPARE(picture.Status, 0);
    QCOMPARE(Cli({"run", "--length", "3", "--ticks", "40", "--seed", "1", "--picture", file}).Status, 0);
    QCOMPARE(picture.Out, Contents(file));
    QVERIFY(QJsonDocument::fromJson(picture.Err).isObject());
  }

  // Two outputs naming one file are refused however they spell it.
  void sameFileTwiceIsRefused_data() {
    QTest::addColumn<QStringList>("outputs");
    QTest::newRow("link to the file") << QStringList{"--events", "a.csv", "--trace", "link.csv"};
    QTest::newRow("link to the folder") << QStringList{"--events", "a.csv", "--trace", "here/a.csv"};
    QTest::newRow("new file through a link to the folder") << QStringList{"--events", "new.csv", "--trace", "here/new.csv"};
    QTest::newRow("dot") << QStringList{"--events", "./a.csv", "--trace", "a.csv"};
    QTest::newRow("standard output twice") << QStringList{"--events", "-", "--trace", "-"};
  }
  void sameFileTwiceIsRefused() {
    QFETCH(QStringList, outputs);
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.csv"), "old\n");
    QVERIFY(QFile::link("a.csv", dir.filePath("link.csv")) && QFile::link(".", dir.filePath("here")));
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(qEnvironmentVariable("TRAINCMP_CLI"), QStringList{"run", "--length", "3", "--ticks", "10"} + outputs);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(OneLine(process.readAllStandardError()));
    QCOMPARE(Contents(dir.filePath("a.csv")), QByteArray("old\n"));
    QVERIFY(!QFile::exists(dir.filePath("new.csv")));
  }

  // A worker of compare that crashes fails the command; its lengths are not quietly rerun.
  void crashedWorkerFailsCompare() {
    QTemporaryDir dir;
    const QString csv = dir.filePath("c.csv");
    const TCliResult r = Cli({"compare", "--ticks", "100", "--csv", csv}, WithFault("TRAINCMP_FAULT_CHILD"));
    QCOMPARE(r.Status, 1);
    QVERIFY2(OneLine(r.Err) && r.Err.contains("worker") && r.Err.contains("signal 6"), r.Err.constData());
    QVERIFY(r.Out.isEmpty());
    QVERIFY(!QFile::exists(csv));
  }

  // Pictures are drawn without a display whatever QT_QPA_PLATFORM says.
  void picturesIgnoreThePlatformVariable_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("empty") << QStringList{"QT_QPA_PLATFORM="};
    QTest::newRow("xcb without a display") << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY", "WAYLAND_DISPLAY"};
    QTest::newRow("unknown name") << QStringList{"QT_QPA_PLATFORM=bogus"};
  }
  void picturesIgnoreThePlatformVariable() {
    QFETCH(QStringList, environment);
    QTemporaryDir dir;
    const QString reference = dir.filePath("ref.png"), picture = dir.filePath("p.png"), st = dir.filePath("st.png");
    QCOMPARE(Cli({"run", "--length", "2", "--ticks", "300", "--seed", "1", "--picture", reference}).Status, 0);
    const TCliResult r =
        Cli({"run", "--length", "2", "--ticks", "300", "--seed", "1", "--picture", picture, "--space-time", st}, environment);
    QCOMPARE(r.Status, 0);
    QVERIFY2(r.Err.isEmpty(), r.Err.constData());
    QCOMPARE(Contents(picture), Contents(reference));
    QCOMPARE(QImage(st).size(), QSize(1600, 900));
  }

  // The picture of tick `at` is the window's own drawing of the same run, pixel for pixel,
  // labels and lane-1 train numbers included.
  void pictureIsTheWindowsRendering_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("at");
    QTest::newRow("before the first tick") << 4 << 0;
    QTest::newRow("after train numbers are written") << 2 << 2300;
  }
  void pictureIsTheWindowsRendering() {
    QFETCH(int, length);
    QFETCH(int, at);
    QTemporaryDir dir;
    const QString png = dir.filePath("track.png");
    const TCliResult r = Cli({"run", "--length", QString::number(length), "--ticks", "2500", "--seed", "11",
                              "--picture", png, "--at", QString::number(at)});
    QCOMPARE(r.Status, 0);
    const QImage saved = QImage(png).convertToFormat(QImage::Format_RGB32);
    const QImage window = WindowPicture(length, 11, at);
    QCOMPARE(saved.size(), QSize(937, 600));
    QCOMPARE(saved, window);
  }

  // Later ticks differ from earlier ones, so the picture is taken at the tick asked for.
  void pictureFollowsTheTick() {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.png");
    QCOMPARE(Cli({"run", "--length", "2", "--ticks", "300", "--seed", "1", "--picture", a, "--at", "200"}).Status, 0);
    QCOMPARE(Cli({"run", "--length", "2", "--ticks", "300", "--seed", "1", "--picture", b}).Status, 0);
    QVERIFY(QImage(a) != QImage(b));
    QCOMPARE(QImage(b).convertToFormat(QImage::Format_RGB32), WindowPicture(2, 1, 300));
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
    QVERIFY(lines[0].startsWith("length,lane,trains_started,"));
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
        for (const char* key : {"trains_started", "trains_at_line_speed", "min_gap_m", "min_gap_tick"})
          QCOMPARE(row.value(header.indexOf(key)).toDouble(), single[lane == 1 ? "lane1" : "lane2"][key].toDouble());
      }
    }
  }

  void spaceTimeDiagram() {
    QTemporaryDir dir;
    const QString path = dir.filePath("st.png");
    QCOMPARE(Cli({"run", "--length", "4", "--ticks", "1500", "--seed", "1", "--space-time", path}).Status, 0);
    const QImage image(path);
    QCOMPARE(image.size(), QSize(1600, 900));
    // Accelerating trains are drawn in red.
    int red = 0;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) red += image.pixel(x, y) == qRgb(214, 39, 40);
    QVERIFY(red > 100);
  }

  // Every output of a few runs, pinned by checksum: the events, the trace, the picture,
  // the space-time diagram and the JSON summary of whole runs, one of them with lane 2's
  // length changed twice; compare's CSV and JSON; the profile checksums. A change meant to
  // keep what the program computes and draws must leave every one of them as it is.
  void goldenOutputs_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");  // stdout, then each output file in order
    QTest::newRow("length 4 to tick 3000")
        << QStringList{"run", "--length", "4", "--seed", "1", "--ticks", "3000", "--json", "--events", "@ev.csv",
                       "--trace", "@tr.csv", "--every", "250", "--picture", "@p.png", "--at", "2500",
                       "--space-time", "@st.png"}
        << QString("5cb9bf0877361dd6 402353ffc1a57a64 7b778d4b04249fef b09333cf435277fe 95ce4f74d9628031").split(' ');
    QTest::newRow("length 7, lane 2 changed twice")
        << QStringList{"run", "--length", "7", "--seed", "3", "--set-length2", "1500:2", "--set-length2", "2500:9",
                       "--json", "--events", "@ev.csv", "--trace", "@tr.csv", "--every", "500", "--picture", "@p.png",
                       "--space-time", "@st.png"}
        << QString("3549102bf6b25a85 95822cc1f8c7bee9 32b6a437be408b4b c0fc6ac103be525d 56cd75a8733dc368").split(' ');
    QTest::newRow("length 1, whole run")
        << QStringList{"run", "--length", "1", "--seed", "5", "--json", "--events", "@ev.csv"} << QString("79faacc2e138d563 67c51d3d8e9605d8").split(' ');
    QTest::newRow("length 10 table") << QStringList{"run", "--length", "10", "--seed", "2"} << QString("71662bf3f52d2249").split(' ');
    QTest::newRow("compare") << QStringList{"compare", "--ticks", "1200", "--json", "--csv", "@c.csv"} << QString("a0a83cae4c2063ba edb8cb5684c634ea").split(' ');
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
    QStringList sums{QCryptographicHash::hash(r.Out, QCryptographicHash::Sha256).toHex().left(16)};
    for (const QString& f : files) sums << QCryptographicHash::hash(Contents(f), QCryptographicHash::Sha256).toHex().left(16);
    QCOMPARE(sums.join(' '), expected.join(' '));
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

QTEST_MAIN(TestCli)
#include "test_cli.moc"
