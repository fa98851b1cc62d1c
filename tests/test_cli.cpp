// traincmp-cli through the built program (its arguments, files, exit status and
// messages) and against the same core driven in-process.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "figures/annotate.h"
#include "analysis/measures.h"
#include "cli/output.h"
#include "figures/pictures.h"
#include "analysis/run.h"
#include "figures/video.h"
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

// What a started process returned once it has finished; Status -1 when it did not end
// normally within `timeoutMs`.
TCliResult Finished(QProcess& process, int timeoutMs) {
  TCliResult r;
  if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) return r;
  r.Status = process.exitCode();
  r.Out = process.readAllStandardOutput();
  r.Err = process.readAllStandardError();
  return r;
}

// Runs traincmp-cli with the test's environment, changed by `environment` (NAME=VALUE sets,
// a bare NAME removes), through the program and arguments of `runAs` when given.
TCliResult Cli(const QStringList& arguments, const QStringList& environment = {}, const QStringList& runAs = {}) {
  const QString cli = qEnvironmentVariable("TRAINCMP_CLI");
  const QString program = runAs.isEmpty() ? cli : runAs[0];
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
  process.start(program, runAs.isEmpty() ? arguments : runAs.mid(1) + QStringList{cli} + arguments);
  return Finished(process, 300000);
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

// Runs a shell script in `folder`, through the command `through` if one is given (a
// program that takes a command to run); $CLI names traincmp-cli.
TCliResult InShell(const QString& script, const QString& folder, const QStringList& through = {}) {
  QProcess process;
  process.setWorkingDirectory(folder);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("CLI", qEnvironmentVariable("TRAINCMP_CLI"));
  process.setProcessEnvironment(env);
  const QStringList command = through + QStringList{"sh", "-c", script};
  process.start(command.front(), command.mid(1));
  return Finished(process, 120000);
}

// Runs a shell script in a private mount namespace, where it may mount a small file system
// or make device nodes without touching the machine's own; $CLI names traincmp-cli.
// Null when this machine gives the test no mount namespace.
std::optional<TCliResult> InMountNamespace(const QString& script, const QString& folder) {
  QProcess probe;
  probe.start("unshare", {"-m", "true"});
  if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
    return std::nullopt;
  return InShell(script, folder, {"unshare", "-m"});
}

// Whether the process holds a file open in `folder`: its output, named or not yet.
bool WritesInto(qint64 pid, const QString& folder) {
  const QDir descriptors(QString("/proc/%1/fd").arg(pid));
  for (const QString& fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[4096];
    const ssize_t n = ::readlink(qPrintable(descriptors.filePath(fd)), target, sizeof target);
    if (n > 0 && QString::fromUtf8(target, n).startsWith(folder + "/")) return true;
  }
  return false;
}

// The hidden files in a folder: temporaries left behind.
QStringList HiddenFiles(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("^\\."));
}

bool OneLine(const QByteArray& err) { return err.endsWith('\n') && err.count('\n') == 1; }

// A command that failed (status 1) with one line naming `cause`, and left `file` in `folder`
// with the contents it had and nothing beside it.
void CheckFailedAndKept(const TCliResult& r, const char* cause, const QString& folder, const QString& file,
                        const QByteArray& contents) {
  QCOMPARE(r.Status, 1);
  QVERIFY2(OneLine(r.Err) && r.Err.contains(cause), r.Err.constData());
  QCOMPARE(Contents(folder + "/" + file), contents);
  QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{file});
}

// The video frames a window run shows: its own loop (draw, show, erase, passes, train
// numbers) with lane 2's length changed before the passes of the ticks given, and the
// picture on show at the start of tick t + 1 kept as the frame of tick t for each tick of
// `frames`.
std::vector<std::pair<int32_t, QImage>> WindowFrames(int32_t length, uint64_t seed,
                                                     const std::vector<TLengthChange>& changes,
                                                     const TFrameTicks& frames) {
  BuildProfiles();
  SetRunConstants();
  CreatePicture();
  WriteKmLabels();
  RandSeed(seed);
  SetUpLanes(length);
  std::vector<std::pair<int32_t, QImage>> shown;
  for (int32_t t = 1;; ++t) {
    DrawTrack();
    if (frames.Has(t - 1)) shown.emplace_back(t - 1, Bitmap->Image().convertToFormat(QImage::Format_RGB32));
    if (t > frames.To) break;
    EraseDots();
    for (const TLengthChange& change : changes)
      if (change.Tick == t) TrainLen2 = change.Length;
    SimulateTick(t);
    WriteTrainNumbers();
  }
  return shown;
}

// The window's run loop up to the passes of tick `at`, then the drawing of the next tick:
// the picture the window would show.
QImage WindowPicture(int32_t length, uint64_t seed, int32_t at) {
  return WindowFrames(length, seed, {}, TFrameTicks{1, at, at}).at(0).second;
}

// The picture of --picture --annotate padded to a video frame's even size as the video
// pads it, in the strip's background.
QImage PaddedAsVideo(const QImage& annotated) {
  const QImage source = annotated.convertToFormat(QImage::Format_RGB32);
  QImage padded(QSize((source.width() + 1) / 2 * 2, (source.height() + 1) / 2 * 2), QImage::Format_RGB32);
  for (int y = 0; y < padded.height(); ++y)
    for (int x = 0; x < padded.width(); ++x)
      padded.setPixel(x, y, x < source.width() && y < source.height() ? source.pixel(x, y) : qRgb(250, 250, 250));
  return padded;
}

// A decoded frame of a doubled video scaled back: each square of 2 x 2 pixels, averaged.
QImage Halved(const QImage& frame) {
  const QImage source = frame.convertToFormat(QImage::Format_RGB32);
  QImage half(source.size() / 2, QImage::Format_RGB32);
  for (int y = 0; y < half.height(); ++y)
    for (int x = 0; x < half.width(); ++x) {
      int sum[3] = {};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const QRgb p = source.pixel(2 * x + dx, 2 * y + dy);
          sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
        }
      half.setPixel(x, y, qRgb((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4));
    }
  return half;
}

// How many pixels of two pictures of one size differ by more than a fifth of the full scale
// in red, green or blue.
int FarOff(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size() || x.isNull()) return -1;
  int far = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      far += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 51;
    }
  return far;
}

// Peak signal-to-noise ratio of two pictures of one size over their red, green and blue.
double Psnr(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size() || x.isNull()) return 0;
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int dr = qRed(p[col]) - qRed(q[col]), dg = qGreen(p[col]) - qGreen(q[col]), db = qBlue(p[col]) - qBlue(q[col]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = sum / (3.0 * x.width() * x.height());
  return mse == 0 ? 1000.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Runs one of FFmpeg's own programs (ffprobe, ffmpeg), which the tests use to look into the
// videos from outside; its stdout, or nothing when it fails.
QByteArray FfmpegTool(const char* name, const QStringList& arguments) {
  const QString program = QStandardPaths::findExecutable(name);
  if (program.isEmpty()) return {};
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
    return {};
  return process.readAllStandardOutput();
}

// Frame `index` of a video, decoded by ffmpeg to RGB.
QImage DecodedFrame(const QString& video, int index) {
  return QImage::fromData(FfmpegTool("ffmpeg", {"-v", "error", "-i", video, "-vf",
                                                QString("select=eq(n\\,%1)").arg(index), "-frames:v", "1", "-f",
                                                "image2pipe", "-c:v", "png", "-"}),
                          "PNG");
}

// The top-level boxes of an MP4 file, in order.
QStringList Mp4Boxes(const QByteArray& file) {
  QStringList boxes;
  for (qsizetype at = 0; at + 8 <= file.size();) {
    const auto byte = [&](qsizetype i) { return static_cast<quint64>(static_cast<uchar>(file[at + i])); };
    const quint64 size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    boxes << QString::fromLatin1(file.mid(at + 4, 4));
    if (size < 8) break;
    at += static_cast<qsizetype>(size);
  }
  return boxes;
}

// The texts of an SVG picture where they stand (x, baseline).
QList<QPair<QString, QPointF>> SvgTextsAt(const QByteArray& svg) {
  QList<QPair<QString, QPointF>> texts;
  QXmlStreamReader xml(svg);
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text")) {
      const QPointF at(xml.attributes().value("x").toDouble(), xml.attributes().value("y").toDouble());
      texts.append({xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified(), at});
    }
  return texts;
}

