// What traincmp-cli draws: the hand-over to the drawing program, the track picture (the
// window's own pixels), the space-time diagram, the chart, the figure formats and the videos.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QTest>
#include <QtEndian>
#include <png.h>
#include <zlib.h>

#include <pwd.h>
#include <unistd.h>

#include "analysis/run.h"
#include "display/picture.h"
#include "analysis/capacity.h"
#include "analysis/report.h"
#include "figures/annotate.h"
#include "figures/chart.h"
#include "figures/diagram.h"
#include "figures/pictures.h"
#include "figures/png.h"
#include "figures/video.h"
#include "base/random.h"
#include "kinematics/profiles.h"
#include "kinematics/scenario.h"
#include "sim/driver.h"
#include "sim/state.h"
#include "sim/ticks.h"

#include "cli_harness.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

using TPlanes = std::array<std::vector<uint8_t>, 3>;

// `picture` in YUV 4:4:4 by FFmpeg's converter with the settings a video's colours were
// first made with: BT.601 studio range, point sampled, each pixel's colour its own.
TPlanes FfmpegYuv444(const QImage& picture) {
  const int w = picture.width(), h = picture.height();
  TPlanes planes;
  for (auto& plane : planes) plane.resize(static_cast<size_t>(w) * h);
  SwsContext* scaler = sws_getContext(w, h, AV_PIX_FMT_RGB32, w, h, AV_PIX_FMT_YUV444P,
                                      SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
  const uint8_t* source[1] = {picture.constBits()};
  const int sourceStride[1] = {static_cast<int>(picture.bytesPerLine())};
  uint8_t* target[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  const int targetStride[3] = {w, w, w};
  sws_scale(scaler, source, sourceStride, 0, h, target, targetStride);
  sws_freeContext(scaler);
  return planes;
}

// `picture` through YuvOf into `planes`, sized for it (and holding the conversion of `last`
// when it is given).
void OurYuvInto(TPlanes& planes, const QImage& picture, bool doubled, QImage* last = nullptr) {
  const int scale = doubled ? 2 : 1;
  const int w = picture.width(), h = picture.height();
  planes[0].resize(static_cast<size_t>(w * scale) * (h * scale));
  planes[1].resize(static_cast<size_t>(w) * h);
  planes[2].resize(static_cast<size_t>(w) * h);
  uint8_t* const target[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  const int stride[3] = {w * scale, w, w};
  YuvOf(picture, doubled, target, stride, last);
}

TPlanes OurYuv(const QImage& picture, bool doubled) {
  TPlanes planes;
  OurYuvInto(planes, picture, doubled);
  return planes;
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
  // The window's tick (sim/ticks.h), with the frames kept as it shows them; the run ends
  // before the passes of the tick after the last frame.
  struct TReferenceTick final : TTickSteps {
    const std::vector<TLengthChange>& Changes;
    const TFrameTicks& Frames;
    std::vector<std::pair<int32_t, QImage>> Shown;
    TReferenceTick(const std::vector<TLengthChange>& changes, const TFrameTicks& frames)
        : Changes(changes), Frames(frames) {}
    void Draw(int32_t) override { DrawTrack(); }
    void Show(int32_t t) override {
      if (Frames.Has(t - 1)) Shown.emplace_back(t - 1, Bitmap->Image().convertToFormat(QImage::Format_RGB32));
    }
    bool Messages(int32_t t) override { return t <= Frames.To; }
    void Erase(int32_t) override { EraseDots(); }
    void BeforePasses(int32_t t) override {
      for (const TLengthChange& change : Changes)
        if (change.Tick == t) TrainLen2 = change.Length;
    }
    void TrainNumbers(int32_t) override { WriteTrainNumbers(); }
  } steps(changes, frames);
  RunTicks(steps, 1, frames.To + 1);
  return std::move(steps.Shown);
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
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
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

class TestCliDrawing : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QFile::exists(qEnvironmentVariable("TRAINCMP_CLI")), "TRAINCMP_CLI names the built traincmp-cli");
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
      return Finished(process, -1);
    }();
    QCOMPARE(r.Status, 1);
    QVERIFY2(OneLine(r.Err) && r.Err.contains(draw.toUtf8() + ": Permission denied"), r.Err.constData());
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
    QVERIFY(process.waitForFinished(-1));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(OneLine(err) && err.contains("cannot start the drawing program"), err.constData());
    QVERIFY(!QFile::exists(picture));
    process.start(alone, {"run", "--length", "2", "--ticks", "50", "--csv", csv});
    QVERIFY(process.waitForFinished(-1));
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
    // The chart names the command line that made it, and so its temporary folder: it is
    // compared without its text chunks, byte for byte otherwise.
    auto withoutText = [](QByteArray png) {
      for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "tEXt" || type == "iTXt")
          png.remove(at, length + 12);
        else
          at += length + 12;
      }
      return png;
    };
    static const QList<QByteArray> plain = drawn({});
    QCOMPARE(plain.mid(0, 4), (QList<QByteArray>{"0", "", "0", ""}));
    QCOMPARE(QImage::fromData(plain[5]).size(), QSize(1600, 1590));
    const QList<QByteArray> files = drawn(environment);
    QCOMPARE(files.mid(0, 4), plain.mid(0, 4));
    for (int i = 4; i < 7; ++i)
      QVERIFY2(i < 6 ? files[i] == plain[i] : withoutText(files[i]) == withoutText(plain[i]),
               QByteArray("picture, space-time, plot").split(',')[i - 4]);
    QVERIFY(files[6].contains("iTXtDescription"));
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

  // A smaller fleet draws the vehicles it keeps exactly as the whole fleet does: at tick 1800
  // of trains of 7, vehicles 101 on are still queued in both, so every pixel of the track
  // picture, the annotated one and the space-time diagram is the same, and so is the video.
  void fewerVehiclesDrawTheKeptAlike() {
    QTemporaryDir dir;
    auto drawn = [&](const QString& n, const QStringList& set, const QString& at) {
      const QStringList run = QStringList{"run", "--length", "7", "--seed", "2", "--ticks", "1800", "--at", at} + set;
      const TCliResult plain =
          Cli(run + QStringList{"--picture", dir.filePath("p" + n + ".png"), "--space-time", dir.filePath("s" + n + ".png")});
      const TCliResult annotated = Cli(run + QStringList{"--picture", dir.filePath("a" + n + ".png"), "--annotate",
                                                         "--video", dir.filePath("v" + n + ".mp4"), "--from", "1790",
                                                         "--frame-every", "1"});
      QVERIFY2(plain.Status == 0 && annotated.Status == 0, (plain.Err + annotated.Err).constData());
    };
    drawn("all", {}, "1800");
    drawn("some", {"--set", "vehicles=120"}, "1800");
    drawn("before", {"--set", "vehicles=120"}, "1799");
    for (const QString& kind : {QString("p"), QString("a"), QString("s")}) {
      const QImage all = QImage(dir.filePath(kind + "all.png")).convertToFormat(QImage::Format_RGB32);
      const QImage some = QImage(dir.filePath(kind + "some.png")).convertToFormat(QImage::Format_RGB32);
      QVERIFY(!all.isNull());
      QCOMPARE(some, all);
    }
    // The video's frames are those pictures: the same run gives the same bytes.
    const QByteArray video = Contents(dir.filePath("vall.mp4"));
    QVERIFY(video.size() > 1000);
    QCOMPARE(Contents(dir.filePath("vsome.mp4")), video);
    // The comparison sees the vehicles: a tick earlier they are elsewhere.
    QVERIFY(QImage(dir.filePath("pbefore.png")).convertToFormat(QImage::Format_RGB32) !=
            QImage(dir.filePath("psome.png")).convertToFormat(QImage::Format_RGB32));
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

  // Our PNG writer keeps every pixel and the resolution, whichever filter and compression:
  // a picture with flat areas, lines and noise (where every filter type of the adaptive
  // choice gets rows), read back by Qt's reader.
  void pngKeepsThePixels_data() {
    QTest::addColumn<int>("quality");
    QTest::newRow("the quality chosen") << PngQuality;
    QTest::newRow("libpng's default") << -1;
    QTest::newRow("smallest") << 0;
    QTest::newRow("fastest") << 100;
  }
  void pngKeepsThePixels() {
    QFETCH(int, quality);
    const QImage image = PngTestImage();
    const std::string png = PngOf(image, quality);
    const QImage read = QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG");
    QCOMPARE(read.convertToFormat(QImage::Format_RGB32), image);
    QCOMPARE(read.dotsPerMeterX(), 3780);
    QCOMPARE(read.dotsPerMeterY(), 2835);
  }

  // The same through libpng with each of our encodings and with every fixed filter.
  void pngEncodingKeepsThePixels_data() {
    QTest::addColumn<int>("filters");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("strategy");
    QTest::newRow("the figures' encoding") << PngEncoding.Filters << PngEncoding.Level << PngEncoding.Strategy;
    QTest::newRow("the track picture's") << TrackPngEncoding.Filters << TrackPngEncoding.Level << TrackPngEncoding.Strategy;
    QTest::newRow("the diagram's") << DiagramPngEncoding.Filters << DiagramPngEncoding.Level << DiagramPngEncoding.Strategy;
    QTest::newRow("sub, stored") << PNG_FILTER_SUB << 0 << Z_DEFAULT_STRATEGY;
    QTest::newRow("up, run lengths") << PNG_FILTER_UP << 6 << Z_RLE;
    QTest::newRow("average") << PNG_FILTER_AVG << 9 << Z_FILTERED;
    QTest::newRow("Paeth") << PNG_FILTER_PAETH << 1 << Z_DEFAULT_STRATEGY;
    QTest::newRow("libpng's choice") << PNG_ALL_FILTERS << 3 << Z_DEFAULT_STRATEGY;
  }
  void pngEncodingKeepsThePixels() {
    QFETCH(int, filters);
    QFETCH(int, level);
    QFETCH(int, strategy);
    const QImage image = PngTestImage();
    const std::string png = PngOf(image, TPngEncoding{filters, level, strategy});
    const QImage read = QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG");
    QCOMPARE(read.convertToFormat(QImage::Format_RGB32), image);
    QCOMPARE(read.dotsPerMeterX(), 3780);
    QCOMPARE(read.dotsPerMeterY(), 2835);
    // An image of another format is written with the same pixels.
    const std::string other = PngOf(image.convertToFormat(QImage::Format_RGB888), TPngEncoding{filters, level, strategy});
    QCOMPARE(QImage::fromData(QByteArray(other.data(), static_cast<qsizetype>(other.size())), "PNG")
                 .convertToFormat(QImage::Format_RGB32),
             image);
  }

  static QImage PngTestImage() {
    QImage image(203, 67, QImage::Format_RGB32);
    image.fill(qRgb(192, 192, 192));
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(2835);
    uint32_t noise = 12345;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        noise = noise * 1103515245u + 12345u;
        if (y % 9 == 0) image.setPixel(x, y, qRgb(x, 255 - x, y * 3));
        if (x > 120 && y > 30) image.setPixel(x, y, qRgb(noise >> 24, noise >> 16 & 255, noise >> 8 & 255));
      }
    return image;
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

  // The diagram's samples hold every vehicle on the track at each of their ticks, at the
  // position the trace (of the vehicles on the track) gives, at any spacing and fleet size:
  // at 6 px vehicles 800 and on enter in the run's last seconds, a small fleet keeps only
  // vehicles it has. The diagram draws the last of them: lane 1's panel has accelerating
  // vehicles near the end of its time range.
  void spaceTimeSamplesEveryVehicleOnTheTrack_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("vehicles");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<double>("from");  // the --time range, s; below 0: none (the whole run)
    QTest::addColumn<double>("to");
    QTest::newRow("6 px, whole run") << 1 << 6 << 1000 << 5000 << -1.0 << 0.0;
    QTest::newRow("6 px, the run's last 28 s") << 1 << 6 << 1000 << 5000 << 250.0 << 278.0;
    QTest::newRow("9 px, trains of 10") << 10 << 9 << 1000 << 5000 << -1.0 << 0.0;
    QTest::newRow("25 vehicles, 13 px") << 1 << 13 << 25 << 300 << -1.0 << 0.0;
    QTest::newRow("60 vehicles, 6 px, a range") << 3 << 6 << 60 << 300 << 5.0 << 16.0;
  }
  void spaceTimeSamplesEveryVehicleOnTheTrack() {
    QFETCH(int, length);
    QFETCH(int, spacing);
    QFETCH(int, vehicles);
    QFETCH(int, ticks);
    QFETCH(double, from);
    QFETCH(double, to);
    struct TOnTrack {
      int32_t Tick, Lane, Vehicle;
      long double Pos;
    };
    struct TTraceSink : TRunSink {
      std::vector<TOnTrack> Rows;
      void Trace(const TTraceRecord& r) override { Rows.push_back({r.Tick, r.Lane, r.Vehicle, r.PosPx}); }
    } sink;
    TRunOptions options;
    options.Scenario.SpacingPx = spacing;
    options.Scenario.Vehicles = vehicles;
    options.Length = length;
    options.Seed = 1;
    options.Ticks = ticks;
    options.SpaceTime = true;
    if (from >= 0) options.SpaceTimeTime = std::pair<double, double>(from, to);
    // The samples' ticks, then the trace of the vehicles on the track at those ticks.
    const TSpaceTimeData planned = RunOnce(options, nullptr).SpaceTime;
    const TSampleSet& plan = from >= 0 ? planned.Fine : planned.Coarse;
    options.Trace = TTraceFilter{plan.Every, std::max(1, plan.FromTick), plan.ToTick, 0, 1, VehicleCount, true};
    const TSpaceTimeData data = RunOnce(options, &sink).SpaceTime;
    const TSampleSet& set = from >= 0 ? data.Fine : data.Coarse;
    const size_t n = static_cast<size_t>(set.Vehicles);
    QVERIFY(set.Vehicles >= 1 && set.Vehicles <= vehicles);
    std::map<int32_t, size_t> sampleAt;
    for (size_t i = 0; i < set.Ticks.size(); ++i) sampleAt[set.Ticks[i]] = i;
    int32_t last = 0;
    size_t checked = 0;
    for (const TOnTrack& row : sink.Rows) {
      const auto at = sampleAt.find(row.Tick);
      if (at == sampleAt.end()) continue;
      QVERIFY2(row.Vehicle <= set.Vehicles, qPrintable(QString("vehicle %1 of lane %2 on the track at tick %3, %4 kept")
                                                           .arg(row.Vehicle).arg(row.Lane).arg(row.Tick).arg(set.Vehicles)));
      const float metres = set.Metres[row.Lane - 1][at->second * n + static_cast<size_t>(row.Vehicle - 1)];
      QCOMPARE(metres, static_cast<float>(row.Pos * MetresPerPixel));
      last = std::max(last, row.Vehicle);
      ++checked;
    }
    QVERIFY2(checked > 1000, qPrintable(QString::number(checked)));
    // Most of the fleet's late entries are there: 1 in `spacing` ticks, over the set's ticks.
    QVERIFY2(last >= std::min(vehicles - length, plan.ToTick / spacing - 2), qPrintable(QString::number(last)));

    QImage image(SpaceTimeSize(data), QImage::Format_RGB32);
    QPainter painter(&image);
    DrawSpaceTime(painter, data);
    painter.end();
    const QRect panel = SpaceTimePanel(data, 0, 0);
    const int x = panel.left() + panel.width() * 9 / 10;
    int accelerating = 0;
    // Vermillion, or a lighter shade of it where a lone line is smoothed.
    for (int y = panel.top() + 1; y < panel.bottom(); ++y) {
      const QRgb c = image.pixel(x, y);
      accelerating += qRed(c) > qGreen(c) + 50 && qGreen(c) > qBlue(c) + 30;
    }
    QVERIFY2(accelerating > 0, "no vehicle accelerating at 90% of the time range");
  }

  // compare's chart fills the markers of the rows whose lane had conflicts, in every panel where
  // the row has a value, by train length and against a swept parameter alike, and says so under
  // the legend; without conflicts the markers stay open and there is no such line.
  void comparePlotFillsTheMarkersOfConflicts_data() {
    QTest::addColumn<bool>("swept");
    QTest::newRow("by train length") << false;
    QTest::newRow("against spacing_px") << true;
  }
  void comparePlotFillsTheMarkersOfConflicts() {
    QFETCH(bool, swept);
    std::vector<TRunReport> reports;
    for (int i = 0; i < 3; ++i) {
      TRunOptions options;
      options.Length = swept ? 4 : 2 + i;
      options.Ticks = 1200;
      options.Seed = 1;
      options.Scenario.SpacingPx = swept ? 14 + 2 * i : 18;
      reports.push_back(ReportOf(options, RunOnce(options, nullptr)));
    }
    const auto draw = [&](const std::vector<TRunReport>& drawn) {
      QImage image(ComparePlotSize(), QImage::Format_RGB32);
      QPainter painter(&image);
      if (swept)
        DrawSweepPlot(painter, drawn, "spacing_px");
      else
        DrawComparePlot(painter, drawn);
      return image;
    };
    // The pixels of a lane's colour among the panels (above the legend), and whether the strip
    // under the legend has any ink.
    const auto count = [](const QImage& image, QRgb colour) {
      int n = 0;
      for (int y = 0; y < image.height() - 60; ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
      return n;
    };
    const auto noted = [](const QImage& image) {
      for (int y = image.height() - 28; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (image.pixel(x, y) != image.pixel(0, image.height() - 1)) return true;
      return false;
    };
    for (const TRunReport& r : reports) QCOMPARE(r.Lanes[0].Overlaps + r.Lanes[1].Overlaps, int64_t{0});
    const QImage open = draw(reports);
    std::vector<TRunReport> marked = reports;
    marked[1].Lanes[0].Overlaps = marked[1].Lanes[0].Conflicts = 3;
    const QImage filled = draw(marked);
    int panels = 0;  // where the marked row has a value
    for (const std::optional<double>& v :
         {marked[1].Lanes[0].MeanTimeToLineSpeed, marked[1].Lanes[0].TravelMean, marked[1].Lanes[0].Detectors[2].Flow,
          marked[1].Lanes[0].LineTimeGap.Value, marked[1].Lanes[0].Comfort[0].RmsAccel, marked[1].Lanes[0].Comfort[1].RmsAccel})
      panels += v.has_value();
    QVERIFY(panels >= 3);
    const QRgb blue = qRgb(0, 114, 178), vermillion = qRgb(213, 94, 0);
    // A filled circle's inside is about 40 pixels of the lane's own colour.
    QVERIFY2(count(filled, blue) >= count(open, blue) + 25 * panels,
             qPrintable(QString("%1 against %2 in %3 panels").arg(count(filled, blue)).arg(count(open, blue)).arg(panels)));
    QCOMPARE(count(filled, vermillion), count(open, vermillion));
    QVERIFY(!noted(open));
    QVERIFY(noted(filled));
  }

  // Held to a criterion, compare's chart fills the markers of the runs with conflicts and says
  // so; the same runs without it have no overlap and so no such line.
  void comparePlotNamesItsCriterion() {
    QTemporaryDir dir;
    const QStringList runs{"compare", "--lengths", "2,3", "--ticks", "1500", "--set", "spacing_px=14", "--plot"};
    const QString held = dir.filePath("held.svg"), plain = dir.filePath("plain.svg");
    QCOMPARE(Cli(runs + QStringList{held, "--min-gap-m", "2"}).Status, 0);
    QCOMPARE(Cli(runs + QStringList{plain}).Status, 0);
    QVERIFY(SvgTexts(Contents(held)).contains("Filled marker: a conflict in that run (a gap below 2.00 m, or an overlap); open: none."));
    const QStringList texts = SvgTexts(Contents(plain));
    QVERIFY(!texts.isEmpty() && !texts.join('|').contains("Filled marker"));
  }

  // capacity's chart: the lines' names at the right stay within the figure; a length whose every
  // spacing scanned overlapped has its marker below the range, labelled; the inflow of the
  // default spacing is drawn for reference. A sweep's chart draws up to four train lengths.
  void capacityChartReadsWell_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const QString reference = "inflow at the default spacing, 18 px: 3597.1 veh/h";
    const QString note = "Marker below the range, arrow down";
    QTest::newRow("four lengths against slow_mps, three with none free")
        << QStringList{"--lengths", "3:6", "--spacings", "11:14", "--sweep", "slow_mps=3,5"}
        << QStringList{reference, note, "3" + QString(QChar(0x2013)) + "6 vehicles", "3 vehicles",
                       "4" + QString(QChar(0x2013)) + "6 vehicles: below 4625"}
        << QStringList{};
    QTest::newRow("four lengths apart, one long name")
        << QStringList{"--lengths", "3,5,7,9", "--spacings", "11:14", "--sweep", "slow_mps=3,5"}
        << QStringList{"3, 5, 7, 9 vehicles", reference} << QStringList{};
    QTest::newRow("by train length, lane 2 none free from 6 on")
        << QStringList{"--spacings", "11:13"} << QStringList{"below 4981", reference, note} << QStringList{};
    QTest::newRow("every length free somewhere")
        << QStringList{"--lengths", "2:3", "--spacings", "12:14"} << QStringList{reference}
        << QStringList{"below", note};
    // Each filled marker names what limits it, from the first overlap at the next smaller
    // spacing: lane 1's followers closing up in the queue, lane 2's trains splitting.
    const QString beside = "Beside a bar, the first overlap at the next smaller spacing: \"forming\": ";
    QTest::newRow("what limits each point")
        << QStringList{"--lengths", "4:5", "--spacings", "11:14"}
        << QStringList{"|forming|", "|split|", beside, "without an overlap", "\"split\": a train's leader"}
        << QStringList{"conflict", "braking"};
    QTest::newRow("held to a criterion")
        << QStringList{"--lengths", "3", "--spacings", "16:19", "--min-gap-m", "2"}
        << QStringList{"without a conflict", "had a conflict (a gap below 2.00 m, or an overlap)", "|forming|",
                       "Beside a bar, the first conflict", "no conflict down to 16 px"}
        << QStringList{"overlap down to", "without an overlap", "|split|"};
  }
  void capacityChartReadsWell() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QTemporaryDir dir;
    const QString png = dir.filePath("c.png"), svg = dir.filePath("c.svg");
    for (const QString& path : {png, svg}) {
      const TCliResult r = Cli(QStringList{"capacity"} + arguments + QStringList{"--plot", path});
      QVERIFY2(r.Status == 0, r.Err.constData());
    }
    const QString texts = '|' + SvgTexts(Contents(svg)).join('|') + '|';
    for (const QString& text : present) QVERIFY2(texts.contains(text), qPrintable(text + " in " + texts));
    for (const QString& text : absent) QVERIFY2(!texts.contains(text), qPrintable(text + " in " + texts));
    // Nothing reaches the figure's right edge.
    const QImage image(png);
    QCOMPARE(image.size(), QSize(1200, 900));
    for (int y = 0; y < image.height(); ++y)
      for (int x = image.width() - 6; x < image.width(); ++x)
        QVERIFY2(image.pixel(x, y) == image.pixel(0, 0), qPrintable(QString("ink at %1, %2").arg(x).arg(y)));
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

  // A short run gives a file that FFmpeg's own probe reads as the codec of its extension,
  // 4:2:0 at twice the annotated picture's size (4:4:4 at its own with --yuv444), with one
  // frame per --frame-every ticks from --from to --to (by default as many as make about a
  // minute) at --fps; nothing on stderr when it is no terminal.
  void videoAsFfprobeSeesIt_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QSize>("size");
    const QSize doubled(1976, 1360), full(988, 680);
    QTest::newRow("mp4, every tick at 30 fps") << "v.mp4" << 60 << QStringList{} << "h264" << 60 << 60 / 30.0
                                               << "yuv420p" << doubled;
    QTest::newRow("webm, every tick at 30 fps") << "v.webm" << 60 << QStringList{} << "vp9" << 60 << 60 / 30.0
                                                << "yuv420p" << doubled;
    // (190 - 10) / 4 + 1 frames.
    QTest::newRow("mp4, window and rate") << "v.MP4" << 200
                                          << QStringList{"--from", "10", "--to", "190", "--frame-every", "4", "--fps", "25"}
                                          << "h264" << 46 << 46 / 25.0 << "yuv420p" << doubled;
    // Ticks 15, 35, ..., 195.
    QTest::newRow("webm, from a tick on") << "v.webm" << 200
                                          << QStringList{"--from", "15", "--frame-every", "20", "--fps", "10"} << "vp9"
                                          << 10 << 1.0 << "yuv420p" << doubled;
    // 200 ticks in about 60 s at 1 frame a second: a frame every 3 ticks, ticks 1 to 199.
    QTest::newRow("mp4, default frame period") << "v.mp4" << 200 << QStringList{"--fps", "1"} << "h264" << 67 << 67.0
                                               << "yuv420p" << doubled;
    QTest::newRow("mp4, 4:4:4") << "v.mp4" << 200 << QStringList{"--yuv444", "--frame-every", "20"} << "h264" << 10
                                << 10 / 30.0 << "yuv444p" << full;
    QTest::newRow("webm, 4:4:4") << "v.webm" << 200 << QStringList{"--yuv444", "--frame-every", "20"} << "vp9" << 10
                                 << 10 / 30.0 << "yuv444p" << full;
  }
  void videoAsFfprobeSeesIt() {
    QFETCH(QString, name);
    QFETCH(int, ticks);
    QFETCH(QStringList, options);
    QFETCH(QString, codec);
    QFETCH(int, frames);
    QFETCH(double, seconds);
    QFETCH(QString, colour);
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QString video = dir.filePath(name);
    const TCliResult r = Cli(QStringList{"run", "--length", "4", "--ticks", QString::number(ticks), "--seed", "1",
                                         "--video", video} + options);
    QCOMPARE(r.Status, 0);
    QVERIFY2(r.Err.isEmpty(), r.Err.constData());
    QVERIFY(r.Out.startsWith(QString("Train length 4, %1 ticks").arg(ticks).toUtf8()));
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
    QTest::newRow("mp4, a frame within the frames of every tick") << "v.mp4" << QStringList{"--to", "100"} << 49 << 50;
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
      TPictures* Pictures = nullptr;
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
      QCOMPARE(sink.Annotations[i].Lengths[0], 5);
      QCOMPARE(sink.Annotations[i].Lengths[1], tick < 100 ? 5 : 3);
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

  // A frame of a picture of odd size has the padding to even dimensions in the strip's
  // background, the annotated picture elsewhere.
  void videoFramePaddingIsTheStripsBackground() {
    QImage track(PictureWidth, PictureHeight - 1, QImage::Format_RGB32);
    track.fill(Qt::red);
    const QImage frame = VideoFrame(track, TAnnotation{1, 3, 3});
    const QSize annotated = AnnotatedSize(track.size());
    QCOMPARE(frame.size(), annotated + QSize(0, 1));
    for (int x = 0; x < frame.width(); ++x) QCOMPARE(frame.pixel(x, annotated.height()), AnnotationBackground);
    QCOMPARE(frame.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(frame.copy(QRect(QPoint(0, 0), annotated)), [&] {
      QImage alone(annotated, QImage::Format_RGB32);
      QPainter painter(&alone);
      DrawAnnotated(painter, track, TAnnotation{1, 3, 3});
      return alone;
    }());
  }

  // A frame drawn over the one before it (only the track and the strip's first line) is
  // the frame drawn afresh, whether the line grows or shrinks.
  void videoFrameDrawnOverTheLastIsTheFrameAfresh() {
    QImage before(PictureWidth, PictureHeight, QImage::Format_RGB32), after = before;
    before.fill(Qt::red);
    after.fill(Qt::blue);
    for (int x = 0; x < after.width(); x += 7) after.setPixel(x, x % after.height(), qRgb(255, 255, 0));
    const std::vector<std::pair<TAnnotation, TAnnotation>> cases = {
        {{1, 3, 3}, {4999, 10, 10}}, {{4999, 10, 10}, {7, 1, 2}}, {{120, 4, 4}, {121, 4, 5}}};
    for (const auto& [first, next] : cases) {
      QImage frame = VideoFrame(before, first);
      DrawVideoFrame(frame, after, next, false);
      QCOMPARE(frame, VideoFrame(after, next));
    }
  }

  // A frame's colours, each converted once and looked up after, are those of FFmpeg's
  // converter making the whole picture at once: a picture of 65,536 colours, each twice in
  // places far apart, so that a colour looked up must find its own conversion.
  void videoColoursAreFfmpegs() {
    QImage every(512, 256, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < every.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(every.scanLine(y));
      for (int x = 0; x < every.width(); x += 2) row[x] = 0xff000000u | static_cast<QRgb>(random() & 0xffffffu);
    }
    // The other half: the same colours in another order.
    for (int y = 0; y < every.height(); ++y)
      for (int x = 1; x < every.width(); x += 2) every.setPixel(x, y, every.pixel(every.width() - 1 - x, every.height() - 1 - y));
    const TPlanes ours = OurYuv(every, false), ffmpeg = FfmpegYuv444(every);
    for (int plane = 0; plane < 3; ++plane) {
      const auto differ = std::mismatch(ours[plane].begin(), ours[plane].end(), ffmpeg[plane].begin());
      QVERIFY2(differ.first == ours[plane].end(),
               qPrintable(QString("plane %1 differs at colour %2").arg(plane).arg(differ.first - ours[plane].begin(), 0, 16)));
    }
  }

  // Doubled, each brightness fills its square of 2 x 2 and each colour difference is the
  // pixel's own, in a picture of runs of one colour (which the conversion weighs once).
  void videoDoubledFramesKeepEachPixelsColour() {
    QImage runs(301, 40, QImage::Format_RGB32);
    std::mt19937 random(7);
    QRgb colour = 0;
    for (int y = 0; y < runs.height(); ++y)
      for (int x = 0; x < runs.width(); ++x) {
        if (random() % 4 == 0) colour = 0xff000000u | static_cast<QRgb>(random() & 0xffffffu);
        runs.setPixel(x, y, colour);
      }
    const TPlanes doubled = OurYuv(runs, true), ffmpeg = FfmpegYuv444(runs);
    const int w = runs.width();
    for (int y = 0; y < runs.height(); ++y)
      for (int x = 0; x < w; ++x) {
        const size_t at = static_cast<size_t>(y) * w + x;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            QCOMPARE(doubled[0][static_cast<size_t>(2 * y + dy) * 2 * w + 2 * x + dx], ffmpeg[0][at]);
        QCOMPARE(doubled[1][at], ffmpeg[1][at]);
        QCOMPARE(doubled[2][at], ffmpeg[2][at]);
      }
  }

  // Converting only the rows that differ from the last picture gives the planes of the
  // whole conversion, wherever the change is, and the last picture becomes the new one.
  void videoRowsOfTheLastFrameAreKept_data() {
    QTest::addColumn<QPoint>("changed");
    QTest::addColumn<bool>("doubled");
    QTest::newRow("none") << QPoint(-1, -1) << true;
    QTest::newRow("first pixel") << QPoint(0, 0) << true;
    QTest::newRow("last pixel") << QPoint(99, 49) << true;
    QTest::newRow("middle, 4:4:4") << QPoint(50, 20) << false;
  }
  void videoRowsOfTheLastFrameAreKept() {
    QFETCH(QPoint, changed);
    QFETCH(bool, doubled);
    QImage before(100, 50, QImage::Format_RGB32);
    before.fill(qRgb(200, 200, 200));
    for (int x = 0; x < before.width(); x += 3) before.setPixel(x, (x * 7) % before.height(), qRgb(x, 255 - x, 90));
    QImage after = before.copy();
    if (changed.x() >= 0) after.setPixel(changed, qRgb(255, 0, 0));
    QImage last;
    TPlanes planes;
    OurYuvInto(planes, before, doubled, &last);
    QCOMPARE(last, before);
    OurYuvInto(planes, after, doubled, &last);
    QVERIFY(planes == OurYuv(after, doubled));
    QCOMPARE(last, after);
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
      outputs[withVideo][0] = WithoutProvenance(r.Out);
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
  // the time left, ending with the whole count and a line break. The fault library's clock
  // steps a tenth of a second at each reading, as on a slow machine, so that the half second
  // after which the time left is estimated has passed after a few frames on any machine.
  void videoProgressOnATerminal() {
    if (QStandardPaths::findExecutable("script").isEmpty()) QSKIP("no script(1) to give the program a terminal");
    QTemporaryDir dir;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CLI", qEnvironmentVariable("TRAINCMP_CLI"));
    env.insert("VIDEO", dir.filePath("v.mp4"));
    const int frames = 300;
    env.insert("TICKS", QString::number(frames));
    env.insert("FAULTS", qEnvironmentVariable("TRAINCMP_FAULTS"));
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    // stdout to nothing: what the terminal shows is stderr. Only the command reads the
    // stepping clock, not the terminal around it.
    process.start("script", {"-q", "-e", "-c",
                             "LD_PRELOAD=\"$FAULTS\" TRAINCMP_FAULT_CLOCK_STEP=100 "
                             "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 "
                             "\"$CLI\" run --length 10 --seed 1 --ticks $TICKS --frame-every 1 --video \"$VIDEO\" >/dev/null",
                             "/dev/null"});
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray shown = process.readAllStandardOutput();
    QVERIFY2(shown.startsWith("\rvideo ") && shown.endsWith("\n") && shown.count('\n') == 1, shown.constData());
    QVERIFY2(shown.contains(", about ") && shown.contains(" left"), shown.constData());
    const QByteArray last = shown.mid(shown.lastIndexOf('\r', shown.size() - 3) + 1);
    QVERIFY2(last.contains(QString(": 100% (%1/%1 frames), done in ").arg(frames).toUtf8()), last.constData());
    int previous = -1;
    const QRegularExpression count(QString(": (\\d+)% \\((\\d+)/%1 frames\\)").arg(frames));
    for (auto match = count.globalMatch(QString::fromUtf8(shown)); match.hasNext();) {
      const QRegularExpressionMatch m = match.next();
      QVERIFY(m.captured(2).toInt() >= previous);
      QCOMPARE(m.captured(1).toInt(), m.captured(2).toInt() * 100 / frames);
      previous = m.captured(2).toInt();
    }
    QCOMPARE(previous, frames);
  }
};

QTEST_MAIN(TestCliDrawing)
#include "test_cli_drawing.moc"
