// The explorer: its picture against the companion's at any tick however it is reached, its
// command line, title and keys, its controls' ranges from the companion's tables, a change
// reaching the picture and the summary, the selected vehicle against the trace, and its files:
// a scenario file opened as the companion reads it, saves and exports written as it writes.
#include <QComboBox>
#include <QMenu>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <unistd.h>

#include "analysis/decimal.h"
#include "analysis/metrics.h"
#include "analysis/report.h"
#include "analysis/scenario.h"
#include "frontend/command_tables.h"
#include "cli_harness.h"
#include "display/picture.h"
#include "analysis/run.h"
#include "explorer/command.h"
#include "figures/diagram.h"
#include "explorer/controls.h"
#include "explorer/vehicle_plots.h"
#include "figures/pictures.h"
#include "explorer/window.h"
#include "sim/lanes.h"
#include "sim/state.h"

namespace {
// The companion's picture of a run at a tick, as RGB32.
QImage CompanionPicture(const QStringList& run, int tick, const QString& folder) {
  const QString path = folder + QString("/picture-%1.png").arg(tick);
  const TCliResult r = Cli(QStringList{"run"} + run + QStringList{"--picture", path, "--at", QString::number(tick)});
  if (r.Status != 0) qWarning("traincmp-cli: %s", r.Err.constData());
  return QImage(path).convertToFormat(QImage::Format_RGB32);
}

TTimelineRun RunOf(int length, int spacing) {
  TTimelineRun run;
  run.Length = length;
  run.Seed = 1;
  run.Scenario.SpacingPx = spacing;
  return run;
}

TExplorerRequest Parsed(const QStringList& arguments) {
  std::vector<std::string> a;
  for (const QString& s : arguments) a.push_back(s.toStdString());
  TExplorerRequest request;
  const TOutcome failure = ParseExplorer(a, request);
  if (failure) qWarning("%s", failure->Message.c_str());
  return request;
}

// Runs the explorer program with the environment changed: each bare NAME of `removed` is
// removed, each NAME=VALUE of `set` set.
TCliResult Explorer(const QStringList& arguments, const QStringList& removed, const QStringList& set = {}) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& name : removed) env.remove(name);
  for (const QString& pair : set) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
  process.setProcessEnvironment(env);
  process.start(qEnvironmentVariable("TRAINCMP_EXPLORER"), arguments);
  return Finished(process, -1);
}

// Saves or exports through the window's own code: the scenario (its message in `error`), the
// picture, the diagram or the summary.
bool SaveAs(TExplorerWindow& window, const QString& kind, const QString& path, QString& error) {
  if (kind == "scenario") {
    const bool saved = window.SaveScenario(path);
    error = window.findChild<QLabel*>("scenario_message")->text();
    return saved;
  }
  if (kind == "picture") return window.ExportPictureTo(path, error);
  if (kind == "diagram") return window.ExportDiagramTo(path, error);
  return window.ExportSummaryTo(path, error);
}

// Each kind of file the window writes, by a name of its format.
void EveryKindOfFile() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("name");
  QTest::newRow("scenario") << "scenario" << "s.toml";
  QTest::newRow("picture png") << "picture" << "view.png";
  QTest::newRow("picture svg") << "picture" << "view.svg";
  QTest::newRow("diagram pdf") << "diagram" << "diagram.pdf";
  QTest::newRow("summary csv") << "summary" << "summary.csv";
  QTest::newRow("summary json") << "summary" << "summary.json";
}

// Whether the panel shows `label` as the trace row's `value` to `places` decimals: within half a
// unit of the last place shown, and half of the row's, of the value.
bool ShownAs(const QString& panel, const QString& label, const QByteArray& value, int places) {
  const qsizetype at = panel.indexOf(label + ": ");
  if (at < 0) return false;
  const QString shown = panel.mid(at + label.size() + 2).section(' ', 0, 0).section('<', 0, 0);
  if (value.isEmpty()) return shown == "-";
  bool ok = false;
  const double number = shown.toDouble(&ok);
  return ok && shown.section('.', 1).size() == places &&
         std::abs(number - value.toDouble()) <= 0.5 * std::pow(10.0, -places) + 0.5e-4 + 1e-9;
}

// The files of a folder, hidden ones (a temporary left behind) included.
QStringList FilesOf(const QString& folder) {
  QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  files.sort();
  return files;
}

// The rows of dark pixels in the band under a diagram panel where its time axis's numbers are:
// the height of their text.
int TextRowsUnder(const QImage& image, const QRect& panel) {
  const QFontMetrics metrics(SpaceTimeFont());
  int rows = 0;
  for (int y = panel.bottom() + 7; y <= panel.bottom() + 10 + metrics.ascent(); ++y) {
    bool dark = false;
    for (int x = panel.left() - 10; x <= panel.right() + 10 && !dark; ++x) dark = qGray(image.pixel(x, y)) < 100;
    rows += dark;
  }
  return rows;
}

// The window shown with its diagram drawn; none if it is not shown.
TDiagramView* ShownDiagram(TExplorerWindow& window) {
  window.resize(1260, 980);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
  window.ShowDiagram();
  return window.findChild<TDiagramView*>("diagram");
}

// A turn of the mouse wheel over a widget, in eighths of a degree (120 a notch).
void TurnWheel(QWidget* widget, QPoint at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// The pointer moved over a widget with the buttons held.
void MovePointer(QWidget* widget, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
  QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// The columns of a row of an image in exactly one colour.
QList<int> ColumnsOf(const QImage& image, int y, QRgb color, int from, int to) {
  QList<int> columns;
  for (int x = from; x <= to; ++x)
    if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) columns << x;
  return columns;
}

// The jumps of a menu and its submenus, in their order.
QList<QAction*> JumpsOf(QMenu* menu) {
  QList<QAction*> jumps;
  for (QAction* action : menu->actions()) {
    if (action->menu()) jumps += JumpsOf(action->menu());
    else if (action->data().isValid()) jumps << action;
  }
  return jumps;
}

// A submenu of a menu by the start of its title.
QMenu* GroupOf(QMenu* menu, const QString& title) {
  for (QAction* action : menu->actions())
    if (action->menu() && action->text().startsWith(title)) return action->menu();
  return nullptr;
}

// The trace rows of one vehicle at every tick of the run, as the companion writes them.
QList<QList<QByteArray>> TraceOf(const QStringList& run, int lane, int vehicle, const QString& folder) {
  const QString file = folder + QString("/trace-%1-%2.csv").arg(lane).arg(vehicle);
  const TCliResult r = Cli(QStringList{"run"} + run + QStringList{"--trace", file, "--every", "1", "--lane",
                           QString::number(lane), "--vehicles", QString("%1:%1").arg(vehicle)});
  if (r.Status != 0) qWarning("traincmp-cli: %s", r.Err.constData());
  QList<QList<QByteArray>> rows;
  const QList<QByteArray> lines = Lines(file);
  for (qsizetype i = 1; i < lines.size(); ++i) rows << lines[i].split(',');
  return rows;
}

// A metric's value in a lane's object of `run --json`, as the summary shows it: to its places,
// "-" for none.
QString JsonMetricText(const QJsonObject& lane, const TMetric& m) {
  QJsonValue v;
  if (m.Group.empty())
    v = lane.value(QString::fromStdString(m.Key));
  else if (m.Group == "detectors")
    v = lane.value("detectors").toArray().at(m.Detector).toObject().value(QString::fromStdString(m.JsonKey));
  else
    v = lane.value(QString::fromStdString(m.Group)).toObject().value(QString::fromStdString(m.JsonKey));
  if (v.isUndefined()) return "absent";
  return v.isNull() ? QString("-") : QString::number(v.toDouble(), 'f', m.Decimals);
}

// A value with `places` places ("-1.250", "+2", a lane's mark after it) in units of 10^-places.
qint64 Units(QString text, int places) {
  text.remove(QString(" ") + QChar(0x2713));
  bool ok = false;
  const qint64 units = text.remove('.').toLongLong(&ok);
  if (!ok) qWarning("not a number of %d places: %s", places, qPrintable(text));
  return units;
}

// The lanes of the companion's `run --json` for `run` (words after "run").
QJsonObject CompanionJson(const QStringList& run) {
  const TCliResult r = Cli(QStringList{"run"} + run + QStringList{"--json"});
  if (r.Status != 0) qWarning("traincmp-cli: %s", r.Err.constData());
  return QJsonDocument::fromJson(r.Out).object();
}

// The rear vehicles of the conflicts at a tick (lane index, vehicle), for comparing.
QList<QPair<int, int>> ConflictList(const std::vector<TConflict>& conflicts) {
  QList<QPair<int, int>> list;
  for (const TConflict& c : conflicts) list.append({c.Lane, c.Vehicle});
  return list;
}
}  // namespace

class TestExplorer : public QObject {
  Q_OBJECT
  QTemporaryDir Folder_;