// What an SVG figure draws: its frames (rectangles outlined in black, unfilled) and every
// point that the shapes outlined in one of `colours` pass through, none of them moved by a
// transform.
struct TSvgInk {
  QList<QRectF> Frames;
  QList<QPointF> Points;
  bool Transformed = false;
};
TSvgInk SvgInk(const QByteArray& svg, const QStringList& colours) {
  struct TGroup {
    QString Stroke, Fill, Transform;
  };
  QList<TGroup> groups{{"black", "none", "matrix(1,0,0,1,0,0)"}};
  TSvgInk ink;
  const QRegularExpression number("-?[0-9]+(?:\\.[0-9]*)?(?:e-?[0-9]+)?");
  QXmlStreamReader xml(svg);
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("g")) groups.pop_back();
    if (token != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes a = xml.attributes();
    const auto value = [&](const char* name) { return a.value(name).toString(); };
    if (xml.name() == QLatin1String("g")) {
      TGroup group = groups.back();
      if (a.hasAttribute("stroke")) group.Stroke = value("stroke");
      if (a.hasAttribute("fill")) group.Fill = value("fill");
      if (a.hasAttribute("transform")) group.Transform = value("transform");
      groups.push_back(group);
      continue;
    }
    const TGroup& group = groups.back();
    const bool rect = xml.name() == QLatin1String("rect");
    const QRectF box(value("x").toDouble(), value("y").toDouble(), value("width").toDouble(),
                     value("height").toDouble());
    if (rect && group.Stroke == "#000000" && group.Fill == "none") ink.Frames << box;
    if (!colours.contains(group.Stroke)) continue;
    ink.Transformed |= group.Transform != "matrix(1,0,0,1,0,0)";
    QList<double> xy;
    if (xml.name() == QLatin1String("polyline") || xml.name() == QLatin1String("path"))
      for (auto m = number.globalMatch(value(xml.name() == QLatin1String("path") ? "d" : "points")); m.hasNext();)
        xy << m.next().captured().toDouble();
    else if (rect)
      xy << box.left() << box.top() << box.right() << box.bottom();
    else if (xml.name() == QLatin1String("ellipse"))
      xy << value("cx").toDouble() - value("rx").toDouble() << value("cy").toDouble() - value("ry").toDouble()
         << value("cx").toDouble() + value("rx").toDouble() << value("cy").toDouble() + value("ry").toDouble();
    for (qsizetype i = 0; i + 1 < xy.size(); i += 2) ink.Points << QPointF(xy[i], xy[i + 1]);
  }
  return ink;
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
    QCOMPARE(lines.value(0).split(',').mid(13), QList<QByteArray>({"accel_mps2", "jerk_mps3"}));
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
    QCOMPARE(list[0].toObject(), QJsonDocument::fromJson(run.Out).object());
    const QList<QByteArray> runLines = Lines(runCsv), compareLines = Lines(compareCsv);
    QCOMPARE(runLines.size(), 3);
    QCOMPARE(compareLines.size(), 5);
    QCOMPARE(runLines[0], compareLines[0]);
    QCOMPARE(runLines[1], compareLines[1]);
    QCOMPARE(runLines[2], compareLines[2]);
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
    QTest::newRow("lengths 11") << QStringList{"compare", "--lengths", "2,11"} << 2 << "--lengths takes train lengths 1 to 10,";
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
    // By traincmp-cli alone, and by its drawing program, whose toolkit reads the locale.
    for (const QStringList& drawing : {QStringList{}, QStringList{"--space-time", dir.filePath("st.png")}}) {
      const TCliResult json = Cli(QStringList{"run", "--length", "2", "--ticks", "300", "--seed", "1", "--json",
                                              "--events", events, "--trace", trace, "--every", "300"} + drawing,
                                  german);
      QCOMPARE(json.Status, 0);
      QJsonParseError error;
      const QJsonDocument doc = QJsonDocument::fromJson(json.Out, &error);
      QVERIFY2(error.error == QJsonParseError::NoError, json.Out.constData());
      QCOMPARE(doc["seconds"].toDouble(), 16.68);
      const QList<QByteArray> traceLines = Lines(trace);
      QCOMPARE(traceLines.size(), 2001);
      QVERIFY(traceLines[1].contains('.'));
      for (const QByteArray& line : traceLines) QCOMPARE(line.count(','), traceLines[0].count(','));
    }
    const TCliResult table = Cli({"run", "--length", "2", "--ticks", "300", "--seed", "1"}, german);
    QVERIFY2(table.Out.contains("(16.7 s)"), table.Out.constData());
    QCOMPARE(Cli({"profiles", "--csv", profiles}, german).Status, 0);
    QCOMPARE(Lines(profiles).value(2).left(7), QByteArray("1,0.01,"));
  }

  // A command that writes several files replaces every one of them or none: with the file
  // system of the diagram or the video full, the command fails naming that file, the events
  // file beside it keeps its old contents, and nothing is left on the full one.
  void fullDiskReplacesNoFile_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("full");
    QTest::newRow("space-time diagram") << "8k" << "--ticks 50 --space-time tiny/st.png" << "tiny/st.png";
    QTest::newRow("video") << "16k" << "--ticks 200 --video tiny/v.mp4" << "tiny/v.mp4";
  }
  void fullDiskReplacesNoFile() {
    QFETCH(QString, size);
    QFETCH(QString, options);
    QFETCH(QString, full);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("big") && QDir(dir.path()).mkpath("tiny"));
    WriteFile(dir.filePath("big/ev.csv"), "old\n");
    const auto r = InMountNamespace("mount -t tmpfs -o size=" + size +
                                        " tmpfs tiny && { \"$CLI\" run --length 3 --seed 1 --events big/ev.csv " +
                                        options + "; s=$?; ls -A tiny; exit $s; }",
                                    dir.path());
    if (!r) QSKIP("no private mount namespace on this machine");
    QCOMPARE(r->Status, 1);
    QVERIFY2(OneLine(r->Err) && r->Err.contains(full.toUtf8()) && r->Err.contains("No space left on device"),
             r->Err.constData());
    QVERIFY2(r->Out.isEmpty(), r->Out.constData());  // no summary, and nothing left in tiny/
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
    QVERIFY(a.Open(first.toStdString()) && b.Open(second.toStdString()));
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

  // An interrupted or killed command leaves neither its temporary files nor a replaced
  // target: while it writes a trace (and events), well into the encoding of a video (which
  // takes seconds), during a comparison; on a tmpfs as on the test's own file system, and
  // where temporaries must have names.
  void interruptLeavesNoFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("arguments");  // TARGET stands for the file
    QTest::addColumn<int>("waitMs");             // after the output was opened
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("tmpfs");
    QTest::addColumn<QStringList>("environment");
    const QStringList run{"run", "--length", "10", "--seed", "1"};
    const QStringList trace = run + QStringList{"--trace", "TARGET", "--every", "1"};
    const QStringList video = run + QStringList{"--video", "TARGET"};
    const QStringList noTmpfile = WithFault("TRAINCMP_FAULT_NO_TMPFILE");
    QTest::newRow("trace") << "t.csv" << trace << 0 << SIGINT << false << QStringList{};
    QTest::newRow("video") << "v.webm" << video << 700 << SIGINT << false << QStringList{};
    QTest::newRow("trace, named temporary") << "t.csv" << trace << 0 << SIGINT << false << noTmpfile;
    QTest::newRow("trace and events, killed on tmpfs")
        << "t.csv" << trace + QStringList{"--events", "events.csv"} << 300 << SIGKILL << true << QStringList{};
    QTest::newRow("video, killed on tmpfs") << "v.webm" << video << 700 << SIGKILL << true << QStringList{};
    QTest::newRow("compare, killed on tmpfs") << "c.csv" << QStringList{"compare", "--csv", "TARGET"} << 50
                                              << SIGKILL << true << QStringList{};
  }
  void interruptLeavesNoFile() {
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(int, waitMs);
    QFETCH(int, signal);
    QFETCH(bool, tmpfs);
    QFETCH(QStringList, environment);
    if (tmpfs && !QDir("/dev/shm").exists()) QSKIP("no /dev/shm on this machine");
    QTemporaryDir dir(tmpfs ? "/dev/shm/test_cli-XXXXXX" : QDir::tempPath() + "/test_cli-XXXXXX");
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(file);
    WriteFile(target, "old\n");
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment) env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    process.setProcessEnvironment(env);
    arguments.replaceInStrings("TARGET", target);
    process.start(qEnvironmentVariable("TRAINCMP_CLI"), arguments);
    QVERIFY(process.waitForStarted());
    // The pid is kept: once the process has ended QProcess answers 0, and a signal to 0 would
    // go to this test's own process group.
    const auto pid = static_cast<pid_t>(process.processId());
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(WritesInto(pid, dir.path()), 60000);
    QTest::qWait(waitMs);
    QVERIFY2(process.state() == QProcess::Running, "the command ended before it could be interrupted");
    ::kill(pid, signal);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{file});
    QCOMPARE(Contents(target), QByteArray("old\n"));
  }

  // A file name as long as the file system allows is written, its temporary named or not.
  void longestNameIsWritten_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("unnamed temporary") << QStringList{};
    QTest::newRow("named temporary") << WithFault("TRAINCMP_FAULT_NO_TMPFILE");
  }
  void longestNameIsWritten() {
    QFETCH(QStringList, environment);
    QTemporaryDir dir;
    const QString name = QString(251, 'e') + ".csv";
    const TCliResult r = Cli({"run", "--length", "3", "--ticks", "50", "--seed", "1", "--events", dir.filePath(name)},
                             environment);
    QVERIFY2(r.Status == 0, r.Err.constData());
    QCOMPARE(Lines(dir.filePath(name)).value(0), QByteArray("tick,lane,vehicle,from,to,train"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
  }

  // A target its owner may not write is refused, as a shell's redirection refuses it, and
  // kept as it is.
  void writeProtectedTargetIsRefused() {
    if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
      QSKIP("needs root and setpriv to run the program as an unprivileged user");
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    const TCliResult r = InShell(
        "echo OLD > ro.csv && chmod 444 ro.csv && \"$CLI\" run --length 3 --ticks 10 --events ro.csv", dir.path(),
        {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    CheckFailedAndKept(r, "ro.csv: Permission denied", dir.path(), "ro.csv", "OLD\n");
  }

  // Standard output sent to a file is one more writer of that file: an output naming it,
  // however spelt, is refused as two outputs to standard output are; another file is not.
  void standardOutputsFileIsNoOtherOutput_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    const QString run = "\"$CLI\" run --length 3 --ticks 200 --seed 1 ";
    QTest::newRow("/dev/stdout and '-'") << run + "--events /dev/stdout --trace - > x.csv" << 2;
    QTest::newRow("/proc/self/fd/1 and '-'") << run + "--events /proc/self/fd/1 --trace - > x.csv" << 2;
    QTest::newRow("a file and '-' into it") << run + "--events x.csv --trace - > x.csv" << 2;
    QTest::newRow("the summary into an output") << run + "--events x.csv > x.csv" << 2;
    QTest::newRow("compare's summary into its table") << "\"$CLI\" compare --ticks 10 --csv x.csv > x.csv" << 2;
    QTest::newRow("the summary into another file") << run + "--events e.csv > x.csv" << 0;
  }
  void standardOutputsFileIsNoOtherOutput() {
    QFETCH(QString, command);
    QFETCH(int, status);
    QTemporaryDir dir;
    const TCliResult r = InShell(command, dir.path());
    QCOMPARE(r.Status, status);
    if (status == 2) QVERIFY2(OneLine(r.Err) && r.Err.contains("standard output"), r.Err.constData());
    QCOMPARE(HiddenFiles(dir.path()), QStringList{});
  }

  // Standard output or a FIFO whose reader has gone: one line, exit 1, no temporary left and
  // no file replaced (where the program used to die of SIGPIPE without a word).
  void readerThatLeavesFailsTheCommand_data() {
    QTest::addColumn<QString>("script");
    const QString run = "\"$CLI\" run --length 3 --seed 1 --events ev.csv ";
    QTest::newRow("pipe") << "{ " + run + "--trace -; echo $? > status; } | head -c 100 > /dev/null; exit $(cat status)";
    QTest::newRow("fifo") << "mkfifo fifo && { head -c 100 fifo > /dev/null & } && " + run + "--trace fifo; s=$?; wait; exit $s";
  }
  void readerThatLeavesFailsTheCommand() {
    QFETCH(QString, script);
    QTemporaryDir dir;
    WriteFile(dir.filePath("ev.csv"), "old\n");
    const TCliResult r = InShell(script, dir.path());
    QCOMPARE(r.Status, 1);
    QVERIFY2(OneLine(r.Err) && r.Err.contains("Broken pipe"), r.Err.constData());
    QCOMPARE(Contents(dir.filePath("ev.csv")), QByteArray("old\n"));
    QCOMPARE(HiddenFiles(dir.path()), QStringList{});
  }

  // The summary is written before any file is replaced: with standard output on a full
  // device the command fails and every file keeps what it had.
  void fullStandardOutputReplacesNoFile_data() {
    QTest::addColumn<QString>("options");
    QTest::newRow("events") << "run --length 3 --ticks 50 --seed 1 --events ev.csv";
    QTest::newRow("json") << "run --length 3 --ticks 50 --seed 1 --json --events ev.csv";
    QTest::newRow("csv and picture") << "run --length 3 --ticks 50 --seed 1 --csv ev.csv --picture p.png";
    QTest::newRow("compare") << "compare --ticks 50 --csv ev.csv";
  }
  void fullStandardOutputReplacesNoFile() {
    QFETCH(QString, options);
    if (!QFileInfo("/dev/full").exists()) QSKIP("no /dev/full on this machine");
    QTemporaryDir dir;
    WriteFile(dir.filePath("ev.csv"), "old\n");
    const TCliResult r = InShell("\"$CLI\" " + options + " > /dev/full", dir.path());
    CheckFailedAndKept(r, "cannot write to standard output", dir.path(), "ev.csv", "old\n");
  }

  // Under a small memory limit both programs say in one line, as every message of theirs,
  // why they cannot go on, where they used to die of SIGSEGV before their first word: the
  // run cannot have its tables, the drawing program cannot be loaded.
  void smallMemoryLimitIsOneLine_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("status");
    QTest::newRow("run") << "--ticks 20" << 1;
    QTest::newRow("picture") << "--ticks 20 --picture p.png" << 127;  // the loader's own status
  }
  void smallMemoryLimitIsOneLine() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer reserves more address space than any small limit allows");
#endif
    QFETCH(QString, options);
    QFETCH(int, status);
    QTemporaryDir dir;
    const TCliResult r = InShell("ulimit -v 20000 && \"$CLI\" run --length 3 --seed 1 " + options, dir.path());
    QCOMPARE(r.Status, status);
    QVERIFY2(OneLine(r.Err) && r.Err.startsWith("traincmp-cli: "), r.Err.constData());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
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
                          << 0 << "" << QByteArray("tick,lane,vehicle,from,to,train\n");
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
    QVERIFY(events.Out.startsWith("tick,lane,vehicle,from,to,train\n") && events.Out.count('\n') > 10);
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

  // Files are one file when both their device and their inode are equal: equal inode
  // numbers (here made so for every file) on two devices are two files.
  void sameInodeOnAnotherDeviceIsAnotherFile_data() {
    QTest::addColumn<bool>("otherDevice");
    QTest::addColumn<int>("status");
    QTest::newRow("same device") << false << 2;
    QTest::newRow("other device") << true << 0;
  }
  void sameInodeOnAnotherDeviceIsAnotherFile() {
    QFETCH(bool, otherDevice);
    QFETCH(int, status);
    QTemporaryDir dir, shm("/dev/shm/test_cli-XXXXXX");
    struct stat here {}, there {};
    if (!shm.isValid() || ::stat(qPrintable(dir.path()), &here) != 0 || ::stat(qPrintable(shm.path()), &there) != 0 ||
        here.st_dev == there.st_dev)
      QSKIP("no second file system in /dev/shm");
    const QString events = dir.filePath("e.csv"), trace = (otherDevice ? shm : dir).filePath("t.csv");
    WriteFile(events, "old\n");
    WriteFile(trace, "old\n");
    const TCliResult r = Cli({"run", "--length", "3", "--ticks", "10", "--events", events, "--trace", trace},
                             WithFault("TRAINCMP_FAULT_INODE"));
    QVERIFY2(r.Status == status, r.Err.constData());
    QCOMPARE(Contents(events) == "old\n", status != 0);
  }

  // A drawing program that is there but cannot run is named, with the reason.
  void drawingProgramThatCannotRunIsNamed() {
    QTemporaryDir dir;
    const QString alone = dir.filePath("traincmp-cli"), draw = dir.filePath("traincmp-cli-draw");
    QVERIFY(QFile::copy(qEnvironmentVariable("TRAINCMP_CLI"), alone));
    WriteFile(draw, "not a program\n");
    const TCliResult r = [&] {
      QProcess process;
      process.start(alone, {"run", "--length", "2", "--ticks", "50", "--picture", dir.filePath("p.png")});
      return Finished(process, 60000);
    }();
    QCOMPARE(r.Status, 1);
    QVERIFY2(OneLine(r.Err) && r.Err.contains(draw.toUtf8() + ": Permission denied"), r.Err.constData());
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

  // traincmp-cli draws through its drawing program; without it, a command that draws fails
  // with one line and writes nothing, and one that draws nothing still runs.
  void withoutTheDrawingProgramOnlyDrawingFails() {
    QTemporaryDir dir;
    const QString alone = dir.filePath("traincmp-cli");
    QVERIFY(QFile::copy(qEnvironmentVariable("TRAINCMP_CLI"), alone));
    const QString picture = dir.filePath("p.png"), csv = dir.filePath("c.csv");
    QProcess process;
    process.start(alone, {"run", "--length", "2", "--ticks", "50", "--picture", picture});
    QVERIFY(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(OneLine(err) && err.contains("cannot start the drawing program"), err.constData());
    QVERIFY(!QFile::exists(picture));
    process.start(alone, {"run", "--length", "2", "--ticks", "50", "--csv", csv});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(Lines(csv).size(), 1 + LaneCount);  // the header, a row per lane
  }

  // Pictures are drawn without a display whatever QT_QPA_PLATFORM says, and at one scale
  // and resolution whatever the variables of the screen say: the same bytes as a plain run,
  // and nothing on stderr.
  void picturesIgnoreThePlatformAndScreenVariables_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("empty") << QStringList{"QT_QPA_PLATFORM="};
    QTest::newRow("xcb without a display") << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY", "WAYLAND_DISPLAY"};
    QTest::newRow("unknown name") << QStringList{"QT_QPA_PLATFORM=bogus"};
    QTest::newRow("scale factor") << QStringList{"QT_SCALE_FACTOR=3"};
    QTest::newRow("scale factor rounded down") << QStringList{"QT_SCALE_FACTOR=1.5", "QT_SCALE_FACTOR_ROUNDING_POLICY=Floor"};
    QTest::newRow("screen scale factors") << QStringList{"QT_SCREEN_SCALE_FACTORS=2"};
    QTest::newRow("scaling off and a factor") << QStringList{"QT_ENABLE_HIGHDPI_SCALING=0", "QT_SCALE_FACTOR=2"};
    QTest::newRow("font resolution") << QStringList{"QT_FONT_DPI=300"};
    QTest::newRow("font resolution not adjusted") << QStringList{"QT_FONT_DPI=200", "QT_DPI_ADJUSTMENT_POLICY=DontAdjustDpi"};
    QTest::newRow("physical resolution") << QStringList{"QT_USE_PHYSICAL_DPI=1"};
  }
  void picturesIgnoreThePlatformAndScreenVariables() {
    QFETCH(QStringList, environment);
    // The track picture, the space-time diagram and the comparison chart.
    auto drawn = [](const QStringList& environment) {
      QTemporaryDir dir;
      const QString picture = dir.filePath("p.png"), st = dir.filePath("st.png"), plot = dir.filePath("plot.png");
      const TCliResult run = Cli({"run", "--length", "2", "--ticks", "300", "--seed", "1", "--picture", picture,
                                  "--space-time", st}, environment);
      const TCliResult compare = Cli({"compare", "--ticks", "300", "--lengths", "1,2", "--plot", plot}, environment);
      return QList<QByteArray>{QByteArray::number(run.Status), run.Err, QByteArray::number(compare.Status),
                               compare.Err, Contents(picture), Contents(st), Contents(plot)};
    };
    static const QList<QByteArray> plain = drawn({});
    QCOMPARE(plain.mid(0, 4), (QList<QByteArray>{"0", "", "0", ""}));
    QCOMPARE(QImage::fromData(plain[5]).size(), QSize(1600, 1590));
    const QList<QByteArray> files = drawn(environment);
    QCOMPARE(files.mid(0, 4), plain.mid(0, 4));
    for (int i = 4; i < 7; ++i) QVERIFY2(files[i] == plain[i], QByteArray("picture, space-time, plot").split(',')[i - 4]);
  }

  // Drawing makes no folder anywhere and prints only the program's own lines where no
  // runtime directory is named and TMPDIR is an empty folder or a missing one (where Qt
  // would make $TMPDIR/runtime-$USER or /runtime-$USER), also for a user who may not
  // make a folder at the root (where Qt would say that it could not), and where the
  // runtime directory named is missing (where Qt would make it).
  void drawingLeavesNoFolder_data() {
    QTest::addColumn<bool>("tmpExists");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<QString>("runtime");  // in the test's folder; none when empty
    QTest::newRow("TMPDIR empty") << true << false << "";
    QTest::newRow("TMPDIR missing") << false << false << "";
    QTest::newRow("TMPDIR missing, unprivileged") << false << true << "";
    QTest::newRow("runtime directory missing") << true << false << "run";
  }
  void drawingLeavesNoFolder() {
    QFETCH(bool, tmpExists);
    QFETCH(bool, unprivileged);
    QFETCH(QString, runtime);
    QStringList runAs;
    if (unprivileged) {
      if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        QSKIP("needs root and setpriv to run as another user");
      runAs = QStringList{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));  // open to that user too
    const QString tmp = dir.filePath("tmp");
    if (tmpExists) QVERIFY(QDir(dir.path()).mkpath("tmp"));
    const QString atRoot = QDir::rootPath() + "runtime-" + (unprivileged ? "nobody" : getpwuid(geteuid())->pw_name);
    const bool wasAtRoot = QFileInfo::exists(atRoot);
    const QString picture = dir.filePath("p.png"), st = dir.filePath("st.svg");
    const TCliResult r = Cli({"run", "--length", "2", "--ticks", "50", "--seed", "1", "--picture", picture,
                              "--space-time", st},
                             {runtime.isEmpty() ? "XDG_RUNTIME_DIR" : "XDG_RUNTIME_DIR=" + dir.filePath(runtime),
                              "TMPDIR=" + tmp},
                             runAs);
    QCOMPARE(r.Status, 0);
    QVERIFY2(r.Err.isEmpty(), r.Err.constData());
    QVERIFY(r.Out.startsWith("Train length 2"));
    QCOMPARE(QImage(picture).size(), QSize(937, 600));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             tmpExists ? QStringList({"p.png", "st.svg", "tmp"}) : QStringList({"p.png", "st.svg"}));
    if (tmpExists) QCOMPARE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    if (wasAtRoot) QSKIP(qPrintable(atRoot + " was there before the run"));
    QVERIFY2(!QFileInfo::exists(atRoot), qPrintable(atRoot));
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

  void spaceTimeDiagram() {
    QTemporaryDir dir;
    const QString path = dir.filePath("st.png"), again = dir.filePath("again.png");
    QCOMPARE(Cli({"run", "--length", "4", "--ticks", "1500", "--seed", "1", "--space-time", path}).Status, 0);
    const QImage image(path);
    QCOMPARE(image.size(), QSize(1600, 1590));  // the whole run and the forming region
    // Accelerating trains are drawn in vermillion, in both rows.
    int top = 0, bottom = 0;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2)
        if (image.pixel(x, y) == qRgb(213, 94, 0)) ++(y < 790 ? top : bottom);
    QVERIFY2(top > 100 && bottom > 20, qPrintable(QString("%1 %2").arg(top).arg(bottom)));
    // The same run draws the same bytes.
    QCOMPARE(Cli({"run", "--length", "4", "--ticks", "1500", "--seed", "1", "--space-time", again}).Status, 0);
    QCOMPARE(Contents(again), Contents(path));
  }

  // The texts of an SVG picture, which must parse as XML.
  static QStringList SvgTexts(const QByteArray& svg) {
    QStringList texts;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd())
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
        texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    return xml.hasError() ? QStringList{"not XML: " + xml.errorString()} : texts;
  }

  // In every format each panel keeps its lines and marks within its frame; SVG, whose
  // writer drops the painter's clip, shows whether they were cut to it. The legend, under
  // every panel, is the only ink of those colours outside them.
  void figuresKeepTheirInkInsideTheFrames_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("colours");
    const QStringList states{"#009e73", "#d55e00", "#404040", "#56b4e9", "#cc79a7"};
    QTest::newRow("diagram of ranges") << QStringList{"run", "--length", "6", "--seed", "1", "--time", "0:60",
                                                      "--distance", "0:300", "--space-time"}
                                       << states;
    QTest::newRow("diagram of the whole run, lane 2 changed")
        << QStringList{"run", "--length", "5", "--seed", "1", "--set-length2", "1500:2", "--space-time"} << states;
    QTest::newRow("compare chart") << QStringList{"compare", "--plot"} << QStringList{"#0072b2", "#d55e00"};
  }
  void figuresKeepTheirInkInsideTheFrames() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, colours);
    QTemporaryDir dir;
    const QString path = dir.filePath("f.svg");
    QCOMPARE(Cli(arguments + QStringList{path}).Status, 0);
    const TSvgInk ink = SvgInk(Contents(path), colours);
    QVERIFY(!ink.Transformed);
    QVERIFY(!ink.Frames.isEmpty() && ink.Points.size() > 100);
    double lowest = 0;
    for (const QRectF& frame : ink.Frames) lowest = std::max(lowest, frame.bottom());
    for (const QPointF& p : ink.Points) {
      const bool inside = std::any_of(ink.Frames.begin(), ink.Frames.end(), [&](const QRectF& frame) {
        return frame.adjusted(-1e-3, -1e-3, 1e-3, 1e-3).contains(p);
      });
      QVERIFY2(inside || p.y() > lowest, qPrintable(QString("%1, %2 outside every frame").arg(p.x()).arg(p.y())));
    }
  }

  // The diagram's ranges follow the run or the options: a short run is drawn in metres up to
  // where vehicles went; ranges given make one row of those ranges.
  void spaceTimeRanges_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("whole run and forming region")
        << QStringList{"--length", "4"} << QStringList{"whole run", "forming region", "distance from the entry (km)", "250"}
        << QStringList{"the range asked for"};
    QTest::newRow("a short run in metres")
        << QStringList{"--length", "4", "--ticks", "700"}
        << QStringList{"whole run", "distance from the entry (m)", "1000"} << QStringList{"5000", "(km)"};
    QTest::newRow("ranges given")
        << QStringList{"--length", "4", "--time", "20:40", "--distance", "100:300"}
        << QStringList{"the range asked for", "300", "20", "40"} << QStringList{"whole run", "forming region"};
    QTest::newRow("time up to the end of a short run")
        << QStringList{"--length", "4", "--ticks", "700", "--time", "20:38.92"}
        << QStringList{"the range asked for", "20", "38"} << QStringList{"whole run", "forming region"};
    QTest::newRow("ranges with spaces and a plus sign")
        << QStringList{"--length", "4", "--time", " 20 : +40", "--distance", "+100:300 "}
        << QStringList{"the range asked for", "300", "20", "40"} << QStringList{"whole run", "forming region"};
    QTest::newRow("a range named in the title, its states alone in the legend")
        << QStringList{"--length", "6", "--time", "0:60", "--distance", "0:300"}
        << QStringList{"Train length 6, seed 1: 0 to 60 s, 0 to 300 m of a run of 5000 ticks", "forming",
                       "accelerating"}
        << QStringList{"Train length 6, 5000 ticks", "cruising (42 m/s)", "braking", "splitting", "length changed"};
    QTest::newRow("a lowered lane 2 marked")
        << QStringList{"--length", "5", "--set-length2", "1500:2"}
        << QStringList{"length 2", "lane 2 length 2 from tick 1500", "x vehicles overlapping"} << QStringList{};
  }
  void spaceTimeRanges() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QTemporaryDir dir;
    const QString path = dir.filePath("st.svg");
    QCOMPARE(Cli(QStringList{"run", "--seed", "1", "--space-time", path} + options).Status, 0);
    const QStringList texts = SvgTexts(Contents(path));
    const QString all = texts.join('|');
    for (const QString& text : present) QVERIFY2(texts.contains(text) || all.contains(text), qPrintable(text + " in " + all.left(400)));
    for (const QString& text : absent) QVERIFY2(!all.contains(text), qPrintable(text));
  }

  // However many times lane 2's length changes, the diagram's title stays within the figure:
  // wrapped between the changes, or with the changes counted once a list would take more than
  // three lines.
  void spaceTimeTitleFits_data() {
    QTest::addColumn<int>("changes");
    QTest::addColumn<QStringList>("present");
    QStringList five;
    for (int i = 1; i <= 5; ++i) five << QString("lane 2 length %1 from tick %2").arg(i % 10 + 1).arg(i * 800);
    QTest::newRow("five changes, listed") << 5 << five;
    QTest::newRow("forty changes, counted") << 40 << QStringList{"lane 2's length changed 40 times"};
  }
  void spaceTimeTitleFits() {
    QFETCH(int, changes);
    QFETCH(QStringList, present);
    QTemporaryDir dir;
    QStringList run{"run", "--length", "4", "--seed", "1"};
    for (int i = 1; i <= changes; ++i) run << "--set-length2" << QString("%1:%2").arg(i * (4000 / changes)).arg(i % 10 + 1);
    const QString png = dir.filePath("st.png"), svg = dir.filePath("st.svg");
    QCOMPARE(Cli(run + QStringList{"--space-time", png}).Status, 0);
    QCOMPARE(Cli(run + QStringList{"--space-time", svg}).Status, 0);
    const QImage image(png);
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < 100; ++y)
      for (int x : {0, 5, 10, 15, image.width() - 16, image.width() - 11, image.width() - 6, image.width() - 1})
        QVERIFY2(image.pixel(x, y) == background, qPrintable(QString("title at %1, %2").arg(x).arg(y)));
    const QString texts = SvgTexts(Contents(svg)).join(' ');
    for (const QString& text : present) QVERIFY2(texts.contains(text), qPrintable(text + " in " + texts.left(600)));
  }

  // Every picture comes in the format its extension names; others are refused.
  void pictureFormats_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    const QStringList picture{"run", "--length", "3", "--ticks", "300", "--seed", "1", "--picture"};
    const QStringList spaceTime{"run", "--length", "3", "--ticks", "300", "--seed", "1", "--space-time"};
    const QStringList plot{"compare", "--ticks", "300", "--lengths", "1,2", "--plot"};
    for (const char* ext : {"png", "svg", "pdf"}) {
      QTest::newRow(qPrintable(QString("picture ") + ext)) << picture << QString("p.") + ext << QSize(937, 600);
      QTest::newRow(qPrintable(QString("space-time ") + ext)) << spaceTime << QString("st.") + ext << QSize(1600, 1590);
      QTest::newRow(qPrintable(QString("plot ") + ext)) << plot << QString("plot.") + ext << QSize(1200, 900);
    }
  }
  void pictureFormats() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QCOMPARE(Cli(arguments + QStringList{path}).Status, 0);
    const QByteArray bytes = Contents(path);
    if (file.endsWith(".png")) {
      QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
      QCOMPARE(QImage::fromData(bytes).size(), size);
    } else if (file.endsWith(".svg")) {
      const QStringList texts = SvgTexts(bytes);
      QVERIFY2(!texts.value(0).startsWith("not XML"), qPrintable(texts.value(0)));
      // Text stays text (the track picture alone is pixels, labels and all).
      if (!file.startsWith("p.")) QVERIFY(texts.size() > 10);
      QVERIFY(bytes.contains(QString("viewBox=\"0 0 %1 %2\"").arg(size.width()).arg(size.height()).toUtf8()));
    } else {
      QVERIFY(bytes.startsWith("%PDF"));
      // A page of the figure's size at 96 pixels per inch, in whole points.
      const QRegularExpressionMatch box = QRegularExpression("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]").match(bytes);
      QVERIFY(box.hasMatch());
      QVERIFY(std::abs(box.captured(1).toDouble() - size.width() * 0.75) <= 1.0);
      QVERIFY(std::abs(box.captured(2).toDouble() - size.height() * 0.75) <= 1.0);
    }
    // An unknown extension is refused, naming the ones there are.
    const TCliResult refused = Cli(arguments + QStringList{dir.filePath("x.jpg")});
    QCOMPARE(refused.Status, 2);
    QVERIFY(refused.Err.contains("png, svg or pdf"));
    QVERIFY(!QFile::exists(dir.filePath("x.jpg")));
  }

  // --annotate names each row's lines in a margin and puts a strip under the exact track
  // picture, with a key entry for each meaning of a colour and one for the numbers; without it
  // the picture is the window's alone.
  void annotateStrip() {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.png"), annotated = dir.filePath("annotated.png"), svg = dir.filePath("a.svg");
    const QStringList run{"run", "--length", "4", "--seed", "1", "--set-length2", "1000:3", "--at", "2500", "--picture"};
    QCOMPARE(Cli(run + QStringList{plain}).Status, 0);
    QCOMPARE(Cli(run + QStringList{annotated, "--annotate"}).Status, 0);
    QCOMPARE(Cli(run + QStringList{svg, "--annotate"}).Status, 0);
    const QImage a(annotated), p(plain);
    QCOMPARE(p.size(), QSize(937, 600));
    QCOMPARE(a.size(), QSize(988, 680));
    QCOMPARE(a.copy(0, 0, 937, 600).convertToFormat(QImage::Format_RGB32), p.convertToFormat(QImage::Format_RGB32));
    int ink = 0;
    for (int y = 600; y < 680; ++y)
      for (int x = 0; x < 988; ++x) ink += a.pixel(x, y) != a.pixel(987, 679);
    QVERIFY(ink > 500);
    const QList<QPair<QString, QPointF>> placed = SvgTextsAt(Contents(svg));
    QStringList texts;
    std::set<std::pair<int, int>> labelled;  // row, lane
    for (const auto& [text, at] : placed) {
      texts << text;
      if (!text.startsWith("lane ") || at.x() < 937) continue;
      const int lane = text.mid(5).toInt(), offset = lane == 1 ? 20 : 30;
      const int row = static_cast<int>(std::lround((at.y() - offset) / 50));
      QVERIFY2(at.y() >= row * 50 + offset && at.y() <= row * 50 + offset + 6, qPrintable(text));  // level with its line
      labelled.insert({row, lane});
    }
    QCOMPARE(labelled.size(), size_t{24});  // both lines of all 12 rows
    QCOMPARE(*labelled.begin(), std::make_pair(0, 1));
    QCOMPARE(*labelled.rbegin(), std::make_pair(11, 2));
    for (const char* text : {"Tick 2500, 139.0 s", "Lane 1: trains of 4", "Lane 2: trains of 3", "forming, closing up",
                             "formed: a leader or closed up", "accelerating", "cruising", "braking", "splitting in lane 1",
                             "splitting in lane 2", "the lane-1 train that last started braking at that point"})
      QVERIFY2(texts.join('|').contains(text), qPrintable(QString(text) + " in " + texts.join('|')));
  }

  // Every output of a few runs, pinned by checksum (made when the events and the trace gained
  // their train and gap columns, the columns before them as they were, and when the
  // space-time diagram gained its forming region, and when its lines were cut to the frames
  // and its legend kept to what it shows; the track pictures are as they were):
  // the events, the trace, the picture,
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
        << QString("4fd2fac7a3b94e0a 56821562b556072b 83f5813ec347c035 b09333cf435277fe e12129fe3498e386").split(' ');
    QTest::newRow("length 7, lane 2 changed twice")
        << QStringList{"run", "--length", "7", "--seed", "3", "--set-length2", "1500:2", "--set-length2", "2500:9",
                       "--json", "--events", "@ev.csv", "--trace", "@tr.csv", "--every", "500", "--picture", "@p.png",
                       "--space-time", "@st.png"}
        << QString("4ce464d00d44a5cc 3ba65b09c8cc511f f3921f2c98d5b981 c0fc6ac103be525d a6e7eabf807f6f0a").split(' ');
    QTest::newRow("length 1, whole run")
        << QStringList{"run", "--length", "1", "--seed", "5", "--json", "--events", "@ev.csv"} << QString("0ec4c760a06a6342 a42491ccf1f17512").split(' ');
    QTest::newRow("length 10 table") << QStringList{"run", "--length", "10", "--seed", "2"} << QString("4512789571d6e1a1").split(' ');
    QTest::newRow("compare") << QStringList{"compare", "--ticks", "1200", "--json", "--csv", "@c.csv"} << QString("bad1c8948ea3f0a1 e3419e85705fb3b4").split(' ');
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

  // A short run gives a file that FFmpeg's own probe reads as the codec of its extension,
  // 4:2:0 at twice the annotated picture's size (4:4:4 at its own with --yuv444), with one
  // frame per --frame-every ticks from --from to --to (by default as many as make about a
  // minute) at --fps; nothing on stderr when it is no terminal.
  void videoAsFfprobeSeesIt_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QSize>("size");
    const QSize doubled(1976, 1360), full(988, 680);
    QTest::newRow("mp4, every tick at 30 fps") << "v.mp4" << QStringList{} << "h264" << 200 << 200 / 30.0 << "yuv420p"
                                               << doubled;
    QTest::newRow("webm, every tick at 30 fps") << "v.webm" << QStringList{} << "vp9" << 200 << 200 / 30.0 << "yuv420p"
                                                << doubled;
    // (190 - 10) / 4 + 1 frames.
    QTest::newRow("mp4, window and rate") << "v.MP4" << QStringList{"--from", "10", "--to", "190", "--frame-every", "4",
                                                                    "--fps", "25"}
                                          << "h264" << 46 << 46 / 25.0 << "yuv420p" << doubled;
    // Ticks 15, 35, ..., 195.
    QTest::newRow("webm, from a tick on") << "v.webm" << QStringList{"--from", "15", "--frame-every", "20", "--fps", "10"}
                                          << "vp9" << 10 << 1.0 << "yuv420p" << doubled;
    // 200 ticks in about 60 s at 1 frame a second: a frame every 3 ticks, ticks 1 to 199.
    QTest::newRow("mp4, default frame period") << "v.mp4" << QStringList{"--fps", "1"} << "h264" << 67 << 67.0
                                               << "yuv420p" << doubled;
    QTest::newRow("mp4, 4:4:4") << "v.mp4" << QStringList{"--yuv444", "--frame-every", "20"} << "h264" << 10
                                << 10 / 30.0 << "yuv444p" << full;
    QTest::newRow("webm, 4:4:4") << "v.webm" << QStringList{"--yuv444", "--frame-every", "20"} << "vp9" << 10
                                 << 10 / 30.0 << "yuv444p" << full;
  }
  void videoAsFfprobeSeesIt() {
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QString, codec);
    QFETCH(int, frames);
    QFETCH(double, seconds);
    QFETCH(QString, colour);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString video = dir.filePath(name);
    const TCliResult r = Cli(QStringList{"run", "--length", "4", "--ticks", "200", "--seed", "1", "--video", video} + options);
    QCOMPARE(r.Status, 0);
    QVERIFY2(r.Err.isEmpty(), r.Err.constData());
    QVERIFY(r.Out.startsWith("Train length 4, 200 ticks"));
    const QByteArray probe = FfmpegTool("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                                    "stream=codec_name,width,height,pix_fmt,nb_read_frames:format=duration",
                                                    "-of", "json", video});
    QVERIFY2(!probe.isEmpty(), "ffprobe (package ffmpeg) reads the video");
    const QJsonDocument json = QJsonDocument::fromJson(probe);
    const QJsonArray streams = json["streams"].toArray();
    QCOMPARE(streams.size(), 1);
    QCOMPARE(streams[0]["codec_name"].toString(), codec);
    QCOMPARE(streams[0]["pix_fmt"].toString(), colour);
    QCOMPARE(streams[0]["width"].toInt(), size.width());
    QCOMPARE(streams[0]["height"].toInt(), size.height());
    QCOMPARE(streams[0]["nb_read_frames"].toString().toInt(), frames);  // every frame decoded
    const double duration = json["format"]["duration"].toString().toDouble();
    QVERIFY2(std::abs(duration - seconds) < 0.002, qPrintable(QString::number(duration)));
  }

  // A frame of the video, scaled back, is the picture of --picture --annotate at its tick
  // within what the codec loses; it is nearer that picture than the pictures of the ticks
  // before and after. The first, a middle and the last frame of a window.
  void videoFrameIsThePictureOfItsTick_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("tick");
    QTest::newRow("mp4, a frame within the run") << "v.mp4" << QStringList{} << 149 << 150;
    QTest::newRow("mp4, the last tick of the run") << "v.mp4" << QStringList{"--from", "20", "--frame-every", "30"} << 6 << 200;
    QTest::newRow("webm, the first frame of a window")
        << "v.webm" << QStringList{"--from", "120", "--to", "180", "--frame-every", "2"} << 0 << 120;
    QTest::newRow("webm, the last frame of a window before the run ends")
        << "v.webm" << QStringList{"--from", "101", "--to", "171", "--frame-every", "7"} << 10 << 171;
  }
  void videoFrameIsThePictureOfItsTick() {
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(int, index);
    QFETCH(int, tick);
    QTemporaryDir dir;
    const QString video = dir.filePath(name);
    const QStringList run{"run", "--length", "10", "--seed", "4"};
    QCOMPARE(Cli(run + QStringList{"--ticks", "200", "--video", video} + options).Status, 0);
    const QImage decoded = DecodedFrame(video, index);
    QVERIFY2(!decoded.isNull(), "ffmpeg (package ffmpeg) decodes the frame");
    QCOMPARE(decoded.size(), QSize(1976, 1360));
    const QImage frame = Halved(decoded);
    double psnr[3];  // against ticks tick - 1, tick and tick + 1
    for (int i = 0; i < 3; ++i) {
      const QString png = dir.filePath(QString("p%1.png").arg(i));
      QCOMPARE(Cli(run + QStringList{"--ticks", "201", "--picture", png, "--annotate", "--at",
                                     QString::number(tick - 1 + i)}).Status, 0);
      psnr[i] = Psnr(frame, PaddedAsVideo(QImage(png)));
    }
    const QString figures = QString("PSNR %1, %2, %3 dB").arg(psnr[0]).arg(psnr[1]).arg(psnr[2]);
    QVERIFY2(psnr[1] >= 35.0, qPrintable(figures));
    QVERIFY2(psnr[1] >= psnr[0] + 1.0 && psnr[1] >= psnr[2] + 1.0, qPrintable(figures));
  }

  // Every line of the picture survives the encoding: a frame late in a run, where many thin
  // lines and dots lie close together, scaled back, is off the picture of its tick by more
  // than a fifth anywhere in at most 0.05 % of its pixels, in both formats, doubled or 4:4:4.
  void videoKeepsEveryLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("mp4, doubled") << "v.mp4" << QStringList{};
    QTest::newRow("webm, doubled") << "v.webm" << QStringList{};
    QTest::newRow("mp4, 4:4:4") << "v.mp4" << QStringList{"--yuv444"};
    QTest::newRow("webm, 4:4:4") << "v.webm" << QStringList{"--yuv444"};
  }
  void videoKeepsEveryLine() {
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const QString video = dir.filePath(name), png = dir.filePath("p.png");
    // Frames of ticks 3701, 3726 and 3751, the last with the picture of its tick.
    QCOMPARE(Cli(QStringList{"run", "--length", "10", "--seed", "1", "--ticks", "3760", "--video", video, "--from", "3701",
                             "--to", "3751", "--frame-every", "25", "--fps", "10", "--picture", png, "--at", "3751",
                             "--annotate"} +
                 options)
                 .Status,
             0);
    const QImage decoded = DecodedFrame(video, 2);
    QVERIFY2(!decoded.isNull(), "ffmpeg (package ffmpeg) decodes the frame");
    const QImage picture = PaddedAsVideo(QImage(png));
    const QImage frame = decoded.size() == picture.size() ? decoded : Halved(decoded);
    const int far = FarOff(frame, picture);
    QVERIFY2(far >= 0 && far <= picture.width() * picture.height() / 2000,
             qPrintable(QString("%1 pixels far off").arg(far)));
  }

  // Before encoding, the frames are exactly the pictures the window shows after the passes
  // of their ticks (taken from the same drawing as --picture, which they leave as it was),
  // with the tick and train lengths of that moment for the strip.
  void videoFramesAreTheWindowsPictures_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("pictureAt");  // -1: no picture
    QTest::newRow("last frame after the passes, picture within") << 4 << 12 << 304 << 320 << 200;
    QTest::newRow("last frame at the next tick, picture after it") << 4 << 12 << 304 << 320 << 310;
    QTest::newRow("every tick to the end of the run") << 1 << 1 << 130 << 130 << -1;
  }
  void videoFramesAreTheWindowsPictures() {
    QFETCH(int, from);
    QFETCH(int, every);
    QFETCH(int, to);
    QFETCH(int, ticks);
    QFETCH(int, pictureAt);
    struct TFrameSink : TRunSink {
      std::vector<std::pair<int32_t, QImage>> Frames;
      std::vector<TAnnotation> Annotations;
      void EventLine(const char*, size_t) override {}
      void TraceLine(const char*, size_t) override {}
      void CrossingLine(const char*, size_t) override {}
      const TPictures* Pictures = nullptr;
      void Frame(int32_t tick, const TAnnotation& annotation) override {
        Frames.emplace_back(tick, Pictures->Track().convertToFormat(QImage::Format_RGB32));
        Annotations.push_back(annotation);
      }
    } sink;
    TPictures pictures;
    sink.Pictures = &pictures;
    Drawing = &pictures;
    TRunOptions options;
    options.Length = 5;
    options.Seed = 7;
    options.Ticks = ticks;
    options.LengthChanges = {{100, 3}};
    options.Frames = TFrameTicks{every, from, to};
    if (pictureAt >= 0) options.PictureAt = pictureAt;
    RunOnce(options, &sink);
    Drawing = nullptr;

    const auto window = WindowFrames(5, 7, options.LengthChanges, options.Frames);
    QCOMPARE(static_cast<int>(window.size()), (to - from) / every + 1);
    QCOMPARE(sink.Frames.size(), window.size());
    for (size_t i = 0; i < window.size(); ++i) {
      const int32_t tick = window[i].first;
      QCOMPARE(sink.Frames[i].first, tick);
      QVERIFY2(sink.Frames[i].second == window[i].second, qPrintable(QString("frame of tick %1").arg(tick)));
      QCOMPARE(sink.Annotations[i].Tick, tick);
      QCOMPARE(sink.Annotations[i].Length1, 5);
      QCOMPARE(sink.Annotations[i].Length2, tick < 100 ? 5 : 3);
    }
    if (pictureAt >= 0)
      QCOMPARE(pictures.Kept().convertToFormat(QImage::Format_RGB32),
               WindowFrames(5, 7, options.LengthChanges, TFrameTicks{1, pictureAt, pictureAt}).at(0).second);
    else
      QVERIFY(pictures.Kept().isNull());
  }

  // The frame made of a tick's picture is --picture --annotate of that tick, pixel for
  // pixel (of even size already, so with no padding).
  void videoFrameIsTheAnnotatedPicturePadded() {
    QTemporaryDir dir;
    const QString png = dir.filePath("a.png");
    QCOMPARE(Cli({"run", "--length", "3", "--seed", "2", "--ticks", "900", "--picture", png, "--annotate"}).Status, 0);
    const QImage frame = VideoFrame(WindowPicture(3, 2, 900), TAnnotation{900, 3, 3});
    QCOMPARE(frame.size(), QSize(988, 680));
    QCOMPARE(frame.convertToFormat(QImage::Format_RGB32), PaddedAsVideo(QImage(png)));
  }

  // The video leaves every other output as it was: the picture (drawn in the same
  // picture), the events and the summary.
  void videoLeavesTheOtherOutputsAlone() {
    QTemporaryDir dir;
    QByteArray outputs[2][3];
    for (int withVideo = 0; withVideo < 2; ++withVideo) {
      const QString png = dir.filePath("p.png"), events = dir.filePath("e.csv");
      QStringList arguments{"run", "--length", "6", "--seed", "3", "--ticks", "1200", "--picture", png, "--at", "700",
                            "--events", events, "--json"};
      if (withVideo) arguments << "--video" << dir.filePath("v.webm") << "--from" << "300" << "--frame-every" << "50";
      const TCliResult r = Cli(arguments);
      QCOMPARE(r.Status, 0);
      outputs[withVideo][0] = r.Out;
      outputs[withVideo][1] = Contents(png);
      outputs[withVideo][2] = Contents(events);
    }
    QVERIFY(!outputs[0][1].isEmpty() && !outputs[0][2].isEmpty());
    for (int i = 0; i < 3; ++i) QCOMPARE(outputs[1][i], outputs[0][i]);
  }

  // To standard output a video is MP4, the same bytes as in a file, with its index before
  // the frames (it plays while it loads, also from a pipe); the summary goes to stderr.
  void videoToStandardOutput() {
    QTemporaryDir dir;
    const QString file = dir.filePath("v.mp4");
    const QStringList run{"run", "--length", "2", "--seed", "1", "--ticks", "90"};
    const TCliResult piped = Cli(run + QStringList{"--video", "-"});
    QCOMPARE(piped.Status, 0);
    QVERIFY2(piped.Err.startsWith("Train length 2, 90 ticks"), piped.Err.constData());
    QCOMPARE(Cli(run + QStringList{"--video", file}).Status, 0);
    QCOMPARE(piped.Out, Contents(file));
    const QStringList boxes = Mp4Boxes(piped.Out);
    QVERIFY2(boxes.value(0) == "ftyp" && boxes.contains("mdat") && boxes.indexOf("moov") < boxes.indexOf("mdat"),
             qPrintable(boxes.join(' ')));
  }

  // On a terminal one line on stderr follows the encoding: percent, frames done of all and
  // the time left, ending with the whole count and a line break.
  void videoProgressOnATerminal() {
    if (QStandardPaths::findExecutable("script").isEmpty()) QSKIP("no script(1) to give the program a terminal");
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CLI", qEnvironmentVariable("TRAINCMP_CLI"));
    env.insert("VIDEO", dir.filePath("v.mp4"));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    // stdout to nothing: what the terminal shows is stderr.
    process.start("script", {"-q", "-e", "-c",
                             "\"$CLI\" run --length 10 --seed 1 --ticks 1000 --frame-every 1 --video \"$VIDEO\" >/dev/null",
                             "/dev/null"});
    QVERIFY(process.waitForFinished(300000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray shown = process.readAllStandardOutput();
    QVERIFY2(shown.startsWith("\rvideo ") && shown.endsWith("\n") && shown.count('\n') == 1, shown.constData());
    QVERIFY2(shown.contains(", about ") && shown.contains(" left"), shown.constData());
    const QByteArray last = shown.mid(shown.lastIndexOf('\r', shown.size() - 3) + 1);
    QVERIFY2(last.contains(": 100% (1000/1000 frames), done in "), last.constData());
    int previous = -1;
    const QRegularExpression count(": (\\d+)% \\((\\d+)/1000 frames\\)");
    for (auto match = count.globalMatch(QString::fromUtf8(shown)); match.hasNext();) {
      const QRegularExpressionMatch m = match.next();
      QVERIFY(m.captured(2).toInt() >= previous);
      QCOMPARE(m.captured(1).toInt(), m.captured(2).toInt() / 10);
      previous = m.captured(2).toInt();
    }
    QCOMPARE(previous, 1000);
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