 private slots:
  // The layout kept between sessions goes to a folder of the tests', never the user's.
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("traincmp-tests");
    QSettings().clear();
  }

  // At 1280 x 720 with its frame the window fits, the picture scrolls 1:1 within it, and every
  // dock is reached by its key from View: shown, in front, holding the focus, even after it was
  // closed.
  void fitsASmallScreenWithEveryDockByKey() {
    TExplorerWindow window(RunOf(10, 14), 2600, "");
    QVERIFY(window.minimumSizeHint().width() <= 1280 - 16 && window.minimumSizeHint().height() <= 720 - 48);
    window.resize(1280 - 16, 720 - 48);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1280 - 16, 720 - 48));
    auto* picture = window.findChild<QWidget*>("picture");
    QCOMPARE(picture->size(), QSize(PictureWidth, PictureHeight));
    auto* scroll = window.findChild<QScrollArea*>("picture_scroll");
    QVERIFY(scroll->viewport()->height() < PictureHeight);  // it scrolls rather than squeezes
    const std::pair<int, const char*> docks[] = {{1, "scenario_dock"}, {2, "summary_dock"}, {3, "vehicle_dock"},
                                                 {4, "diagram_dock"}, {5, "legend_dock"}, {6, "plots_dock"}};
    for (const auto& [key, name] : docks) {
      auto* dock = window.findChild<QDockWidget*>(name);
      QVERIFY(dock != nullptr);
      dock->close();
      QTest::keyClick(&window, static_cast<Qt::Key>(Qt::Key_0 + key), Qt::AltModifier);
      QVERIFY2(dock->isVisible(), name);
      QVERIFY2(!dock->visibleRegion().isEmpty(), name);  // in front of the docks tabbed with it
      QVERIFY2(dock->isAncestorOf(QApplication::focusWidget()), name);
      QVERIFY2(window.rect().contains(dock->geometry()), name);
    }
  }

  // Zoomed, each picture pixel is a square of screen pixels, and a click selects by the
  // picture's pixel under it.
  void zoomScalesThePictureAndItsClicks() {
    TExplorerWindow window(RunOf(10, 14), 2600, "");
    // A vehicle on the track, read before the window's idle work moves the lanes elsewhere.
    int32_t x = 0, y = 0, vehicle = 0;
    for (int32_t k = 1; k <= FleetSize && vehicle == 0; ++k)
      if (Lane2[k].Pos > 100.0L && PositionToPoint(Lane2[k].Pos, Lane2Offset, x, y)) vehicle = k;
    QVERIFY(vehicle > 0);
    const QPoint dot(x, y);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* view = window.findChild<TPictureView*>("picture");
    view->SetZoom(3);
    QCOMPARE(view->size(), QSize(3 * PictureWidth, 3 * PictureHeight));
    const QImage shown = view->grab().toImage();
    for (const QPoint p : {dot, QPoint(0, 0), QPoint(PictureWidth - 1, PictureHeight - 1)})
      for (const QPoint d : {QPoint(0, 0), QPoint(2, 2)}) {
        QCOMPARE(shown.pixel(3 * p + d), window.Picture().pixel(p));
      }
    QTest::mouseClick(view, Qt::LeftButton, {}, 3 * dot + QPoint(2, 1));
    QVERIFY(window.Selection().has_value());
    QCOMPARE(window.Selection()->Vehicle, vehicle);
    view->SetZoom(1);
  }

  // The docks' layout and the window's size come back in the next session.
  void layoutIsKeptBetweenSessions() {
    {
      TExplorerWindow window(RunOf(10, 14), 0, "");
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      window.findChild<QDockWidget*>("summary_dock")->setFloating(true);
      window.findChild<QDockWidget*>("diagram_dock")->close();
      window.close();
    }
    {
      TExplorerWindow window(RunOf(10, 14), 0, "");
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QVERIFY(window.findChild<QDockWidget*>("summary_dock")->isFloating());
      QVERIFY(!window.findChild<QDockWidget*>("diagram_dock")->isVisible());
    }
    QSettings().clear();
  }

  // Every route to a tick gives the companion's picture of that tick: forwards from the start,
  // back over a checkpoint, a jump far back, steps across a checkpoint, the first and last tick.
  void pictureIsTheCompanionsWhateverTheRoute_data() {
    QTest::addColumn<QList<int>>("route");
    QTest::addColumn<bool>("filled");  // the checkpoints of the whole run kept first, in slices
    QTest::newRow("forward to 2600") << QList<int>{2600} << false;
    QTest::newRow("2600 then back to 2410") << QList<int>{2600, 2410} << false;
    QTest::newRow("steps across a checkpoint") << QList<int>{2398, 2399, 2400, 2401} << false;
    QTest::newRow("last tick then the first") << QList<int>{5000, 0} << false;
    QTest::newRow("last tick then 1") << QList<int>{5000, 1} << false;
    QTest::newRow("back to a checkpoint's own tick") << QList<int>{4321, 4300} << false;
    QTest::newRow("back one tick before a checkpoint") << QList<int>{3000, 2999} << false;
    QTest::newRow("filled, then a jump back") << QList<int>{4000, 1234} << true;
    QTest::newRow("filled between steps") << QList<int>{777, -1, 778} << true;
  }
  void pictureIsTheCompanionsWhateverTheRoute() {
    QFETCH(QList<int>, route);
    QFETCH(bool, filled);
    TExplorerWindow window(RunOf(6, 14), 0, "");
    for (int tick : route) {
      if (tick < 0) {  // the slices of the filler, as the idle window runs them
        while (window.Timeline().Extend(150)) {}
        continue;
      }
      if (filled) while (window.Timeline().Extend(150)) {}
      window.ShowTick(tick);
    }
    QCOMPARE(window.Shown(), route.back());
    if (filled) QCOMPARE(window.Timeline().Checkpoints(), 51);
    const QImage expected =
        CompanionPicture({"--length", "6", "--seed", "1", "--set", "spacing_px=14"}, route.back(), Folder_.path());
    QVERIFY(!expected.isNull());
    QCOMPARE(window.Picture().size(), QSize(PictureWidth, PictureHeight));
    QVERIFY(window.Picture() == expected);
  }

  // Random keys, control values (in range or not), clicks on the picture and the diagram, play
  // and pause: after each, the window shows the picture the companion's run draws of its
  // scenario at the tick shown, and its title says that tick.
  void randomInputKeepsThePictureTheScenarios() {
    TExplorerWindow window(RunOf(4, 18), 1200, "");
    window.resize(1260, 980);
    window.show();
    std::mt19937 random(33);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const Qt::Key keys[] = {Qt::Key_Space, Qt::Key_Right, Qt::Key_Left, Qt::Key_PageDown,
                            Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_A};
    auto* picture = window.findChild<QWidget*>("picture");
    auto* diagram = window.findChild<QWidget*>("diagram");
    for (int step = 0; step < 60; ++step) {
      switch (pick(0, 5)) {
        case 0: case 1: QTest::keyClick(&window, keys[pick(0, 8)]); break;
        case 2: {
          const char* names[] = {"length", "ticks", "spacing_px", "vehicles"};
          window.findChild<QSpinBox*>(names[pick(0, 3)])->setValue(pick(-5, 6000));
          break;
        }
        case 3: {
          const char* names[] = {"slow_mps", "close_m", "reopen_m"};
          window.findChild<QDoubleSpinBox*>(names[pick(0, 2)])->setValue(pick(-100, 2000) / 100.0);
          break;
        }
        case 4: QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(pick(0, 936), pick(0, 599))); break;
        case 5: QTest::mouseClick(diagram, Qt::LeftButton, {}, QPoint(pick(0, diagram->width() - 1), pick(0, diagram->height() - 1))); break;
      }
      QCoreApplication::processEvents();  // the play timer and the filler get their turns
      const bool playing = window.Playing();
      window.SetPlaying(false);
      const TTimelineRun run = window.Run();
      QVERIFY(window.Shown() >= 0 && window.Shown() <= run.Ticks);
      QVERIFY(window.windowTitle().startsWith(QString("traincmp-explorer: tick %1 of %2 ").arg(window.Shown()).arg(run.Ticks)));
      const QImage shown = window.Picture();
      // The companion's own run of that scenario, drawn by its own drawing.
      TPictures reference;
      Drawing = &reference;
      TRunOptions options;
      options.Scenario = run.Scenario;
      options.Length = run.Length;
      options.Ticks = run.Ticks;
      options.Seed = run.Seed;
      options.PictureAt = window.Shown();
      RunOnce(options, nullptr);
      Drawing = nullptr;
      window.Timeline().Invalidate();
      QVERIFY2(shown == reference.Kept(), qPrintable(QString("step %1, tick %2").arg(step).arg(window.Shown())));
      window.SetPlaying(playing);
    }
  }

  // Playing from the start is as exact as jumping: the same picture at the tick it stops at.
  void playingReachesTheSamePicture() {
    TExplorerWindow window(RunOf(3, 18), 380, "");
    window.SetPlaying(true);
    // However long playing takes on a busy machine: the test's own timeout ends one that stops.
    QTRY_VERIFY_WITH_TIMEOUT(window.Shown() >= 400, 900000);
    window.SetPlaying(false);
    const int at = window.Shown();
    const QImage played = window.Picture();
    window.ShowTick(0);
    window.ShowTick(at);
    QVERIFY(played == window.Picture());
    QVERIFY(played == CompanionPicture({"--length", "3", "--seed", "1"}, at, Folder_.path()));
  }

  void keysMoveTheTick_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("tick");
    QTest::newRow("Right x10, Page Up x2") << QList<int>(10, Qt::Key_Right) + QList<int>{Qt::Key_PageUp, Qt::Key_PageUp} << 2410;
    QTest::newRow("Left, Page Down") << QList<int>{Qt::Key_Left, Qt::Key_PageDown} << 2699;
    QTest::newRow("Home") << QList<int>{Qt::Key_Home} << 0;
    QTest::newRow("End") << QList<int>{Qt::Key_End} << 5000;
    QTest::newRow("End, Right stays") << QList<int>{Qt::Key_End, Qt::Key_Right} << 5000;
    QTest::newRow("Home, Left stays") << QList<int>{Qt::Key_Home, Qt::Key_Left} << 0;
  }
  void keysMoveTheTick() {
    QFETCH(QList<int>, keys);
    QFETCH(int, tick);
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    window.show();
    // The keys work wherever no text is edited: here on the picture.
    auto* picture = window.findChild<QWidget*>("picture");
    picture->setFocus();
    for (int key : keys) QTest::keyClick(picture, static_cast<Qt::Key>(key));
    QCOMPARE(window.Shown(), tick);
    QCOMPARE(window.windowTitle(), QString("traincmp-explorer: tick %1 of 5000 (%2 s) - --length 6 --set spacing_px=14")
                                       .arg(tick).arg(QString::number(tick * 0.0556, 'f', 1)));
  }

  void titleNamesTheTickAndTheScenario() {
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    QCOMPARE(window.windowTitle(), QString("traincmp-explorer: tick 2600 of 5000 (144.6 s) - --length 6 --set spacing_px=14"));
    const QString file = Folder_.path() + "/s.toml";
    WriteFile(file, "spacing_px = 20\n[run]\nticks = 3000\n");
    QVERIFY(window.OpenScenario(file));
    QCOMPARE(window.windowTitle(), QString("traincmp-explorer: tick 2600 of 3000 (144.6 s) - %1").arg(file));
  }

  // A bad file shows its one-line message and changes nothing.
  void badScenarioFileChangesNothing() {
    TExplorerWindow window(RunOf(6, 14), 1000, "");
    const QImage before = window.Picture();
    const QString file = Folder_.path() + "/bad.toml";
    WriteFile(file, "spacing_px = 2\n");
    QVERIFY(!window.OpenScenario(file));
    const QString message = window.findChild<QLabel*>("scenario_message")->text();
    QVERIFY2(message.contains("spacing_px") && !message.contains('\n'), qPrintable(message));
    QCOMPARE(window.Run().Scenario.SpacingPx, 14);
    QVERIFY(window.Picture() == before);
  }

  // Each control's arrows step within the companion's ranges: the options' for the run, the
  // parameter table's for the scenario, and the spacing's follows the length and the fleet as
  // they change.
  void controlsTakeTheCompanionsRanges() {
    TExplorerWindow window(RunOf(10, 18), 0, "");
    auto* length = window.findChild<TWholeBox*>("length");
    auto* ticks = window.findChild<TWholeBox*>("ticks");
    auto* spacing = window.findChild<TWholeBox*>("spacing_px");
    auto* vehicles = window.findChild<TWholeBox*>("vehicles");
    QCOMPARE(length->Lo(), 1);
    QCOMPARE(length->Hi(), 10);
    QCOMPARE(ticks->Lo(), 1);
    QCOMPARE(ticks->Hi(), 5000);
    QCOMPARE(vehicles->Lo(), 1);
    QCOMPARE(vehicles->Hi(), 1000);
    for (auto [name, lo, hi, step] : {std::tuple("slow_mps", 0.02, 6.0, 0.02), {"close_m", 0.0, 16.5, 0.5}, {"reopen_m", 0.0, 16.5, 0.5}}) {
      auto* box = window.findChild<TDecimalBox*>(name);
      QCOMPARE(box->Lo(), lo);
      QCOMPARE(box->Hi(), hi);
      QCOMPARE(box->singleStep(), step);
    }
    TSpacingRange r = SpacingRangeFor(TScenario{}, 5000, 10);
    QCOMPARE(spacing->Lo(), r.Least);
    QCOMPARE(spacing->Hi(), r.Most);
    length->setValue(2);
    r = SpacingRangeFor(TScenario{}, 5000, 2);
    QCOMPARE(spacing->Lo(), r.Least);
    QCOMPARE(spacing->Hi(), r.Most);
    QVERIFY(window.SpacingNote().startsWith(QString("%1 to %2").arg(r.Least).arg(r.Most)));
    QCOMPARE(window.findChild<QLabel*>("spacing_note")->text(), window.SpacingNote());
    // A value the run cannot have is refused with the range, and the field keeps it.
    spacing->setValue(r.Least - 1);
    QCOMPARE(window.Run().Scenario.SpacingPx, 18);
    QCOMPARE(spacing->text(), QString::number(r.Least - 1));
    QVERIFY(window.findChild<QLabel*>("spacing_px_error")->text().contains(QString("is outside %1 to %2").arg(r.Least).arg(r.Most)));
    // Its arrows step into the range.
    spacing->stepBy(1);
    QCOMPARE(window.Run().Scenario.SpacingPx, r.Least);
  }

  // A change runs the new scenario and shows it at the same tick: the companion's picture and
  // the companion's summary of it.
  void aChangeReachesThePictureAndTheSummary() {
    TExplorerWindow window(RunOf(6, 18), 2600, "");
    window.findChild<QSpinBox*>("spacing_px")->setValue(14);
    window.findChild<QDoubleSpinBox*>("slow_mps")->setValue(3.0);
    QCOMPARE(window.Shown(), 2600);
    const QStringList run{"--length", "6", "--seed", "1", "--set", "spacing_px=14", "--set", "slow_mps=3"};
    QVERIFY(window.Picture() == CompanionPicture(run, 2600, Folder_.path()));
    const TCliResult json = Cli(QStringList{"run"} + run + QStringList{"--json"});
    QCOMPARE(json.Status, 0);
    QCOMPARE(QByteArray::fromStdString(RunJson(window.Report())), WithoutProvenance(json.Out));
    // The table shows the same numbers, and marks one lane on a row where they differ: the one
    // with more of a metric of which more is better, less of one of which less is, none on a
    // row of neither.
    QTableWidget* table = window.SummaryTable();
    const std::vector<TMetric> metrics = MetricsFor(window.Report().Detectors);
    QCOMPARE(table->rowCount(), static_cast<int>(metrics.size()));
    int marked = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
      const TMetric& m = metrics[static_cast<size_t>(row)];
      const bool marks[] = {table->item(row, 1)->text().endsWith(QChar(0x2713)),
                            table->item(row, 2)->text().endsWith(QChar(0x2713))};
      if (!marks[0] && !marks[1]) continue;
      ++marked;
      QVERIFY2(marks[0] != marks[1] && m.Better != TBetter::Neither, m.Key.c_str());
      const double mine = *m.Of(window.Report().Lanes[marks[0] ? 0 : 1], m.Detector);
      const double other = *m.Of(window.Report().Lanes[marks[0] ? 1 : 0], m.Detector);
      QVERIFY2(m.Better == TBetter::More ? mine > other : mine < other, m.Key.c_str());
    }
    QVERIFY(marked >= 3);
  }

  // Pinned, the scenario shown stays beside the next one: the summary shows both lanes of each as
  // the companion's JSON of each gives them, and each difference is the next one's shown value
  // less the baseline's, in the metric's places. A metric only one of them has (the conflicts of
  // a criterion) shows "-" where the other has none. Swap shows the baseline's run and keeps the
  // other; Clear leaves the summary of the run shown.
  void baselineShowsBothAndTheirDifferences() {
    TExplorerWindow window(RunOf(6, 14), 1200, "");
    window.PinBaseline();
    window.findChild<QSpinBox*>("spacing_px")->setValue(16);
    window.findChild<QDoubleSpinBox*>("slow_mps")->setValue(3.0);
    window.findChild<QDoubleSpinBox*>("min_gap_m")->setValue(1.5);
    const QStringList a{"--length", "6", "--seed", "1", "--set", "spacing_px=14"};
    const QStringList b{"--length", "6", "--seed", "1", "--set", "spacing_px=16", "--set", "slow_mps=3", "--min-gap-m", "1.5"};
    const QJsonObject jsons[] = {CompanionJson(a), CompanionJson(b)};
    QVERIFY(window.Baseline().has_value());
    QTableWidget* table = window.SummaryTable();
    QCOMPARE(table->columnCount(), 7);
    // The rows: every metric of either run, each once.
    auto check = [&](const QJsonObject& shown, const QJsonObject& baseline, const TRunReport& shownReport,
                     const TRunReport& baseReport) {
      const std::vector<TMetric> mine = MetricsFor(shownReport.Detectors, shownReport.Criterion.Active());
      const std::vector<TMetric> theirs = MetricsFor(baseReport.Detectors, baseReport.Criterion.Active());
      QCOMPARE(table->rowCount(), static_cast<int>(std::max(mine.size(), theirs.size())));
      int differing = 0, oneSided = 0;
      for (int row = 0; row < table->rowCount(); ++row) {
        const QString label = table->item(row, 0)->text();
        const std::string key = table->item(row, 0)->data(Qt::UserRole).toString().toStdString();
        const TMetric* m = nullptr;
        for (const std::vector<TMetric>* list : {&mine, &theirs})
          for (const TMetric& x : *list)
            if (!m && x.Key == key) m = &x;
        QVERIFY2(m != nullptr && QString::fromStdString(m->Label) == label, qPrintable(label));
        for (int lane = 0; lane < 2; ++lane) {
          const QString key = QString("lane%1").arg(lane + 1);
          QString now = table->item(row, 1 + lane)->text(), then = table->item(row, 3 + lane)->text();
          now.remove(QString(" ") + QChar(0x2713));
          QString expectNow = JsonMetricText(shown.value(key).toObject(), *m);
          QString expectThen = JsonMetricText(baseline.value(key).toObject(), *m);
          if (expectNow == "absent") expectNow = "-";
          if (expectThen == "absent") expectThen = "-";
          QCOMPARE(now, expectNow);
          QCOMPARE(then, expectThen);
          const QString delta = table->item(row, 5 + lane)->text();
          if (now == "-" || then == "-") {
            QCOMPARE(delta, QString("-"));
            oneSided += now != then;
            continue;
          }
          const qint64 d = Units(now, m->Decimals) - Units(then, m->Decimals);
          QCOMPARE(Units(delta, m->Decimals), d);
          QVERIFY2(delta.section('.', 1).size() == m->Decimals && (d > 0) == delta.startsWith('+') &&
                       (d < 0) == delta.startsWith('-'),
                   qPrintable(label + ": " + delta));
          differing += d != 0;
        }
      }
      QVERIFY(differing >= 20);
      QVERIFY(oneSided >= 3);  // the conflicts of both lanes, and lane 1's first
    };
    check(jsons[1], jsons[0], window.Report(), window.Baseline()->Report);
    // A tick of the run shown still goes there when clicked; the baseline's, of another run, not.
    for (int row = 0; row < table->rowCount(); ++row)
      if (table->item(row, 0)->data(Qt::UserRole).toString() == "first_conflict_tick") {
        QVERIFY(!window.JumpFromSummary(row, 3));
        QVERIFY(window.JumpFromSummary(row, 1));
        QCOMPARE(window.Shown(), window.Report().Lanes[0].FirstConflictTick);
      }
    window.ShowTick(1200);
    // Swapped: the baseline's run, picture and all, against the one pinned in its place.
    window.SwapBaseline();
    QCOMPARE(window.Run().Scenario.SpacingPx, 14);
    QCOMPARE(window.Baseline()->Run.Scenario.SpacingPx, 16);
    QCOMPARE(window.Shown(), 1200);
    QVERIFY(window.Picture() == CompanionPicture(a, 1200, Folder_.path()));
    QVERIFY(window.CommandLine().startsWith("traincmp-cli run --length 6 --seed 1 --set spacing_px=14 --picture"));
    check(jsons[0], jsons[1], window.Report(), window.Baseline()->Report);
    window.ClearBaseline();
    QVERIFY(!window.Baseline().has_value());
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->rowCount(), static_cast<int>(MetricsFor(window.Report().Detectors).size()));
    QVERIFY(!window.findChild<QPushButton*>("swap_baseline")->isEnabled());
  }

  // The baseline's run is drawn faded under the diagram of the run shown, until it is cleared.
  void baselineIsFadedUnderTheDiagram() {
    TExplorerWindow window(RunOf(6, 14), 1200, "");
    TDiagramView* view = ShownDiagram(window);
    QVERIFY(view != nullptr);
    window.PinBaseline();
    window.findChild<QSpinBox*>("spacing_px")->setValue(30);
    window.ShowDiagram();
    const QImage both = view->grab().toImage();
    window.ClearBaseline();
    const QImage alone = view->grab().toImage();
    QVERIFY(both != alone);
    window.PinBaseline();  // the run shown under itself
    window.findChild<QSpinBox*>("spacing_px")->setValue(14);
    window.ShowDiagram();
    window.SwapBaseline();  // spacing 30 shown, over 14
    window.ShowDiagram();
    QVERIFY(view->grab().toImage() == both);
  }

  // The criterion is the command line's: read from it and from a scenario file, written into
  // "copy as command" and a saved scenario.
  void criterionIsTheCommandLines() {
    const TExplorerRequest r = Parsed({"--min-gap-m", "2", "--min-time-gap-s", "0.35"});
    QCOMPARE(r.Run.Criterion.MinGapM, 2.0L);
    QCOMPARE(r.Run.Criterion.MinTimeGapS, 0.35L);
    TExplorerWindow window(r.Run, 100, "");
    QCOMPARE(window.findChild<QDoubleSpinBox*>("min_time_gap_s")->value(), 0.35);
    QVERIFY2(window.CommandLine().contains(" --min-gap-m 2 --min-time-gap-s 0.35 --picture"), qPrintable(window.CommandLine()));
    const QString file = Folder_.path() + "/criterion.toml";
    QVERIFY(window.SaveScenario(file));
    TTimelineRun plain = RunOf(6, 14);
    TExplorerWindow other(plain, 0, "");
    QVERIFY(other.OpenScenario(file));
    QCOMPARE(other.Run().Criterion.MinGapM, 2.0L);
    QCOMPARE(other.Run().Criterion.MinTimeGapS, 0.35L);
    QCOMPARE(Cli({"run", "--scenario", file, "--ticks", "100"}).Status, 0);
  }

  // The conflicts of each tick are the companion's: over the whole run they add up to the
  // summary's vehicle-ticks of each lane, the first of them is its first conflict, and a tick
  // reached by a jump back has those it had when stepped to. Ringed over the picture, they leave
  // the picture the companion's; switched off, the view shows exactly its pixels.
  void conflictsAreTheSummarysVehicleTicks() {
    TTimelineRun run = RunOf(6, 14);
    run.Ticks = 1500;
    run.LengthChanges = {{700, 3}};  // lane 2 overlaps from tick 811 on
    TExplorerWindow window(run, 0, "");
    window.findChild<QDoubleSpinBox*>("min_gap_m")->setValue(1.5);
    window.findChild<QDoubleSpinBox*>("min_time_gap_s")->setValue(0.04);
    QCOMPARE(window.Run().Criterion.MinTimeGapS, 0.04L);
    // The summary is the companion's, conflicts and all.
    QStringList line = window.CommandLine().split(' ').mid(1);
    line = line.mid(0, line.indexOf("--picture"));
    QVERIFY(line.contains("--min-time-gap-s"));
    const TCliResult json = Cli(line + QStringList{"--json"});
    QCOMPARE(json.Status, 0);
    QCOMPARE(QByteArray::fromStdString(RunJson(window.Report())), WithoutProvenance(json.Out));
    int64_t counted[2] = {0, 0};
    int32_t firstTick[2] = {0, 0}, firstVehicle[2] = {0, 0};
    QMap<int, QList<QPair<int, int>>> kept;
    for (int32_t tick = 1; tick <= run.Ticks; ++tick) {
      window.ShowTick(tick);
      for (const TConflict& c : window.ShownConflicts()) {
        if (counted[c.Lane]++ == 0) firstTick[c.Lane] = tick, firstVehicle[c.Lane] = c.Vehicle;
      }
      if (tick % 97 == 0 || tick == 811 || tick == 729) kept[tick] = ConflictList(window.ShownConflicts());
    }
    for (int lane = 0; lane < 2; ++lane) {
      const TLaneSummary& s = window.Report().Lanes[lane];
      QVERIFY(s.Conflicts > 1000);
      QCOMPARE(counted[lane], s.Conflicts);
      QCOMPARE(firstTick[lane], s.FirstConflictTick);
      QCOMPARE(firstVehicle[lane], s.FirstConflictVehicle);
    }
    QList<int> ticks = kept.keys();
    std::reverse(ticks.begin(), ticks.end());
    for (int tick : ticks) {
      window.ShowTick(tick);
      QCOMPARE(ConflictList(window.ShownConflicts()), kept[tick]);
    }
    // A change of the scenario at the tick shown: the new run's conflicts there.
    window.ShowTick(900);
    window.findChild<QSpinBox*>("spacing_px")->setValue(15);
    const TExplorerWindow fresh(window.Run(), 900, "");
    QVERIFY(!fresh.ShownConflicts().empty());
    QCOMPARE(ConflictList(window.ShownConflicts()), ConflictList(fresh.ShownConflicts()));
    window.findChild<QSpinBox*>("spacing_px")->setValue(14);
    // At a tick with conflicts: the rings only over the view, none with them off.
    window.ShowTick(811);
    QVERIFY(!window.ShownConflicts().empty());
    const QImage expected = CompanionPicture(line.mid(1), 811, Folder_.path());
    QVERIFY(window.Picture() == expected);
    auto shown = [&] { return window.PictureView()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    QVERIFY(shown() != expected);
    window.ShowConflictMarks(false);
    QVERIFY(window.ShownConflicts().empty());
    QVERIFY(shown() == expected);
  }

  // "Jump to the first" shows the run's first conflict: its tick, its rear vehicle selected.
  void jumpToFirstConflictSelectsItsRearVehicle() {
    TTimelineRun run = RunOf(6, 14);
    run.Criterion.MinTimeGapS = 0.5L;
    TExplorerWindow window(run, 3000, "");
    const TLaneSummary* s = window.Report().Lanes;
    QVERIFY(s[0].Conflicts > 0 && s[1].Conflicts > 0 && s[0].FirstConflictTick < s[1].FirstConflictTick);
    window.findChild<QPushButton*>("first_conflict")->click();
    QCOMPARE(window.Shown(), s[0].FirstConflictTick);
    QCOMPARE(window.Selection()->Lane, 1);
    QCOMPARE(window.Selection()->Vehicle, s[0].FirstConflictVehicle);
    QVERIFY(window.ConflictMarksShown());
    QCOMPARE(ConflictList(window.ShownConflicts()).first(), qMakePair(0, s[0].FirstConflictVehicle));
  }

  // Play until stops at exactly the tick of what it waits for, each as the companion's files
  // give it: a conflict that begins (from the start: the summary's first), a gap that falls
  // below one given (of any vehicle or of the one selected, from the trace's gaps), the selected
  // vehicle's next change of state (from its events).
  void playUntilStopsAtTheExactTick_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("gap");
    QTest::addColumn<int>("vehicle");  // of lane 1, selected; 0 for none
    QTest::newRow("first conflict") << int(TPlayUntil::Conflict) << 0 << "2" << 0;
    QTest::newRow("next conflict") << int(TPlayUntil::Conflict) << 1000 << "1.5" << 0;
    QTest::newRow("next conflict, one going on") << int(TPlayUntil::Conflict) << 1025 << "1.5" << 0;
    QTest::newRow("gap below, any") << int(TPlayUntil::GapBelow) << 1000 << "1.5" << 0;
    QTest::newRow("gap below, one below already") << int(TPlayUntil::GapBelow) << 1025 << "1.5" << 0;
    QTest::newRow("gap below, selected") << int(TPlayUntil::GapBelow) << 1030 << "1.5" << 74;
    QTest::newRow("gap below, none after") << int(TPlayUntil::GapBelow) << 1800 << "0.5" << 0;
    QTest::newRow("state change") << int(TPlayUntil::StateChange) << 1000 << "0" << 74;
  }
  void playUntilStopsAtTheExactTick() {
    QFETCH(int, kind);
    QFETCH(int, from);
    QFETCH(QString, gap);
    QFETCH(int, vehicle);
    TTimelineRun run = RunOf(6, 14);
    run.Ticks = 2000;
    if (kind == TPlayUntil::Conflict) DecimalInSteps(gap.toStdString(), 0, 10000, 1, run.Criterion.MinGapM);
    TExplorerWindow window(run, from, "");
    if (vehicle > 0) window.Select({1, vehicle});
    // The tick expected, from the companion's trace of the ticks that follow: the first at which a
    // vehicle's gap is below the one given and was not in the tick before.
    int32_t expected = run.Ticks;
    if (kind == TPlayUntil::StateChange) {
      for (const TExplorerEvent& e : window.Events())
        if (e.Lane == 1 && e.Vehicle == vehicle && e.Tick > from) {
          expected = e.Tick;
          break;
        }
    } else if (from == 0) {
      for (const TLaneSummary& s : window.Report().Lanes)
        if (s.Conflicts > 0) expected = std::min(expected, s.FirstConflictTick);
    } else {
      const QString trace = Folder_.path() + "/until.csv";
      QStringList options{"run", "--length", "6", "--seed", "1", "--set", "spacing_px=14", "--ticks", "2000", "--trace", trace,
                          "--every", "1", "--from", QString::number(from), "--on-track"};
      if (vehicle > 0) options << "--lane" << "1" << "--vehicles" << QString("%1:%1").arg(vehicle);
      QCOMPARE(Cli(options).Status, 0);
      QSet<QByteArray> below[2];  // "lane,vehicle" of the ticks before and now
      int32_t tick = from;
      for (const QByteArray& row : Lines(trace).mid(1)) {
        const QList<QByteArray> f = row.split(',');
        const int32_t t = f[0].toInt();
        if (t != tick) {
          below[0] = below[1];
          below[1].clear();
          tick = t;
        }
        if (!f[10].isEmpty() && f[10].toDouble() < gap.toDouble()) {
          below[1].insert(f[1] + "," + f[2]);
          if (t > from && !below[0].contains(f[1] + "," + f[2])) {
            expected = t;
            break;
          }
        }
      }
    }
    TPlayUntil until;
    until.Kind = static_cast<TPlayUntil::TKind>(kind);
    DecimalInSteps(gap.toStdString(), 0, 1000000, 1, until.GapMetres);
    if (vehicle > 0 && kind == TPlayUntil::GapBelow) until.Vehicle = std::pair(1, vehicle);
    window.PlayUntil(until);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Searching(), 600000);
    QCOMPARE(window.Shown(), expected);
    QVERIFY(expected > from);
  }

  // Space stops a search where it has got to, and the window shows that tick.
  void playUntilStopsOnSpace() {
    TExplorerWindow window(RunOf(6, 14), 10, "");
    TPlayUntil until;
    until.Kind = TPlayUntil::GapBelow;
    until.GapMetres = 0.01L;  // none so small in this run
    window.PlayUntil(until);
    QVERIFY(window.Searching());
    QTest::keyClick(&window, Qt::Key_Space);
    QVERIFY(!window.Searching());
    QVERIFY(!window.Playing());
    QVERIFY(window.Shown() >= 10 && window.Shown() < 5000);
    QVERIFY(window.Picture() == CompanionPicture({"--length", "6", "--seed", "1", "--set", "spacing_px=14"}, window.Shown(), Folder_.path()));
  }

  // A range recorded is the companion's video of the same ticks, byte for byte; cancelled, or
  // refused, it leaves no file.
  void recordedRangeIsTheCompanionsVideo() {
    TExplorerWindow window(RunOf(6, 14), 2000, "");
    QTemporaryDir dir;
    TRecordRange range;
    range.From = 1790;
    range.To = 1800;
    range.Every = 5;
    range.Path = dir.filePath("range.mp4").toStdString();
    QString error;
    QVERIFY2(window.StartRecording(range, error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(!window.Recording(), 600000);
    QVERIFY2(window.RecordingError().isEmpty(), qPrintable(window.RecordingError()));
    QCOMPARE(window.Shown(), 2000);
    QCOMPARE(Cli({"run", "--length", "6", "--seed", "1", "--set", "spacing_px=14", "--video", dir.filePath("cli.mp4"),
                  "--from", "1790", "--to", "1800", "--frame-every", "5"}).Status, 0);
    const QByteArray video = Contents(dir.filePath("cli.mp4"));
    QVERIFY(video.size() > 1000);
    QCOMPARE(Contents(dir.filePath("range.mp4")), video);
    // Cancelled after its first frames: nothing, not even a temporary.
    QVERIFY(QFile::remove(dir.filePath("range.mp4")) && QFile::remove(dir.filePath("cli.mp4")));
    range.From = 1;
    range.To = 400;
    range.Every = 1;
    QVERIFY(window.StartRecording(range, error));
    auto* progress = window.findChild<QProgressDialog*>("record_progress");
    QVERIFY(progress != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() > 0, 600000);
    QVERIFY(window.Recording());
    progress->findChild<QPushButton*>()->click();  // its Cancel
    QVERIFY(!window.Recording());
    QCOMPARE(FilesOf(dir.path()), QStringList());
    QCOMPARE(window.Shown(), 2000);
    // Refused: a name of no video format, a range past the run.
    range.Path = dir.filePath("range.avi").toStdString();
    QVERIFY(!window.StartRecording(range, error) && error.contains(".mp4 or .webm"));
    range.Path = dir.filePath("range.webm").toStdString();
    range.To = 5001;
    QVERIFY(!window.StartRecording(range, error) && error.startsWith("to:"));
    QCOMPARE(FilesOf(dir.path()), QStringList());
  }

  // A click on a dot selects that vehicle; its panel shows the trace row of the tick shown.
  void selectedVehicleIsTheTracesRow() {
    TExplorerWindow window(RunOf(6, 14), 1500, "");
    // A vehicle on the track in lane 2, clicked one pixel off its dot's centre.
    int32_t x = 0, y = 0, vehicle = 0;
    for (int32_t k = 1; k <= FleetSize && vehicle == 0; ++k)
      if (Lane2[k].Pos > 100.0L && PositionToPoint(Lane2[k].Pos, Lane2Offset, x, y)) vehicle = k;
    QVERIFY(vehicle > 0);
    QVERIFY(window.SelectAt(QPoint(x + 1, y)));
    QCOMPARE(window.Selection()->Lane, 2);
    QCOMPARE(window.Selection()->Vehicle, vehicle);
    const QString trace = Folder_.path() + "/trace.csv";
    const TCliResult r = Cli({"run", "--length", "6", "--seed", "1", "--set", "spacing_px=14", "--trace", trace,
                              "--every", "1500", "--from", "1500", "--to", "1500", "--lane", "2", "--vehicles", QString("%1:%1").arg(vehicle)});
    QCOMPARE(r.Status, 0);
    const QList<QByteArray> lines = Lines(trace);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(QByteArray::fromStdString(window.SelectedTraceRow()), lines[1]);
    const QList<QByteArray> f = lines[1].split(',');
    const QString panel = window.VehicleText();
    QVERIFY2(panel.contains("state: " + f[3]) && panel.contains("position: " + f[6] + " m<br>") &&
                 ShownAs(panel, "speed", f[7], 2),
             qPrintable(panel));
    // Its moments: the first change to each state from the events file, the end of the track
    // from the crossings file.
    const QString events = Folder_.path() + "/events.csv", crossings = Folder_.path() + "/crossings.csv";
    QCOMPARE(Cli({"run", "--length", "6", "--seed", "1", "--set", "spacing_px=14", "--events", events, "--crossings",
                  crossings}).Status, 0);
    const QByteArray id = "2," + QByteArray::number(vehicle) + ",";
    for (auto [label, state] : {std::pair("started", "accelerating"), {"line speed", "cruising"}, {"braked", "braking"}, {"split", "splitting"}}) {
      QString expected = QString(label) + ": -";
      for (const QByteArray& line : Lines(events)) {
        const QList<QByteArray> e = line.split(',');
        if (e.size() >= 5 && e[1] == "2" && e[2] == QByteArray::number(vehicle) && e[4] == state) {
          expected = QString("%1: tick %2 ").arg(label, QString(e[0]));
          break;
        }
      }
      QVERIFY2(panel.contains(expected), qPrintable(expected + " in " + panel));
    }
    QString past = "passed 5 km: -";
    for (const QByteArray& line : Lines(crossings))
      if (line.startsWith(id + "5000,")) past = "passed 5 km: tick " + line.split(',')[3] + " ";
    QVERIFY2(panel.contains(past), qPrintable(past + " in " + panel));
    // The selection follows the vehicle as time moves: its row at another tick.
    window.ShowTick(1510);
    QVERIFY(QByteArray::fromStdString(window.SelectedTraceRow()).startsWith("1510,2," + QByteArray::number(vehicle) + ","));
    // A click where no dot is selects nothing new.
    QVERIFY(!window.SelectAt(QPoint(5, 5)));
  }

  // The selected vehicle's rows are the trace's of that vehicle, every field of every tick, and
  // so are its row and every figure of its panel at the ticks shown, however reached; after a
  // change, the rows and the summary are those of the new scenario, as `run` gives them.
  void selectedRowsAndPanelAreTheTraces() {
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    window.show();
    int32_t vehicle = 0;
    for (int32_t k = FleetSize; k >= 2 && vehicle == 0; --k)
      if (Lane1[k].Pos > 1000.0L) vehicle = k;
    QVERIFY(vehicle > 0);
    window.Select({1, vehicle});
    for (const QString spacing : {"14", "15"}) {
      const QStringList run{"--length", "6", "--seed", "1", "--set", "spacing_px=" + spacing};
      const QString trace = Folder_.path() + "/rows-" + spacing + ".csv";
      QCOMPARE(Cli(QStringList{"run"} + run + QStringList{"--trace", trace, "--every", "1", "--lane", "1", "--vehicles",
                                                           QString("%1:%1").arg(vehicle)}).Status, 0);
      const QList<QByteArray> lines = Lines(trace);
      QCOMPARE(lines.size(), 5001);
      const std::vector<TTraceRecord>& rows = window.SelectedRows();
      QCOMPARE(rows.size(), size_t{5000});
      for (size_t i = 0; i < rows.size(); ++i) {
        char row[CsvRowSize];
        const QByteArray ours(row, static_cast<int>(TraceCsv(rows[i], row) - 1));
        QVERIFY2(ours == lines[static_cast<int>(i) + 1], qPrintable(QString("tick %1: %2").arg(i + 1).arg(QString(ours))));
      }
      // The panel at ticks reached by a jump, a step on and a step back.
      const QList<QByteArray> names = lines[0].split(',');
      for (const int tick : {1, 2, 3, 777, 2599, 2600, 4999, 5000}) {
        if (tick == 2600) QTest::keyClick(&window, Qt::Key_Right);  // from 2599
        else if (tick == 4999) { window.ShowTick(5000); QTest::keyClick(&window, Qt::Key_Left); }
        else window.ShowTick(tick);
        QCOMPARE(window.Shown(), tick);
        QCOMPARE(QByteArray::fromStdString(window.SelectedTraceRow()), lines[tick]);
        const QList<QByteArray> f = lines[tick].split(',');
        auto field = [&](const char* name) {
          const QByteArray value = f[static_cast<int>(names.indexOf(name))];
          return value.isEmpty() ? QString("-") : QString(value);
        };
        const QString panel = window.VehicleText();
        const QString expected[] = {"state: " + field("state") + "<br>", "train: " + field("train") + ", seat "};
        for (const QString& figure : expected)
          QVERIFY2(panel.contains(figure), qPrintable(QString("tick %1: %2 in %3").arg(tick).arg(figure, panel)));
        // Each number to the digits the panel shows of it.
        for (const TVehicleFigure& figure : VehicleFigures)
          QVERIFY2(ShownAs(panel, figure.Label, f[static_cast<int>(names.indexOf(figure.Column))], figure.Places),
                   qPrintable(QString("tick %1: %2 in %3").arg(tick).arg(figure.Label, panel)));
      }
      const TCliResult json = Cli(QStringList{"run"} + run + QStringList{"--json"});
      QCOMPARE(json.Status, 0);
      QCOMPARE(QByteArray::fromStdString(RunJson(window.Report())), WithoutProvenance(json.Out));
      window.findChild<QSpinBox*>("spacing_px")->setValue(15);
    }
  }

  // A burst of changes to a control arriving from the event loop (a drag, a held key) is made
  // once, with the latest value, after the events queued with it: no backlog of runs.
  void aBurstOfChangesRunsOnceWithTheLatest() {
    TExplorerWindow window(RunOf(6, 14), 1200, "");
    auto* spacing = window.findChild<QSpinBox*>("spacing_px");
    const int64_t before = window.Runs();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
      for (int value = 15; value <= 24; ++value) spacing->setValue(value);
      loop.quit();
    });
    loop.exec();
    QTRY_COMPARE(window.Run().Scenario.SpacingPx, 24);
    QCoreApplication::processEvents();
    QCOMPARE(window.Runs(), before + 1);
    QCOMPARE(window.Shown(), 1200);
    QVERIFY(window.Picture() == CompanionPicture({"--length", "6", "--seed", "1", "--set", "spacing_px=24"}, 1200, Folder_.path()));
  }

  // A value typed into any field is either taken exactly (the run shown is the one the
  // companion's option or --set makes of it) or refused with its reason beside the field, which
  // keeps what was typed and is marked; never replaced by another value.
  void typedValuesAreTakenOrRefusedWithTheirReason_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");  // empty: taken
    QTest::newRow("length 3") << "length" << "3" << "";
    QTest::newRow("length 11") << "length" << "11" << "--length must be a whole number from 1 to 10";
    QTest::newRow("length 0") << "length" << "0" << "--length must be a whole number from 1 to 10";
    QTest::newRow("length x") << "length" << "x" << "--length must be a whole number";
    QTest::newRow("ticks 2000") << "ticks" << "2000" << "";
    QTest::newRow("ticks 999999") << "ticks" << "999999" << "--ticks must be a whole number from 1 to 5000";
    QTest::newRow("seed 42") << "seed" << "42" << "";
    QTest::newRow("seed -1") << "seed" << "-1" << "seed: a whole number from 0 to";
    QTest::newRow("spacing 16") << "spacing_px" << "16" << "";
    QTest::newRow("spacing 200") << "spacing_px" << "200" << "spacing_px 200 is outside";
    QTest::newRow("spacing 5") << "spacing_px" << "5" << "spacing_px 5 is outside";
    QTest::newRow("spacing 1001") << "spacing_px" << "1001" << "spacing_px must be a whole number from 1 to 1000";
    QTest::newRow("vehicles 0") << "vehicles" << "0" << "vehicles must be a whole number from 1 to 1000";
    QTest::newRow("slow 3") << "slow_mps" << "3" << "";
    QTest::newRow("slow 2.345") << "slow_mps" << "2.345" << "slow_mps must be a decimal, 0.02 to 6 in steps of 0.02";
    QTest::newRow("slow 2.33") << "slow_mps" << "2.33" << "slow_mps must be a decimal";
    QTest::newRow("slow 7") << "slow_mps" << "7" << "slow_mps must be a decimal";
    QTest::newRow("close 6.5") << "close_m" << "6.5" << "";
    QTest::newRow("close 6.3") << "close_m" << "6.3" << "close_m must be a decimal";
    QTest::newRow("reopen 35e-1") << "reopen_m" << "35e-1" << "";
    QTest::newRow("reopen 17") << "reopen_m" << "17" << "reopen_m must be a decimal";
    QTest::newRow("mass 1200.5") << "mass_kg" << "1200.5" << "";
    QTest::newRow("mass 0.5") << "mass_kg" << "0.5" << "mass_kg must be a decimal";
    QTest::newRow("drive_eff 0") << "drive_eff" << "0" << "drive_eff must be a decimal";
    QTest::newRow("drafting 2") << "drafting" << "2" << "drafting must be 0 (no drafting) or 1";
    QTest::newRow("min gap 1.5") << "min_gap_m" << "1.5" << "";
    QTest::newRow("min gap 1.555") << "min_gap_m" << "1.555" << "min_gap_m: a decimal from 0 to 100 in steps of 0.01";
    QTest::newRow("min gap 250") << "min_gap_m" << "250" << "min_gap_m: a decimal from 0 to 100";
    QTest::newRow("min time gap 0.35") << "min_time_gap_s" << "0.35" << "";
    QTest::newRow("min time gap -1") << "min_time_gap_s" << "-1" << "min_time_gap_s: a decimal from 0 to 60";
  }
  void typedValuesAreTakenOrRefusedWithTheirReason() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    TExplorerWindow window(RunOf(6, 14), 1000, "");
    window.show();
    const TTimelineRun before = window.Run();
    auto* box = window.findChild<QWidget*>(field);
    QVERIFY(box != nullptr);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, Qt::Key_Return);
    auto* label = window.findChild<QLabel*>(field + "_error");
    const QString text = qobject_cast<QLineEdit*>(box) ? qobject_cast<QLineEdit*>(box)->text()
                                                       : qobject_cast<QAbstractSpinBox*>(box)->text();
    if (reason.isEmpty()) {
      TTimelineRun expected = before;
      std::string error;
      if (field == "length") expected.Length = typed.toInt();
      else if (field == "ticks") expected.Ticks = typed.toInt();
      else if (field == "seed") expected.Seed = typed.toULongLong();
      else if (field == "min_gap_m") QVERIFY(DecimalInSteps(typed.toStdString(), 0, 10000, 1, expected.Criterion.MinGapM));
      else if (field == "min_time_gap_s") QVERIFY(DecimalInSteps(typed.toStdString(), 0, 6000, 1, expected.Criterion.MinTimeGapS));
      else QVERIFY(SetScenarioParameter(expected.Scenario, field.toStdString(), typed.toStdString(), error));
      QVERIFY2(SameRun(window.Run(), expected), qPrintable(window.findChild<QLabel*>("scenario_message")->text()));
      QVERIFY(label->isHidden() && !box->property("invalid").toBool());
      QCOMPARE(window.Shown(), 1000);
    } else {
      QVERIFY(SameRun(window.Run(), before));
      QCOMPARE(text, typed);
      QVERIFY2(label->isVisibleTo(&window) && label->text().contains(reason), qPrintable(label->text()));
      QVERIFY(box->property("invalid").toBool());
      QVERIFY(window.findChild<QLabel*>("scenario_message")->text().contains(reason));
      // Leaving the field keeps it as typed too.
      window.findChild<QWidget*>("picture")->setFocus();
      QCOMPARE(qobject_cast<QLineEdit*>(box) ? qobject_cast<QLineEdit*>(box)->text() : qobject_cast<QAbstractSpinBox*>(box)->text(), typed);
    }
  }

  // A fleet too small for the spacing: the spacing's field says why and the run waits; the
  // fleet back as it was, the spacing is as it was and sound; a spacing in the new range runs.
  void aFleetChangeOutOfTheSpacingsRangeIsShown() {
    TExplorerWindow window(RunOf(10, 14), 1000, "");
    auto* vehicles = window.findChild<TWholeBox*>("vehicles");
    auto* spacing = window.findChild<TWholeBox*>("spacing_px");
    auto* error = window.findChild<QLabel*>("spacing_px_error");
    vehicles->setValue(300);
    TScenario small;
    small.Vehicles = 300;
    const TSpacingRange r = SpacingRangeFor(small, 5000, 10);
    QVERIFY(r.Least > 14);
    QCOMPARE(window.Run().Scenario.Vehicles, 1000);
    QCOMPARE(spacing->text(), QString("14"));
    QVERIFY2(!error->isHidden() && error->text().startsWith(QString("spacing_px 14 is outside %1 to %2").arg(r.Least).arg(r.Most)),
             qPrintable(error->text()));
    QVERIFY(spacing->property("invalid").toBool() && !vehicles->property("invalid").toBool());
    QVERIFY(window.findChild<QLabel*>("spacing_note")->text().startsWith(QString("%1 to %2").arg(r.Least).arg(r.Most)));
    vehicles->setValue(1000);
    QVERIFY(error->isHidden() && !spacing->property("invalid").toBool());
    QCOMPARE(window.Run().Scenario.SpacingPx, 14);
    vehicles->setValue(300);
    spacing->setValue(r.Least);
    QCOMPARE(window.Run().Scenario.Vehicles, 300);
    QCOMPARE(window.Run().Scenario.SpacingPx, r.Least);
    QVERIFY(error->isHidden());
  }

  // A tick beyond the run is refused with its reason, never cut to other digits; a tick of the
  // run typed is shown.
  void aTickBeyondTheRunIsRefused() {
    TExplorerWindow window(RunOf(6, 14), 1000, "");
    window.show();
    auto* box = window.findChild<TWholeBox*>("tick");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, "999999");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(window.Shown(), 1000);
    QCOMPARE(box->text(), QString("999999"));
    auto* error = window.findChild<QLabel*>("tick_error");
    QVERIFY2(!error->isHidden() && error->text().contains("--at must be a whole number from 0 to the last tick 5000"),
             qPrintable(error->text()));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, "4321");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(window.Shown(), 4321);
    QVERIFY(error->isHidden());
    window.ShowTick(4400);  // as play moves on, with the box still holding the focus
    QCOMPARE(box->text(), QString("4400"));
  }

  // In a field being edited, Left, Right, Home and End move in its text, not the tick; on the
  // picture they move the tick.
  void anEditedFieldKeepsItsKeys() {
    TExplorerWindow window(RunOf(6, 14), 1000, "");
    window.show();
    for (const char* name : {"tick", "spacing_px", "slow_mps", "seed"}) {
      auto* box = window.findChild<QWidget*>(name);
      box->setFocus();
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(box, "123");
      QLineEdit* edit = qobject_cast<QLineEdit*>(box) ? qobject_cast<QLineEdit*>(box) : box->findChild<QLineEdit*>();
      for (auto [key, cursor] : {std::pair(Qt::Key_Left, 2), {Qt::Key_Home, 0}, {Qt::Key_Right, 1}, {Qt::Key_End, 3}}) {
        QTest::keyClick(box, key);
        QCOMPARE(edit->cursorPosition(), cursor);
      }
      QCOMPARE(edit->text(), QString("123"));
      QCOMPARE(window.Shown(), 1000);
    }
    auto* picture = window.findChild<QWidget*>("picture");
    picture->setFocus();
    QTest::keyClick(picture, Qt::Key_Right);
    QCOMPARE(window.Shown(), 1001);
    QTest::keyClick(picture, Qt::Key_Home);
    QCOMPARE(window.Shown(), 0);
  }

  // The title names the run as "copy as command" does, or its file while it is the file's, and
  // marks a change since it was started, opened or saved.
  void titleNamesTheRunAndMarksAChange() {
    TTimelineRun run = RunOf(6, 14);
    run.Ticks = 3000;
    TExplorerWindow window(run, 100, "");
    const QString head = "traincmp-explorer: tick 100 of 3000 (5.6 s) - ";
    QCOMPARE(window.windowTitle(), head + "--length 6 --ticks 3000 --set spacing_px=14");
    window.findChild<TDecimalBox*>("close_m")->setValue(6.5);
    QCOMPARE(window.windowTitle(), head + "--length 6 --ticks 3000 --set spacing_px=14 --set close_m=6.5 [modified]");
    const QString file = Folder_.path() + "/titled.toml";
    QVERIFY(window.SaveScenario(file));
    QCOMPARE(window.windowTitle(), head + file);
    window.findChild<TDecimalBox*>("close_m")->setValue(5);
    QCOMPARE(window.windowTitle(), head + "--length 6 --ticks 3000 --set spacing_px=14 --set close_m=5.0 [modified]");
    window.findChild<TDecimalBox*>("close_m")->setValue(6.5);
    QCOMPARE(window.windowTitle(), head + file);
    // The default run has no words.
    TExplorerWindow plain(TTimelineRun{}, 0, "");
    QCOMPARE(plain.windowTitle(), QString("traincmp-explorer: tick 0 of 5000 (0.0 s) - default scenario"));
  }

  // The spacing's inflow is the companion's: the summary's and the one its text names.
  void theSpacingsInflowIsTheCompanions() {
    TExplorerWindow window(RunOf(6, 14), 0, "");
    auto* spacing = window.findChild<TWholeBox*>("spacing_px");
    auto* inflow = window.findChild<QLabel*>("spacing_inflow");
    for (int s : {14, 23}) {
      spacing->setValue(s);
      QCOMPARE(window.Run().Scenario.SpacingPx, s);
      const TCliResult r = Cli({"run", "--length", "6", "--seed", "1", "--ticks", "10", "--set", QString("spacing_px=%1").arg(s)});
      QCOMPARE(r.Status, 0);
      // "Scenario: spacing_px 14 (4624.9 veh/h), ..."
      const QString out = QString::fromUtf8(r.Out);
      const qsizetype at = out.indexOf(QString("spacing_px %1 (").arg(s));
      QVERIFY(at >= 0);
      QCOMPARE(inflow->text(), out.mid(at).section('(', 1, 1).section(')', 0, 0));
      QCOMPARE(inflow->text(), QString::number(*window.Report().Lanes[0].Inflow, 'f', 1) + " veh/h");
    }
  }

  // The panel shows each figure of the vehicle's trace row at the tick shown, to its digits
  // (the row's own value in its tooltip and in a copy), at ticks of each state of its run.
  void thePanelShowsEveryFigureOfTheTraceRow() {
    TExplorerWindow window(RunOf(6, 14), 0, "");
    window.Select({1, 3});
    const QString trace = Folder_.path() + "/panel-trace.csv";
    QCOMPARE(Cli({"run", "--length", "6", "--seed", "1", "--set", "spacing_px=14", "--trace", trace, "--every", "1",
                  "--lane", "1", "--vehicles", "3:3"}).Status, 0);
    const QList<QByteArray> lines = Lines(trace);
    QCOMPARE(lines.size(), 5001);
    const QList<QByteArray> header = lines[0].split(',');
    auto* table = window.findChild<QTableWidget*>("vehicle_figures");
    int different = 0;  // ticks where the acceleration and the closing speed differ as shown
    for (int tick : {60, 150, 400, 800, 1500, 2300, 2620}) {
      window.ShowTick(tick);
      const QList<QByteArray> f = lines[tick].split(',');
      auto column = [&](const char* name) { return f[static_cast<int>(header.indexOf(name))]; };
      const QString panel = window.VehicleText();
      QVERIFY2(panel.contains("state: " + column("state") + "<br>"), qPrintable(panel));
      QVERIFY2(panel.contains("train: " + (column("train").isEmpty() ? QByteArray("-") : column("train")) + ","), qPrintable(panel));
      QCOMPARE(table->rowCount(), static_cast<int>(VehicleFigures.size()));
      for (size_t i = 0; i < VehicleFigures.size(); ++i) {
        const TVehicleFigure& figure = VehicleFigures[i];
        QVERIFY2(ShownAs(panel, figure.Label, column(figure.Column), figure.Places),
                 qPrintable(QString("tick %1, %2 = %3 in %4").arg(tick).arg(figure.Label, column(figure.Column), panel)));
        QTableWidgetItem* item = table->item(static_cast<int>(i), 1);
        QVERIFY(panel.contains(QString(figure.Label) + ": " + item->text() + "<br>"));
        QCOMPARE(item->data(Qt::UserRole).toString(), QString(figure.Column) + "," + column(figure.Column));
        if (!column(figure.Column).isEmpty()) QVERIFY(item->toolTip().contains(column(figure.Column)));
      }
      if (std::abs(column("accel_mps2").toDouble() - column("closing_mps").toDouble()) > 0.01) ++different;
    }
    QVERIFY(different >= 2);
  }

  // The selected vehicle's plots draw its trace rows, which its CSV export writes as `run
  // --trace` does, and its figure is a picture of the plots.
  void theVehiclesRowsAreItsTrace() {
    TTimelineRun run = RunOf(6, 14);
    run.Ticks = 3000;
    TExplorerWindow window(run, 1200, "");
    window.Select({2, 5});
    const QString trace = Folder_.path() + "/vehicle-trace.csv";
    QCOMPARE(Cli({"run", "--length", "6", "--seed", "1", "--ticks", "3000", "--set", "spacing_px=14", "--trace", trace,
                  "--every", "1", "--lane", "2", "--vehicles", "5:5"}).Status, 0);
    QCOMPARE(window.SelectedRows().size(), size_t{3000});
    QCOMPARE(QByteArray::fromStdString(VehicleRowsCsv(window.SelectedRows())), Contents(trace));
    QCOMPARE(QByteArray::fromStdString(window.SelectedTraceRow()) + "\n", Lines(trace)[1200] + "\n");
    const QString ours = Folder_.path() + "/vehicle.csv";
    QString error;
    QVERIFY2(window.ExportVehicleRowsTo(ours, error), qPrintable(error));
    QCOMPARE(Contents(ours), Contents(trace));
    QVERIFY2(window.ExportVehiclePlotsTo(Folder_.path() + "/plots.png", error), qPrintable(error));
    QCOMPARE(QImage(Folder_.path() + "/plots.png").size(), QSize(1200, 800));
    QVERIFY2(window.ExportVehiclePlotsTo(Folder_.path() + "/plots.svg", error), qPrintable(error));
    QVERIFY(Contents(Folder_.path() + "/plots.svg").contains("<svg"));
    QVERIFY(!window.ExportVehiclePlotsTo(Folder_.path() + "/plots.gif", error));
    // Another vehicle, another run: the rows follow.
    window.Select({1, 2});
    QCOMPARE(window.SelectedRows().front().Lane, 1);
    QCOMPARE(window.SelectedRows().front().Vehicle, 2);
    window.Deselect();
    QVERIFY(window.SelectedRows().empty());
    QVERIFY(!window.ExportVehicleRowsTo(ours, error) && error.contains("no vehicle"));
  }

  // A click on a plot jumps to its tick, and the cursor follows the tick shown.
  void aClickOnAPlotJumpsToItsTick() {
    TExplorerWindow window(RunOf(6, 14), 700, "");
    window.resize(1260, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Select({1, 1});
    QTest::keyClick(&window, Qt::Key_6, Qt::AltModifier);
    auto* plots = window.findChild<TVehiclePlots*>("vehicle_plots");
    QVERIFY(plots->isVisible());
    QVERIFY(plots->Plotted());
    QCOMPARE(plots->Cursor(), 700);
    int y = 0;  // within the first plot
    for (bool found = false; y < plots->height() && !found; y += found ? 0 : 1)
      for (int x = 0; x < plots->width() && !found; ++x) found = plots->TickAt(QPoint(x, y)).has_value();
    int32_t previous = -1, found = 0;
    for (int x = 0; x < plots->width(); x += 3) {
      const QPoint at(x, y + 5);
      const auto tick = plots->TickAt(at);
      if (!tick) continue;
      QTest::mouseClick(plots, Qt::LeftButton, {}, at);
      QCOMPARE(window.Shown(), *tick);
      QCOMPARE(plots->Cursor(), *tick);
      if (previous >= 0 && *tick < previous) break;  // the next plot
      previous = *tick;
      ++found;
    }
    QVERIFY2(found > 10, qPrintable(QString("%1 in %2 x %3").arg(found).arg(plots->width()).arg(plots->height())));
    QVERIFY(previous > 4800);
  }

  // A click on a dot brings the vehicle's panel to the front; Escape, or a click on the track
  // where no dot is, leaves none selected.
  void escapeOrAClickOnEmptyTrackDeselects() {
    TExplorerWindow window(RunOf(6, 14), 1500, "");
    window.resize(1260, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* panel = window.findChild<QDockWidget*>("vehicle_dock");
    window.findChild<QDockWidget*>("summary_dock")->raise();
    QVERIFY(panel->visibleRegion().isEmpty());
    window.ShowTick(1500);
    int32_t x = 0, y = 0, vehicle = 0;
    for (int32_t k = 1; k <= FleetSize && vehicle == 0; ++k)
      if (Lane1[k].Pos > 100.0L && PositionToPoint(Lane1[k].Pos, Lane1Offset, x, y)) vehicle = k;
    QVERIFY(vehicle > 0);
    auto* picture = window.findChild<QWidget*>("picture");
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(x, y));
    QVERIFY(window.Selection().has_value());
    QVERIFY(!panel->visibleRegion().isEmpty());
    QTest::keyClick(picture, Qt::Key_Escape);
    QVERIFY(!window.Selection().has_value());
    QVERIFY(window.VehicleText().startsWith("Click a dot"));
    QVERIFY(window.SelectedTraceRow().empty() && window.SelectedRows().empty());
    QVERIFY(window.SelectAt(QPoint(x, y)));
    QVERIFY(!window.SelectAt(QPoint(5, 5)));
    QVERIFY(!window.Selection().has_value());
  }

  // "Export picture" after the idle work has kept the whole run writes the tick shown: the
  // companion's picture of it.
  void exportAfterTheIdleWorkIsTheTickShown() {
    TExplorerWindow window(RunOf(6, 14), 2345, "");
    QTRY_VERIFY_WITH_TIMEOUT(window.Timeline().Complete(), 900000);
    QCOMPARE(window.Shown(), 2345);
    const QString ours = Folder_.path() + "/idle-ours.png", theirs = Folder_.path() + "/idle-theirs.png";
    QString error;
    QVERIFY2(window.ExportPictureTo(ours, error), qPrintable(error));
    QCOMPARE(Cli({"run", "--length", "6", "--seed", "1", "--set", "spacing_px=14", "--picture", theirs, "--at", "2345"}).Status, 0);
    QCOMPARE(Contents(ours), Contents(theirs));
  }

  // The line copied as a command for a run of other ticks runs that run: its summary and its
  // picture.
  void copiedCommandKeepsTheTicks() {
    TTimelineRun run = RunOf(6, 14);
    run.Ticks = 2800;
    TExplorerWindow window(run, 2500, "");
    const QString path = Folder_.path() + "/ticks.png";
    QStringList words = window.CommandLine(path).split(' ');
    QCOMPARE(words.takeFirst(), QString("traincmp-cli"));
    const TCliResult r = Cli(words + QStringList{"--json"});
    QCOMPARE(r.Status, 0);
    QCOMPARE(QByteArray::fromStdString(RunJson(window.Report())), WithoutProvenance(r.Out));
    QVERIFY(window.Picture() == QImage(path).convertToFormat(QImage::Format_RGB32));
  }

  // The exports are the companion's files of the same run: picture, diagram and summary.
  void exportsAreTheCompanionsFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("companion");  // what writes the same file
    QTest::newRow("picture png") << "view.png" << QStringList{"--picture", "@", "--at", "2600"};
    QTest::newRow("picture svg") << "view.svg" << QStringList{"--picture", "@", "--at", "2600"};
    QTest::newRow("summary csv") << "summary.csv" << QStringList{"--csv", "@"};
    QTest::newRow("summary json") << "summary.json" << QStringList{"--json", ">"};
  }
  void exportsAreTheCompanionsFiles() {
    QFETCH(QString, name);
    QFETCH(QStringList, companion);
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    const QString ours = Folder_.path() + "/ours-" + name, theirs = Folder_.path() + "/theirs-" + name;
    QString error;
    QVERIFY2(window.ExportPictureTo(ours, error) || window.ExportSummaryTo(ours, error), qPrintable(error));
    const bool toStdout = companion.contains(">");
    companion.replaceInStrings("@", theirs);
    companion.removeAll(">");
    const TCliResult r = Cli(QStringList{"run", "--length", "6", "--seed", "1", "--set", "spacing_px=14"} + companion);
    QCOMPARE(r.Status, 0);
    QCOMPARE(Contents(ours), toStdout ? WithoutProvenance(r.Out) : Contents(theirs));
  }

  void exportRefusesANameOfNoFormat() {
    TExplorerWindow window(RunOf(6, 14), 10, "");
    QString error;
    QVERIFY(!window.ExportPictureTo(Folder_.path() + "/view.gif", error));
    QVERIFY(error.contains(".png, .svg or .pdf"));
    QVERIFY(!QFile::exists(Folder_.path() + "/view.gif"));
    QVERIFY(window.ExportDiagramTo(Folder_.path() + "/diagram.pdf", error));
    QVERIFY(Contents(Folder_.path() + "/diagram.pdf").startsWith("%PDF"));
  }

  // A saved scenario read back by the companion draws the same picture.
  void savedScenarioIsTheCompanions() {
    TExplorerWindow window(RunOf(3, 22), 1800, "");
    window.findChild<QDoubleSpinBox*>("close_m")->setValue(6.5);
    const QString file = Folder_.path() + "/saved.toml";
    QVERIFY(window.SaveScenario(file));
    const QString picture = Folder_.path() + "/saved.png";
    QCOMPARE(Cli({"run", "--scenario", file, "--picture", picture, "--at", "1800"}).Status, 0);
    QVERIFY(window.Picture() == QImage(picture).convertToFormat(QImage::Format_RGB32));
  }

  // A click on the diagram jumps to its time: left in a panel is early, right is late.
  void diagramClickJumpsToItsTime() {
    TExplorerWindow window(RunOf(6, 14), 0, "");
    window.resize(1260, 980);
    window.show();
    auto* diagram = window.findChild<TDiagramView*>("diagram");
    QVERIFY(!window.ClickDiagram(QPoint(0, 0)));  // the margin beside the panels
    QCOMPARE(window.Shown(), 0);
    int32_t previous = -1, found = 0;
    for (int x = 0; x < diagram->width(); x += 4) {
      if (!window.ClickDiagram(QPoint(x, diagram->Panel(0).center().y()))) continue;
      QVERIFY(window.Shown() >= 0 && window.Shown() <= 5000);
      if (previous >= 0 && window.Shown() < previous) break;  // the second lane's panel starts
      previous = window.Shown();
      ++found;
    }
    QVERIFY(found > 20);
    QVERIFY(previous > 4500);  // the right edge of the first panel is the end of the run
  }

  // The diagram is drawn at its dock's size in the companion figure's text: the numbers of its
  // time axis as tall at a small and a large dock as in the companion's PNG.
  void diagramTextIsTheCompanionsAtAnySize() {
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ShowDiagram();
    QString error;
    const QString png = Folder_.path() + "/diagram-text.png";
    QVERIFY2(window.ExportDiagramTo(png, error), qPrintable(error));
    const int expected = TextRowsUnder(QImage(png), SpaceTimePanel(window.Diagram(), 0, 0));
    QVERIFY(expected >= 9);
    auto* dock = window.findChild<QDockWidget*>("diagram_dock");
    auto* view = window.findChild<TDiagramView*>("diagram");
    dock->setFloating(true);
    QList<QSize> panels;
    for (const QSize size : {QSize(640, 240), QSize(1500, 800)}) {
      dock->resize(size);
      QTRY_VERIFY(std::abs(view->width() - size.width()) < 40);
      const QImage shown = view->grab().toImage();
      QCOMPARE(shown.size(), view->size());
      QCOMPARE(TextRowsUnder(shown, view->Panel(0)), expected);
      panels << view->Panel(0).size();
    }
    QVERIFY(panels[1].width() > panels[0].width() + 300 && panels[1].height() > panels[0].height() + 300);
  }

  // The wheel zooms in time around the pointer (with Ctrl in distance), a drag pans and jumps
  // to no tick, and "Whole run" or a double-click shows the whole run again.
  void diagramZoomsPansAndResets() {
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    TDiagramView* view = ShownDiagram(window);
    QVERIFY(view != nullptr);
    const TSpaceTimeRange whole = view->Window();
    QCOMPARE(whole.TimeTo, window.Diagram().Rows[0].TimeTo);
    QCOMPARE(whole.DistanceTo, 5000.0);
    const QRect panel = view->Panel(1);
    const QPoint at(panel.left() + panel.width() / 4, panel.top() + panel.height() / 3);
    TurnWheel(view, at, -120);  // out of the whole run: nothing
    QVERIFY(!view->Zoomed());
    TurnWheel(view, at, 3 * 120);
    const TSpaceTimeRange zoomed = view->Window();
    QVERIFY(view->Zoomed());
    QVERIFY(std::abs((zoomed.TimeTo - zoomed.TimeFrom) - 0.512 * (whole.TimeTo - whole.TimeFrom)) < 1e-9);
    QVERIFY(std::abs(TSpaceTimeScale{panel, zoomed}.SecondsAt(at.x()) - TSpaceTimeScale{panel, whole}.SecondsAt(at.x())) < 1e-9);
    QCOMPARE(zoomed.DistanceTo - zoomed.DistanceFrom, 5000.0);
    TurnWheel(view, at, 120, Qt::ControlModifier);
    const TSpaceTimeRange deeper = view->Window();
    QVERIFY(std::abs((deeper.DistanceTo - deeper.DistanceFrom) - 4000.0) < 1e-9);
    QVERIFY(std::abs(TSpaceTimeScale{panel, deeper}.MetresAt(at.y()) - TSpaceTimeScale{panel, zoomed}.MetresAt(at.y())) < 1e-9);
    QCOMPARE(deeper.TimeFrom, zoomed.TimeFrom);
    // Dragged 60 px right and 30 px up: the run moves with the pointer.
    const int32_t tick = window.Shown();
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    MovePointer(view, at + QPoint(30, -15), Qt::LeftButton);
    MovePointer(view, at + QPoint(60, -30), Qt::LeftButton);
    QTest::mouseRelease(view, Qt::LeftButton, {}, at + QPoint(60, -30));
    const TSpaceTimeRange panned = view->Window();
    QVERIFY(std::abs((deeper.TimeFrom - panned.TimeFrom) - 60 * (deeper.TimeTo - deeper.TimeFrom) / panel.width()) < 1e-9);
    QVERIFY(std::abs((deeper.DistanceFrom - panned.DistanceFrom) - 30 * 4000.0 / panel.height()) < 1e-9);
    QCOMPARE(window.Shown(), tick);
    auto* reset = view->findChild<QToolButton*>("diagram_reset");
    QVERIFY(reset->isVisible());
    reset->click();
    QVERIFY(!view->Zoomed() && !reset->isVisible());
    QCOMPARE(view->Window().TimeFrom, whole.TimeFrom);
    QCOMPARE(view->Window().TimeTo, whole.TimeTo);
    QCOMPARE(view->Window().DistanceTo, whole.DistanceTo);
    TurnWheel(view, at, 2 * 120);
    QVERIFY(view->Zoomed());
    QTest::mouseDClick(view, Qt::LeftButton, {}, at);
    QVERIFY(!view->Zoomed());
  }

  // Zoomed in to less than a tick a pixel, the cursor of each tick shown lies in the column
  // whose click goes to that tick, in both lanes' panels.
  void diagramClickIsExactWhenZoomed() {
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    TDiagramView* view = ShownDiagram(window);
    QVERIFY(view != nullptr);
    TurnWheel(view, view->Panel(0).center(), 14 * 120);
    const TSpaceTimeRange w = view->Window();
    const double perPixel = (w.TimeTo - w.TimeFrom) / 0.0556 / view->Panel(0).width();
    QVERIFY2(perPixel < 1 && perPixel > 0.2, qPrintable(QString::number(perPixel)));
    const int first = static_cast<int>(std::ceil(w.TimeFrom / 0.0556)), last = static_cast<int>(std::floor(w.TimeTo / 0.0556));
    for (int tick : {first + 1, (first + last) / 2, (first + last) / 2 + 1, last - 1}) {
      window.ShowTick(tick);
      const QImage shown = view->grab().toImage();
      for (int lane = 0; lane < 2; ++lane) {
        const QRect panel = view->Panel(lane);
        const int y = panel.top() + 3;
        const QList<int> cursor = ColumnsOf(shown, y, qRgb(200, 0, 0), panel.left(), panel.right());
        QCOMPARE(cursor.size(), 1);
        QCOMPARE(view->TickAt(QPoint(cursor[0], y)), std::optional<int32_t>(tick));
        window.ShowTick(0);
        QVERIFY(window.ClickDiagram(QPoint(cursor[0], panel.bottom() - 3)));
        QCOMPARE(window.Shown(), tick);
      }
    }
  }

  // The selected vehicle's line is picked out in its lane's panel only; a baseline is drawn
  // under the run and goes again without a trace.
  void diagramPicksOutTheVehicleAndABaseline() {
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    TDiagramView* view = ShownDiagram(window);
    QVERIFY(view != nullptr);
    // The pixels of a lane's panel that differ between two drawings.
    auto changed = [&](const QImage& a, const QImage& b, int lane) {
      int count = 0;
      const QRect panel = view->Panel(lane);
      for (int y = panel.top(); y <= panel.bottom(); ++y)
        for (int x = panel.left(); x <= panel.right(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
      return count;
    };
    const QImage plain = view->grab().toImage();
    window.Select({2, 5});
    const QImage selected = view->grab().toImage();
    QCOMPARE(changed(plain, selected, 0), 0);
    QVERIFY(changed(plain, selected, 1) > 2000);  // a line across the panel, over a wide band
    window.Select({1, 5});
    const QImage other = view->grab().toImage();
    QVERIFY(changed(plain, other, 0) > 2000);
    QCOMPARE(changed(plain, other, 1), 0);

    TRunOptions options;
    options.Length = 2;
    options.Seed = 4;
    options.SpaceTime = true;
    options.SpaceTimeTime = std::pair(0.0, 5000 * 0.0556);
    options.SpaceTimeDistance = std::pair(0.0, 5000.0);
    const TSpaceTimeData baseline = RunOnce(options, nullptr).SpaceTime;
    window.Timeline().Invalidate();
    const QImage before = view->grab().toImage();
    view->SetBaseline(baseline);
    QVERIFY(view->grab().toImage() != before);
    view->SetBaseline(std::nullopt);
    QVERIFY(view->grab().toImage() == before);
  }

  // Over a dot, the pointer's tooltip names its lane, vehicle, state and train as the trace
  // has them at the tick shown; off the dots there is none.
  void hoverOnADotNamesItsVehicle() {
    TExplorerWindow window(RunOf(6, 14), 1500, "");
    // One vehicle still forming near the entry and one far on, in lane 2.
    QList<std::pair<int32_t, QPoint>> dots;
    for (bool far : {false, true})
      for (int32_t k = 1; k <= FleetSize; ++k) {
        int32_t x, y;
        const bool there = far ? Lane2[k].Pos > 1000.0L : Lane2[k].Pos >= 0.0L && Lane2[k].Pos < 20.0L;
        if (there && PositionToPoint(Lane2[k].Pos, Lane2Offset, x, y)) {
          dots << std::pair(k, QPoint(x, y));
          break;
        }
      }
    QCOMPARE(dots.size(), 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* picture = window.findChild<TPictureView*>("picture");
    for (const auto& [vehicle, dot] : dots) {
      const QList<QList<QByteArray>> trace = TraceOf({"--length", "6", "--seed", "1", "--set", "spacing_px=14"}, 2, vehicle, Folder_.path());
      QCOMPARE(trace[1500 - 1][0], QByteArray("1500"));
      const QList<QByteArray>& row = trace[1500 - 1];
      const QString expected = QString("lane 2, vehicle %1\n%2, %3").arg(vehicle).arg(QString(row[3]))
                                   .arg(row[9].isEmpty() ? QString("no train started yet") : "train " + row[9]);
      QCOMPARE(window.DotTip(dot + QPoint(1, -1)), expected);
      MovePointer(picture, dot);
      QTRY_VERIFY(QToolTip::isVisible());
      QCOMPARE(QToolTip::text(), expected);
    }
    QVERIFY(window.DotTip(QPoint(5, 5)).isEmpty());
    MovePointer(picture, QPoint(5, 5));
    QTRY_VERIFY(!QToolTip::isVisible());
  }

  // "Find vehicle" selects it, and where it is not on the track at the tick shown goes to the
  // first tick it is (from before its entry) or the last it is on the picture (from after).
  void findVehicleGoesWhereItIsOnTheTrack_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("lane");
    QTest::addColumn<int>("vehicle");
    QTest::addColumn<QString>("where");
    QTest::newRow("queued, lane 2") << 0 << 2 << 40 << "entry";
    QTest::newRow("queued, lane 1, near the end") << 4000 << 1 << 300 << "entry";
    QTest::newRow("past the end") << 5000 << 1 << 3 << "last";
    QTest::newRow("on the track") << 2600 << 2 << 100 << "here";
    QTest::newRow("never on the track") << 100 << 2 << 1000 << "none";
  }
  void findVehicleGoesWhereItIsOnTheTrack() {
    QFETCH(int, from);
    QFETCH(int, lane);
    QFETCH(int, vehicle);
    QFETCH(QString, where);
    TExplorerWindow window(RunOf(6, 14), from, "");
    const QList<QList<QByteArray>> trace = TraceOf({"--length", "6", "--seed", "1", "--set", "spacing_px=14"}, lane, vehicle, Folder_.path());
    QCOMPARE(trace.size(), 5000);
    int expected = from;
    for (const QList<QByteArray>& row : trace) {  // the ticks 1..5000 at which it is on the picture
      const double px = row[4].toDouble();
      const bool shown = px >= 0 && std::llrint(px) < 12 * 939;
      if (where == "entry" && shown) {
        expected = row[0].toInt();
        break;
      }
      if (where == "last" && shown) expected = row[0].toInt();
    }
    QVERIFY(where == "here" || where == "none" || expected != from);
    QCOMPARE(window.FindVehicle(lane, vehicle), where != "none");
    QCOMPARE(window.Shown(), expected);
    QCOMPARE(window.Selection()->Lane, lane);
    QCOMPARE(window.Selection()->Vehicle, vehicle);
    // What the run does not have changes nothing.
    for (const auto& [l, v] : {std::pair(3, 1), {0, 1}, {1, 0}, {1, 1001}}) {
      QVERIFY(!window.FindVehicle(l, v));
      QCOMPARE(window.Shown(), expected);
      QCOMPARE(window.Selection()->Vehicle, vehicle);
    }
  }

  // Ctrl+F asks for the lane and the number, and finds that vehicle.
  void ctrlFFindsAVehicle() {
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool asked = false;
    QTimer::singleShot(0, &window, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr) return;
      asked = true;
      dialog->findChild<QComboBox*>()->setCurrentIndex(1);
      dialog->findChild<QSpinBox*>()->setValue(100);
      QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(asked);
    QVERIFY(window.Selection().has_value());
    QCOMPARE(window.Selection()->Lane, 2);
    QCOMPARE(window.Selection()->Vehicle, 100);
    QCOMPARE(window.Shown(), 2600);  // on the track there
  }

  // "Jump to" groups overlaps and the smallest gaps at the report's ticks; a gap's jump selects
  // the rear vehicle of its pair.
  void jumpsAreGroupedByKind() {
    TTimelineRun run = RunOf(3, 18);
    run.LengthChanges = {TLengthChange{900, 1}};  // lane 2's trains overlap from there on
    TExplorerWindow window(run, 0, "");
    const TRunReport& report = window.Report();
    QVERIFY(report.Lanes[0].Overlaps == 0 && report.Lanes[1].Overlaps > 0);
    const QList<QAction*> overlaps = JumpsOf(GroupOf(window.JumpMenu(), "Overlaps and conflicts"));
    QCOMPARE(overlaps.size(), 1);
    QVERIFY(overlaps[0]->text().startsWith("lane 2: first overlap, tick "));
    QCOMPARE(overlaps[0]->data().toInt(), report.Lanes[1].FirstOverlapTick);
    const QList<QAction*> gaps = JumpsOf(GroupOf(window.JumpMenu(), "Smallest gaps"));
    QCOMPARE(gaps.size(), 6);
    for (int lane = 0; lane < 2; ++lane) {
      const TLaneSummary& s = report.Lanes[lane];
      const TExtremeSummary* extremes[] = {&s.LineGap, &s.LineTimeGap, &s.FormingGap};
      for (int i = 0; i < 3; ++i) {
        QAction* a = gaps[3 * lane + i];
        QCOMPARE(a->data().toInt(), extremes[i]->Tick);
        QVERIFY2(a->text().contains(QString::number(*extremes[i]->Value, 'f', 4)), qPrintable(a->text()));
      }
    }
    gaps[4]->trigger();  // lane 2's smallest time gap at line speed
    QCOMPARE(window.Shown(), report.Lanes[1].LineTimeGap.Tick);
    QCOMPARE(window.Selection()->Lane, 2);
    QCOMPARE(window.Selection()->Vehicle, report.Lanes[1].LineTimeGap.Vehicle);
    overlaps[0]->trigger();
    QCOMPARE(window.Shown(), report.Lanes[1].FirstOverlapTick);
    // The same groups in the Go menu.
    QMenu* go = nullptr;
    for (QMenu* m : window.findChildren<QMenu*>())
      if (m->title() == "&Go") go = m;
    QVERIFY(go != nullptr);
    QCOMPARE(JumpsOf(go), JumpsOf(window.JumpMenu()));
  }

  // A summary cell that holds a tick (its row's label says "at tick" or "(tick)") goes there
  // when clicked; the other cells do not.
  void summaryTickCellsGoToTheirTick() {
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    QTableWidget* table = window.SummaryTable();
    const std::vector<TMetric> metrics = MetricsFor(window.Report().Detectors);
    int jumped = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
      const QString label = table->item(row, 0)->text();
      const bool tick = label.endsWith("at tick") || label.endsWith("(tick)");
      for (int lane = 0; lane < 2; ++lane) {
        const std::optional<double> value = metrics[static_cast<size_t>(row)].Of(window.Report().Lanes[lane], metrics[static_cast<size_t>(row)].Detector);
        window.ShowTick(1);
        emit table->cellClicked(row, 1 + lane);
        if (tick && value) {
          QCOMPARE(window.Shown(), static_cast<int>(*value));
          QCOMPARE(QString::number(window.Shown()), table->item(row, 1 + lane)->text().remove(QString(" \u2713")));
          ++jumped;
        } else {
          QVERIFY2(window.Shown() == 1, qPrintable(label));
        }
      }
      window.ShowTick(1);
      emit table->cellClicked(row, 0);
      QCOMPARE(window.Shown(), 1);
    }
    QVERIFY(jumped >= 20);
  }

  // The time slider steps one tick a notch of the wheel (finer wheels add up), and a click
  // puts the handle, and the tick, where it is clicked.
  void sliderStepsATickANotchAndGoesWhereClicked() {
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    window.resize(1260, 980);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* slider = window.findChild<QSlider*>();
    const QPoint middle = slider->rect().center();
    TurnWheel(slider, middle, 120);
    QCOMPARE(window.Shown(), 2601);
    TurnWheel(slider, middle, -240);
    QCOMPARE(window.Shown(), 2599);
    TurnWheel(slider, middle, 60);
    QCOMPARE(window.Shown(), 2599);
    TurnWheel(slider, middle, 60);
    QCOMPARE(window.Shown(), 2600);
    for (const double share : {0.1, 0.8}) {
      const QPoint at(static_cast<int>(slider->width() * share), middle.y());
      const int32_t before = window.Shown();
      QTest::mouseClick(slider, Qt::LeftButton, {}, at);
      QVERIFY(std::abs(window.Shown() - before) > 1000);  // not a page's step towards it
      QStyleOptionSlider option;
      option.initFrom(slider);
      option.orientation = Qt::Horizontal;
      option.minimum = slider->minimum();
      option.maximum = slider->maximum();
      option.sliderPosition = option.sliderValue = slider->value();
      const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
      QVERIFY2(std::abs(handle.center().x() - at.x()) <= 1, qPrintable(QString("%1 %2").arg(handle.center().x()).arg(at.x())));
      QCOMPARE(window.Shown(), slider->value());
    }
  }

  // "Previous/next change" steps through the selected vehicle's state changes; "Jump to" offers
  // each train's start of braking, at the tick the events give.
  void jumpsGoToTheRunsMoments() {
    TExplorerWindow window(RunOf(6, 14), 1500, "");
    window.Select({1, 1});
    std::vector<int32_t> changes;
    for (const TExplorerEvent& e : window.Events())
      if (e.Lane == 1 && e.Vehicle == 1) changes.push_back(e.Tick);
    QVERIFY(changes.size() >= 3);
    QPushButton* next = nullptr;
    QPushButton* previous = nullptr;
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
      if (b->text() == "Next change") next = b;
      if (b->text() == "Previous change") previous = b;
    }
    QVERIFY(next && previous);
    window.ShowTick(0);
    next->click();
    QCOMPARE(window.Shown(), changes[0]);
    next->click();
    QCOMPARE(window.Shown(), changes[1]);
    previous->click();
    QCOMPARE(window.Shown(), changes[0]);
    // Each lane's group holds every train's first change to braking, in order, at its tick.
    for (int lane = 1; lane <= 2; ++lane) {
      QList<int> expected;
      QList<int32_t> trains;
      for (const TExplorerEvent& e : window.Events())
        if (e.Lane == lane && e.To == "braking" && e.Train > 0 && !trains.contains(e.Train)) {
          trains << e.Train;
          expected << e.Tick;
        }
      QVERIFY(expected.size() >= 10);
      QMenu* group = GroupOf(window.JumpMenu(), QString("Braking starts, lane %1 (%2 trains)").arg(lane).arg(expected.size()));
      QVERIFY(group != nullptr);
      const QList<QAction*> jumps = JumpsOf(group);
      QList<int> ticks;
      for (QAction* a : jumps) ticks << a->data().toInt();
      QCOMPARE(ticks, expected);
      QVERIFY(jumps[0]->text().startsWith(QString("train %1, tick %2 ").arg(trains[0]).arg(expected[0])));
      jumps.back()->trigger();
      QCOMPARE(window.Shown(), expected.back());
    }
  }

  // A save onto a full device fails with its cause, and the device stays as it was: no
  // "saved", no regular file in its place, no temporary left.
  void aFullDeviceFailsTheSaveAndStays_data() { EveryKindOfFile(); }
  void aFullDeviceFailsTheSaveAndStays() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    struct stat full {};
    if (stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode) || major(full.st_rdev) != 1 || minor(full.st_rdev) != 7)
      QSKIP("/dev/full is not the full device (character device 1,7) here");
    const QString folder = Folder_.path() + "/full-" + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(folder));
    // A full device of the test's own where it may make one (as root), so that a writer that
    // replaced it would replace only that; else a link to /dev/full.
    const QString target = folder + "/" + name;
    const QByteArray path = QFile::encodeName(target);
    bool own = mknod(path.constData(), S_IFCHR | 0600, full.st_rdev) == 0;
    if (own) {
      const int fd = open(path.constData(), O_WRONLY | O_CLOEXEC);
      own = fd >= 0;
      if (own) close(fd);
      else unlink(path.constData());  // a folder on a file system without devices
    }
    if (!own) QVERIFY(symlink("/dev/full", path.constData()) == 0);
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    QString error;
    QVERIFY(!SaveAs(window, kind, target, error));
    QVERIFY2(error.contains(target) && error.contains(std::strerror(ENOSPC)) && !error.contains("saved"),
             qPrintable(error));
    struct stat node {}, after {};
    QVERIFY(lstat(path.constData(), &node) == 0 && stat(path.constData(), &after) == 0);
    QVERIFY(own ? S_ISCHR(node.st_mode) : S_ISLNK(node.st_mode));
    QVERIFY(S_ISCHR(after.st_mode) && after.st_rdev == full.st_rdev);
    QVERIFY(stat("/dev/full", &after) == 0 && S_ISCHR(after.st_mode) && after.st_rdev == full.st_rdev);
    QCOMPARE(FilesOf(folder), QStringList{name});
    unlink(path.constData());
  }

  // A save onto a FIFO writes through it what a save onto a regular file writes, and the FIFO
  // stays a FIFO.
  void aFifoIsWrittenThroughAndStays_data() { EveryKindOfFile(); }
  void aFifoIsWrittenThroughAndStays() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    const QString folder = Folder_.path() + "/fifo-" + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(folder));
    const QString fifo = folder + "/" + name, plain = folder + "/plain-" + name;
    const QByteArray path = QFile::encodeName(fifo);
    QVERIFY(mkfifo(path.constData(), 0600) == 0);
    TExplorerWindow window(RunOf(6, 14), 2600, "");
    QString error;
    QVERIFY2(SaveAs(window, kind, plain, error), qPrintable(error));
    // The reader holds the FIFO open from before the save (so that the writer's open does not
    // wait) and takes what comes until the save is over and its writer gone.
    const int reader = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    std::atomic<bool> over{false};
    QByteArray received;
    std::thread drain([&] {
      char buffer[65536];
      for (;;) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0) {
          received.append(buffer, static_cast<qsizetype>(n));
        } else if (n == 0) {  // no writer: not there yet, or gone
          if (over) break;
          usleep(1000);
        } else {
          pollfd ready{reader, POLLIN, 0};
          poll(&ready, 1, 10);
        }
      }
    });
    const bool saved = SaveAs(window, kind, fifo, error);
    over = true;
    drain.join();
    close(reader);
    QVERIFY2(saved, qPrintable(error));
    QVERIFY(!received.isEmpty());
    if (name.endsWith(".pdf")) {
      // Qt's PDF writer stamps the second of its creation and embeds the fonts in an order of
      // its own (so even the compressed page differs in length): the FIFO must have been given
      // a whole document with the plain save's pages.
      const QByteArray same = Contents(plain);
      QVERIFY(received.startsWith("%PDF") && received.trimmed().endsWith("%%EOF"));
      QCOMPARE(received.count("/Type /Page\n"), same.count("/Type /Page\n"));
      QVERIFY(received.count("/Type /Page\n") >= 1);
    } else {
      QCOMPARE(received, Contents(plain));
    }
    struct stat node {};
    QVERIFY(lstat(path.constData(), &node) == 0 && S_ISFIFO(node.st_mode));
    QStringList files{name, "plain-" + name};
    files.sort();
    QCOMPARE(FilesOf(folder), files);
  }

  // A file that run --save-scenario writes (it always holds the detectors and lane 2's
  // changes) opens, by Open... and on the command line alike, as the run it describes: the
  // companion's picture of that run at each tick tried, over the changes and back, and its
  // summary; the changes and the detectors shown; the title naming the file. Saved again it is
  // the same file, and the line copied as a command runs the same run.
  void aSavedRunOpensAsThatRun() {
    const QString file = Folder_.path() + "/companion.toml";
    const QStringList options{"--length", "5", "--seed", "3", "--set", "spacing_px=16", "--set-length2", "3000:7",
                              "--set-length2", "1499:2", "--detector", "4000", "--detector", "300"};
    QCOMPARE(Cli(QStringList{"run"} + options + QStringList{"--save-scenario", file}).Status, 0);
    TExplorerWindow window(RunOf(6, 14), 1400, "");
    QVERIFY2(window.OpenScenario(file), qPrintable(window.findChild<QLabel*>("scenario_message")->text()));
    QCOMPARE(window.windowTitle(), QString("traincmp-explorer: tick 1400 of 5000 (77.8 s) - %1").arg(file));
    const TTimelineRun& run = window.Run();
    QCOMPARE(run.Length, 5);
    QCOMPARE(run.Seed, uint64_t{3});
    QCOMPARE(run.Scenario.SpacingPx, 16);
    QCOMPARE(run.Detectors, (std::vector<int32_t>{300, 4000}));
    QCOMPARE(run.LengthChanges.size(), size_t{2});
    QCOMPARE(window.findChild<QLabel*>("set_length2")->text(), QString("tick 1499: 2, tick 3000: 7"));
    QCOMPARE(window.findChild<QLabel*>("detectors")->text(), QString("300, 4000 m"));
    const TExplorerRequest typed = Parsed({"--scenario", file});
    QCOMPARE(typed.Run.Length, run.Length);
    QCOMPARE(typed.Run.Seed, run.Seed);
    QCOMPARE(typed.Run.Ticks, run.Ticks);
    QCOMPARE(typed.Run.Scenario.SpacingPx, run.Scenario.SpacingPx);
    QCOMPARE(typed.Run.Detectors, run.Detectors);
    for (size_t i = 0; i < run.LengthChanges.size(); ++i) {
      QCOMPARE(typed.Run.LengthChanges[i].Tick, run.LengthChanges[i].Tick);
      QCOMPARE(typed.Run.LengthChanges[i].Length, run.LengthChanges[i].Length);
    }
    for (int tick : {1498, 1499, 2000, 3100, 1500, 5000}) {
      window.ShowTick(tick);
      QVERIFY2(window.Picture() == CompanionPicture({"--scenario", file}, tick, Folder_.path()), qPrintable(QString::number(tick)));
    }
    const TCliResult json = Cli({"run", "--scenario", file, "--json"});
    QCOMPARE(json.Status, 0);
    QCOMPARE(QByteArray::fromStdString(RunJson(window.Report())), WithoutProvenance(json.Out));
    const QString again = Folder_.path() + "/again.toml";
    QVERIFY(window.SaveScenario(again));
    QCOMPARE(Contents(again), Contents(file));
    window.ShowTick(3100);
    const QString picture = Folder_.path() + "/copied.png";
    const QString line = window.CommandLine(picture);
    QVERIFY2(line.contains(" --set-length2 1499:2 --set-length2 3000:7 --detector 300 --detector 4000 "), qPrintable(line));
    QStringList words = line.split(' ');
    QCOMPARE(words.takeFirst(), QString("traincmp-cli"));
    const TCliResult copied = Cli(words + QStringList{"--json"});
    QCOMPARE(copied.Status, 0);
    QCOMPARE(WithoutProvenance(copied.Out), WithoutProvenance(json.Out));
    QVERIFY(window.Picture() == QImage(picture).convertToFormat(QImage::Format_RGB32));
    // The changes stay with the run: fewer ticks than the last change are refused, as run refuses them.
    window.findChild<QSpinBox*>("ticks")->setValue(2000);
    QCOMPARE(window.Run().Ticks, 5000);
    QVERIFY(window.findChild<QLabel*>("scenario_message")->text().contains("tick 3000 is after the last tick 2000"));
  }

  // What of [run] the explorer cannot show is refused, by Open... and on the command line, with
  // the file's line, as the companion refuses a key a command does not take; and a change of
  // lane 2 after the last tick that the window keeps. The run shown stays.
  void keysItCannotShowAreRefusedByTheirLine_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("typed");  // refused on the command line too
    QTest::newRow("lengths") << QByteArray("spacing_px = 16\n[run]\nlength = 3\nlengths = [1, 2]\n")
                             << "4: key 'run.lengths': explorer does not take it" << true;
    QTest::newRow("sweep") << QByteArray("[run]\nsweep = [\"slow_mps=2,3\"]\n") << "2: key 'run.sweep': " << true;
    QTest::newRow("shard") << QByteArray("[run]\nticks = 2000\n\nshard = \"1/2\"\n") << "4: key 'run.shard': " << true;
    QTest::newRow("a change after the ticks kept")
        << QByteArray("[run]\nset_length2 = [\n  {tick = 100, length = 2},\n  {tick = 4000, length = 3},\n]\n")
        << "4: key 'run.set_length2.tick': 4000 is after the last tick 3000" << false;
  }
  void keysItCannotShowAreRefusedByTheirLine() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, where);
    QFETCH(bool, typed);
    const QString file = Folder_.path() + "/refused-" + QTest::currentDataTag() + ".toml";
    WriteFile(file, contents);
    TTimelineRun shown = RunOf(6, 14);
    shown.Ticks = 3000;
    TExplorerWindow window(shown, 1000, "");
    const QImage before = window.Picture();
    QVERIFY(!window.OpenScenario(file));
    const QString message = window.findChild<QLabel*>("scenario_message")->text();
    QVERIFY2(message.startsWith(file + ":" + where) && !message.contains('\n') && !message.contains("--help"),
             qPrintable(message));
    QCOMPARE(window.Run().Length, 6);
    QCOMPARE(window.Run().Ticks, 3000);
    QVERIFY(window.Run().LengthChanges.empty());
    QVERIFY(window.windowTitle().endsWith(" - --length 6 --ticks 3000 --set spacing_px=14"));
    QVERIFY(window.Picture() == before);
    if (!typed) return;
    const TCliResult r = Explorer({"--scenario", file}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    QCOMPARE(r.Status, 2);
    QVERIFY2(OneLine(r.Err) && r.Err.startsWith(("traincmp-explorer: " + file + ":" + where).toUtf8()), r.Err.constData());
  }

  // "Copy as command": the companion's line that draws the picture shown.
  void copiedCommandReproducesTheView() {
    TExplorerWindow window(RunOf(6, 14), 0, "");
    window.ShowTick(2600);
    QCOMPARE(window.CommandLine(), QString("traincmp-cli run --length 6 --seed 1 --set spacing_px=14 --picture view.png --at 2600"));
    QCOMPARE(window.CommandLine("my view's.png"), QString("traincmp-cli run --length 6 --seed 1 --set spacing_px=14 --picture 'my view'\\''s.png' --at 2600"));
    const QString path = Folder_.path() + "/view.png";
    QStringList words = window.CommandLine(path).split(' ');
    QCOMPARE(words.takeFirst(), QString("traincmp-cli"));
    QCOMPARE(Cli(words).Status, 0);
    QVERIFY(window.Picture() == QImage(path).convertToFormat(QImage::Format_RGB32));
  }

  // The command line takes the companion's rules: bad usage is exit 2 and one line, before any
  // window (here with no display at all).
  void badUsageEndsBeforeAnyWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("length 11") << QStringList{"--length", "11"} << "--length must be a whole number from 1 to 10";
    QTest::newRow("at past the ticks") << QStringList{"--ticks", "100", "--at", "101"} << "--at must be a whole number from 0 to the last tick 100";
    QTest::newRow("spacing for the run") << QStringList{"--set", "spacing_px=2"} << "spacing_px 2 is outside";
    QTest::newRow("unknown parameter") << QStringList{"--set", "speed=3"} << "--set:";
    QTest::newRow("unknown option") << QStringList{"--picture", "x.png"} << "unknown option '--picture'";
    QTest::newRow("missing file") << QStringList{"--scenario", "/nonexistent.toml"} << "/nonexistent.toml";
    QTest::newRow("seed") << QStringList{"--seed", "-1"} << "--seed";
  }
  void badUsageEndsBeforeAnyWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const TCliResult r = Explorer(arguments, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    QCOMPARE(r.Status, 2);
    QVERIFY2(OneLine(r.Err) && r.Err.startsWith("traincmp-explorer: ") && r.Err.contains(message.toUtf8()) &&
                 r.Err.trimmed().endsWith("(see traincmp-explorer --help)"),
             r.Err.constData());
  }

  // Without a display the explorer says so in one line of its own, naming the display, not in
  // Qt's lines about platform plugins, and leaves with 1.
  void withoutADisplayOneLineAndExit1_data() {
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<QString>("message");
    QTest::newRow("no display named") << QStringList{} << "no display to open";
    QTest::newRow("a display that does not answer") << QStringList{"DISPLAY=:9999"}
                                                    << "cannot open the display (could not connect to display :9999)";
    QTest::newRow("X11 asked for, no display") << QStringList{"QT_QPA_PLATFORM=xcb"} << "cannot open the display (could not connect";
  }
  void withoutADisplayOneLineAndExit1() {
    QFETCH(QStringList, set);
    QFETCH(QString, message);
    const TCliResult r = Explorer({"--length", "6"}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, set);
    QCOMPARE(r.Status, 1);
    QVERIFY2(OneLine(r.Err) && r.Err.startsWith("traincmp-explorer: " + message.toUtf8()) && !r.Err.contains("plugin"),
             r.Err.constData());
  }

  // Started with its standard streams closed, the explorer holds them on /dev/null, so that no
  // file it opens or saves gets their descriptors.
  void closedStandardStreamsAreHeld() {
    QProcess process;
    process.start("sh", {"-c", "exec \"$0\" --length 3 --at 100 <&- >&- 2>&-", qEnvironmentVariable("TRAINCMP_EXPLORER")});
    QVERIFY(process.waitForStarted(-1));
    const QString fds = "/proc/" + QString::number(process.processId()) + "/fd/";
    // Held from its first instruction, once the program has started; a limit far beyond its start
    // on a busy machine ends the wait for a hold that never comes.
    QDeadlineTimer limit(120 * 1000);
    auto held = [&] {
      for (const char* fd : {"0", "1", "2"})
        if (QFileInfo(fds + fd).symLinkTarget() != "/dev/null") return false;
      return true;
    };
    while (!held() && !limit.hasExpired() && process.state() == QProcess::Running) QTest::qWait(20);
    const bool wasHeld = held();
    const QString out = QFileInfo(fds + "1").symLinkTarget();
    process.kill();
    process.waitForFinished(-1);
    QVERIFY2(wasHeld, qPrintable("standard output is " + out));
  }

  void commandLineGivesTheRun() {
    const TExplorerRequest r = Parsed({"--length", "6", "--set", "spacing_px=14", "--at", "2600", "--seed", "7"});
    QCOMPARE(r.Run.Length, 6);
    QCOMPARE(r.Run.Scenario.SpacingPx, 14);
    QCOMPARE(r.At, 2600);
    QCOMPARE(r.Run.Seed, uint64_t{7});
    QCOMPARE(Parsed({}).Run.Length, 10);
  }
};

QTEST_MAIN(TestExplorer)
#include "test_explorer.moc"
