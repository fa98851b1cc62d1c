// The main window: its layout, its handlers, when FormCreate runs, the pace of a tick,
// and how a run ends on STOP and on closing the window.
#include <QExposeEvent>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QTest>
#include <algorithm>
#include <functional>

#include <cstring>
#include <memory>

#include "app/form1.h"
#include "app/pacing.h"
#include "display/picture.h"
#include "kinematics/profiles.h"
#include "platform/application.h"
#include "platform/qtfont.h"
#include "sim/state.h"
#include "instant_clock.h"
#include "tables_copy.h"

class TestForm : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase() { Application->DestroyForms(); }

  void windowSettings();
  void controlsAsLaidOut_data();
  void controlsAsLaidOut();
  void textFitsItsControl_data();
  void textFitsItsControl();
  void scrollBarRanges();
  void trainLengthScrollBarSetsLaneTwoLength_data();
  void trainLengthScrollBarSetsLaneTwoLength();
  void speedScrollBarSetsSpeedSetting_data();
  void speedScrollBarSetsSpeedSetting();
  void keysOnFocusedScrollBar_data();
  void keysOnFocusedScrollBar();
  void stopSetsFlagFocusesRunAndShowsPicture();
  void platformExposeRunsFormCreate();
  void programUpdatesDoNotRunFormCreate();
  void repaintKeepsTheTables();
  void tickLength_data();
  void tickLength();
  void waitSleepsBetweenReadingsUntilReleased_data();
  void waitSleepsBetweenReadingsUntilReleased();
  void sleepEndsOnALaterMillisecond();
  void stopDuringRunKeepsThatTicksDots();
  void repaintDuringRunEnablesTrainLength();
  void wholeRunEndsWithoutDots();
  void windowShowsEachTicksPicture();
  void runsNestNoDeeperThanTheBound();
  void closeDuringNestedRunsEndsThemAndClosesWindow();
};

void TestForm::initTestCase() {
  Application->CreateForm(Form1);
  QVERIFY(Form1 != nullptr);
  QCOMPARE(Application->MainForm(), static_cast<TForm*>(Form1));
  Form1->Show();
  QVERIFY(QTest::qWaitForWindowExposed(Form1->Widget()));
}

void TestForm::windowSettings() {
  QCOMPARE(Form1->Caption(), std::string("Orbel Train Creation Algoritm Comparisons"));
  // The outer frame is 939 x 750 at (69, 116) unless the platform's frame is so thick that
  // the client area would no longer hold the whole picture and the logos.
  const QMargins frame = Form1->Widget()->windowHandle()->frameMargins();
  const QSize outer(std::max(939, Form1MinClientWidth + frame.left() + frame.right()),
                    std::max(750, Form1MinClientHeight + frame.top() + frame.bottom()));
  QCOMPARE(Form1->Widget()->frameGeometry(), QRect(QPoint(69, 116), outer));
  QCOMPARE(Form1->ClientHeight(), outer.height() - frame.top() - frame.bottom());
  QVERIFY(Form1->ClientWidth() >= 937);   // the whole picture
  QVERIFY(Form1->ClientHeight() >= 721);  // and the logos
  QCOMPARE(Form1->Font().PixelHeight, 11);
  QVERIFY(!Form1->Font().Bold);
  QCOMPARE(QFontInfo(Form1->Widget()->font()).pixelSize(), 11);
  QVERIFY(!Form1->Image1->Empty());
  QVERIFY(!Form1->Image2->Empty());
  QVERIFY(!Form1->Image3->Empty());
}

void TestForm::controlsAsLaidOut_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QRect>("box");  // as laid out; labels then size themselves to their text
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("fontHeight");  // 0: the form's font
  QTest::addColumn<int>("tabOrder");    // -1: not a tab stop
  QTest::addColumn<int>("created");     // place in the creation order
  // name, kind, left, top, width, height, text, font height, tab order, creation order
  QTest::newRow("Run") << "Run" << "TButton" << QRect(8, 16, 73, 25) << "RUN" << 19 << 0 << 8;
  QTest::newRow("Label2") << "Label2" << "TLabel" << QRect(112, 16, 62, 24) << "TRAIN" << 19 << -1 << 0;
  QTest::newRow("Label3") << "Label3" << "TLabel" << QRect(184, 16, 84, 24) << "LENGTH" << 19 << -1 << 1;
  QTest::newRow("Edit1") << "Edit1" << "TEdit" << QRect(272, 16, 25, 25) << "10" << 16 << 2 << 10;
  QTest::newRow("ScrollBar1") << "ScrollBar1" << "TScrollBar" << QRect(304, 16, 177, 25) << "" << 0 << 1 << 9;
  QTest::newRow("Label5") << "Label5" << "TLabel" << QRect(536, 16, 69, 24) << "SPEED" << 19 << -1 << 2;
  QTest::newRow("Edit2") << "Edit2" << "TEdit" << QRect(608, 16, 41, 25) << "100" << 16 << 5 << 13;
  QTest::newRow("ScrollBar2") << "ScrollBar2" << "TScrollBar" << QRect(656, 16, 185, 25) << "" << 0 << 4 << 12;
  QTest::newRow("Stop") << "Stop" << "TButton" << QRect(848, 16, 73, 25) << "STOP" << 19 << 3 << 11;
  QTest::newRow("Image2") << "Image2" << "TImage" << QRect(8, 648, 129, 73) << "" << 0 << -1 << 4;
  QTest::newRow("Label7") << "Label7" << "TLabel" << QRect(200, 656, 137, 65) << "*" << 16 << -1 << 7;
  QTest::newRow("Image1") << "Image1" << "TImage" << QRect(408, 648, 113, 73) << "" << 0 << -1 << 3;
  QTest::newRow("Label6") << "Label6" << "TLabel" << QRect(584, 656, 137, 65) << "*" << 16 << -1 << 6;
  QTest::newRow("Image3") << "Image3" << "TImage" << QRect(784, 648, 137, 73) << "" << 0 << -1 << 5;
}

void TestForm::controlsAsLaidOut() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QRect, box);
  QFETCH(QString, text);
  QFETCH(int, fontHeight);
  QFETCH(int, tabOrder);
  QFETCH(int, created);
  const std::string id = name.toStdString();
  TControl* control = Form1->FindComponent(id);
  QVERIFY(control != nullptr);
  QCOMPARE(QString(control->ClassName()), kind);
  QCOMPARE(Form1->Components(created), control);
  QCOMPARE(control->Widget()->parentWidget(), Form1->Widget());
  QCOMPARE(QPoint(control->Left(), control->Top()), box.topLeft());
  if (kind == "TLabel") {
    auto* label = static_cast<TLabel*>(control);
    if (text != "*") QCOMPARE(QString::fromStdString(label->Caption()), text);
    QVERIFY(!label->Caption().empty());
    // Sized to the text: the whole text fits, and a wrapped label keeps its width.
    const QSize needed = static_cast<QLabel*>(control->Widget())->sizeHint();
    if (label->WordWrap()) {
      QCOMPARE(control->Width(), box.width());
      QCOMPARE(control->Height(), control->Widget()->heightForWidth(box.width()));
    } else {
      QCOMPARE(QSize(control->Width(), control->Height()), needed);
    }
    QCOMPARE(label->WordWrap(), box.height() > 30);
  } else {
    QCOMPARE(QRect(control->Left(), control->Top(), control->Width(), control->Height()), box);
  }
  if (kind == "TButton") QCOMPARE(QString::fromStdString(static_cast<TButton*>(control)->Caption()), text);
  if (kind == "TEdit") {
    if (name == "Edit2") QCOMPARE(QString::fromStdString(static_cast<TEdit*>(control)->Text()), text);
    QCOMPARE(control->Widget()->focusPolicy(), Qt::StrongFocus);  // accepts typing
  }
  if (fontHeight > 0) {
    QVERIFY(!control->ParentFont());
    QCOMPARE(control->Font().PixelHeight, fontHeight);
    QVERIFY(control->Font().Bold);
    // The face that stands in for the laid-out font, at the pixel size that measures like it.
    QCOMPARE(control->Widget()->font(), QFontOf(control->Font()));
    QVERIFY(QFontInfo(control->Widget()->font()).bold());
  } else {
    QVERIFY(control->ParentFont());
  }
  QCOMPARE(control->TabOrder(), tabOrder);
  // The Tab key goes on to the stop with the next tab order (after the last, the first).
  if (tabOrder >= 0) {
    QWidget* next = control->Widget()->nextInFocusChain();
    int32_t expected = (tabOrder + 1) % 6;
    TControl* nextControl = nullptr;
    for (int32_t i = 0; i < Form1->ComponentCount(); ++i)
      if (Form1->Components(i)->TabOrder() == expected) nextControl = Form1->Components(i);
    QVERIFY(nextControl != nullptr);
    while (next != nextControl->Widget() && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    QCOMPARE(next, nextControl->Widget());
  }
}

// Where a control's text is drawn: the pixels in which the control with its text differs
// from the same control without it, in the form's coordinates.
// The area looked at reaches well past the control, so that text drawn over its edges counts.
QRect InkAround(const QRect& box, const std::function<void(const QString&)>& show, const QString& text) {
  const QRect area = box.adjusted(-16, -8, 16, 8);
  show(QString());
  const QImage bare = Form1->Widget()->grab(area).toImage();
  show(text);
  const QImage shown = Form1->Widget()->grab(area).toImage();
  QRect ink;
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x)
      if (bare.pixel(x, y) != shown.pixel(x, y)) ink |= QRect(x, y, 1, 1);
  return ink.translated(area.topLeft());
}

void TestForm::textFitsItsControl_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("box");  // as laid out
  QTest::addColumn<QStringList>("texts");
  QStringList lengths, speeds;
  for (int i = 1; i <= 10; ++i) lengths << QString::number(i);
  for (int i = 8; i <= 100; ++i) speeds << QString::number(i);
  QTest::newRow("Run") << "Run" << QRect(8, 16, 73, 25) << QStringList{"RUN"};
  QTest::newRow("Label2") << "Label2" << QRect(112, 16, 62, 24) << QStringList{"TRAIN"};
  QTest::newRow("Label3") << "Label3" << QRect(184, 16, 84, 24) << QStringList{"LENGTH"};
  QTest::newRow("Edit1, every train length") << "Edit1" << QRect(272, 16, 25, 25) << lengths;
  QTest::newRow("Label5") << "Label5" << QRect(536, 16, 69, 24) << QStringList{"SPEED"};
  QTest::newRow("Edit2, every speed") << "Edit2" << QRect(608, 16, 41, 25) << speeds;
  QTest::newRow("Stop") << "Stop" << QRect(848, 16, 73, 25) << QStringList{"STOP"};
  QTest::newRow("Label7") << "Label7" << QRect(200, 656, 137, 65) << QStringList{"Funded by its own volunteers"};
  QTest::newRow("Label6") << "Label6" << QRect(584, 656, 137, 65) << QStringList{"Developed by the traincmp team"};
}

// Every caption and echo is drawn whole inside its control as laid out: a label sizes itself
// within its box, and an edit box's or a button's text keeps off its frame on every side.
void TestForm::textFitsItsControl() {
  QFETCH(QString, name);
  QFETCH(QRect, box);
  QFETCH(QStringList, texts);
  TControl* control = Form1->FindComponent(name.toStdString());
  QVERIFY(control != nullptr);
  std::function<void(const QString&)> show;
  QRect inside = box.adjusted(2, 2, -2, -2);  // within the frame, not touching it
  QString kept;
  if (auto* label = dynamic_cast<TLabel*>(control)) {
    show = [label](const QString& text) { label->SetCaption(text.toStdString()); };
    kept = QString::fromStdString(label->Caption());
    inside = box;
  } else if (auto* edit = dynamic_cast<TEdit*>(control)) {
    show = [edit](const QString& text) { edit->SetText(text.toStdString()); };
    kept = QString::fromStdString(edit->Text());
  } else {
    auto* button = dynamic_cast<TButton*>(control);
    QVERIFY(button != nullptr);
    show = [button](const QString& text) { button->SetCaption(text.toStdString()); };
    kept = QString::fromStdString(button->Caption());
  }
  const QFontMetrics metrics(control->Widget()->font());
  for (const QString& text : texts) {
    const QRect ink = InkAround(box, show, text);
    const QRect sized(control->Left(), control->Top(), control->Width(), control->Height());
    show(kept);
    QVERIFY2(inside.contains(ink), qPrintable(QStringLiteral("\"%1\" drawn at (%2, %3) %4 x %5")
                                                  .arg(text).arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
    if (dynamic_cast<TLabel*>(control) != nullptr) {
      QVERIFY(box.contains(sized));
    } else {
      // Drawn whole, not scrolled or cut: as wide as the text's own outline (which may
      // count up to two columns more than antialiasing paints).
      QVERIFY2(ink.width() >= metrics.tightBoundingRect(text).width() - 2, qPrintable(text));
    }
  }
}

void TestForm::scrollBarRanges() {
  QCOMPARE(Form1->ComponentCount(), 14);
  QCOMPARE(Form1->ScrollBar1->Min(), 1);
  QCOMPARE(Form1->ScrollBar1->Max(), 10);
  QCOMPARE(Form1->ScrollBar2->Min(), 8);
  QCOMPARE(Form1->ScrollBar2->Max(), 100);
  QCOMPARE(Form1->ScrollBar2->Position(), 100);
  for (TScrollBar* bar : {Form1->ScrollBar1, Form1->ScrollBar2}) {
    QCOMPARE(bar->SmallChange(), 1);
    QCOMPARE(bar->LargeChange(), 1);
  }
  // Laid out disabled, enabled by the first FormCreate.
  QVERIFY(Form1->ScrollBar1->Enabled());
  QVERIFY(Form1->ScrollBar2->Enabled());
}

void TestForm::trainLengthScrollBarSetsLaneTwoLength_data() {
  QTest::addColumn<int>("position");
  QTest::newRow("1") << 1;
  QTest::newRow("3") << 3;
  QTest::newRow("10") << 10;
}

void TestForm::trainLengthScrollBarSetsLaneTwoLength() {
  QFETCH(int, position);
  Form1->ScrollBar1->SetEnabled(true);
  Form1->ScrollBar1->SetPosition(position == 10 ? 9 : 10);
  Form1->ScrollBar1->SetPosition(position);
  QCOMPARE(TrainLen2, position);
  QCOMPARE(Form1->Edit1->Text(), std::to_string(position));
}

void TestForm::speedScrollBarSetsSpeedSetting_data() {
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("shown");
  QTest::newRow("minimum") << 8 << "8";
  QTest::newRow("middle") << 57 << "57";
  QTest::newRow("maximum") << 100 << "100";
}

void TestForm::speedScrollBarSetsSpeedSetting() {
  QFETCH(int, position);
  QFETCH(QString, shown);
  Form1->ScrollBar2->SetPosition(position == 100 ? 99 : 100);
  Form1->ScrollBar2->SetPosition(position);
  QCOMPARE(SpeedSetting, position);
  QCOMPARE(QString::fromStdString(Form1->Edit2->Text()), shown);
}

void TestForm::keysOnFocusedScrollBar_data() {
  QTest::addColumn<QString>("bar");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("to");
  // Left and Down lower the value, Right and Up raise it, by one and within the range.
  struct Case {
    const char* bar;
    int from;
    Qt::Key key;
    const char* keyName;
    int to;
  };
  const Case cases[] = {
      {"ScrollBar1", 5, Qt::Key_Left, "Left", 4},    {"ScrollBar1", 5, Qt::Key_Down, "Down", 4},
      {"ScrollBar1", 5, Qt::Key_Right, "Right", 6},  {"ScrollBar1", 5, Qt::Key_Up, "Up", 6},
      {"ScrollBar1", 1, Qt::Key_Left, "Left", 1},    {"ScrollBar1", 1, Qt::Key_Up, "Up", 2},
      {"ScrollBar1", 10, Qt::Key_Right, "Right", 10}, {"ScrollBar1", 10, Qt::Key_Down, "Down", 9},
      {"ScrollBar1", 5, Qt::Key_Home, "Home", 1},    {"ScrollBar1", 5, Qt::Key_End, "End", 10},
      {"ScrollBar2", 50, Qt::Key_Left, "Left", 49},  {"ScrollBar2", 50, Qt::Key_Down, "Down", 49},
      {"ScrollBar2", 50, Qt::Key_Right, "Right", 51}, {"ScrollBar2", 50, Qt::Key_Up, "Up", 51},
      {"ScrollBar2", 8, Qt::Key_Down, "Down", 8},    {"ScrollBar2", 100, Qt::Key_Up, "Up", 100},
      {"ScrollBar2", 50, Qt::Key_Home, "Home", 8},   {"ScrollBar2", 50, Qt::Key_End, "End", 100},
  };
  for (const Case& c : cases)
    QTest::addRow("%s %d %s", c.bar, c.from, c.keyName) << c.bar << c.from << int(c.key) << c.to;
}

// A key on the focused scroll bar moves it, and its handler follows as for a click.
void TestForm::keysOnFocusedScrollBar() {
  QFETCH(QString, bar);
  QFETCH(int, from);
  QFETCH(int, key);
  QFETCH(int, to);
  auto* scrollBar = static_cast<TScrollBar*>(Form1->FindComponent(bar.toStdString()));
  QVERIFY(scrollBar != nullptr);
  scrollBar->SetEnabled(true);
  scrollBar->SetPosition(from);
  scrollBar->SetFocus();
  QVERIFY(scrollBar->Focused());
  TrainLen2 = 0;
  SpeedSetting = 0;
  Form1->Edit1->SetText("");
  Form1->Edit2->SetText("");
  QTest::keyClick(scrollBar->Widget(), static_cast<Qt::Key>(key));
  QCOMPARE(scrollBar->Position(), to);
  if (to != from) {
    // The change went through OnChange: the lane-2 length or the speed, and its edit box.
    const bool trainLength = scrollBar == Form1->ScrollBar1;
    QCOMPARE(trainLength ? TrainLen2 : SpeedSetting, to);
    QCOMPARE((trainLength ? Form1->Edit1 : Form1->Edit2)->Text(), std::to_string(to));
  }
  Form1->ScrollBar2->SetPosition(100);
}

void TestForm::stopSetsFlagFocusesRunAndShowsPicture() {
  StopFlag = false;
  Form1->ScrollBar1->SetEnabled(false);
  Form1->Edit2->SetFocus();
  QVERIFY(Bitmap != nullptr);
  Bitmap->Canvas->SetBrushColor(Blue);
  Bitmap->Canvas->Ellipse(300, 200, 320, 220);  // something new to copy into the window
  Form1->Stop->Click();
  QVERIFY(StopFlag);
  QVERIFY(Form1->Run->Focused());
  QVERIFY(Form1->ScrollBar1->Enabled());
  const QImage shown = Form1->Widget()->grab(QRect(0, 50, 937, 600)).toImage();
  QCOMPARE(shown.pixel(310, 210), PixelOf(Blue));
  QCOMPARE(shown.pixel(5, 5), PixelOf(clSilver));
  StopFlag = false;
}

void TestForm::platformExposeRunsFormCreate() {
  Form1->Edit1->SetText("3");
  Form1->ScrollBar1->SetEnabled(false);
  Bitmap->Canvas->SetBrushColor(Blue);
  Bitmap->Canvas->Ellipse(0, 0, 50, 50);
  // The platform shows the window again, as after a restore from minimised.
  Form1->Widget()->hide();
  Form1->Widget()->show();
  QVERIFY(QTest::qWaitForWindowExposed(Form1->Widget()));
  QCoreApplication::processEvents();
  QCOMPARE(Form1->Edit1->Text(), std::string("10"));
  QVERIFY(Form1->ScrollBar1->Enabled());
  QCOMPARE(Bitmap->Pixel(25, 25), clSilver);  // a new blank picture

  // An expose request for part of the window (a covered part uncovered).
  Form1->Edit1->SetText("4");
  QExposeEvent expose(QRegion(0, 0, 100, 100));
  QCoreApplication::sendEvent(Form1->Widget()->windowHandle(), &expose);
  QCOMPARE(Form1->Edit1->Text(), std::string("10"));
}

void TestForm::programUpdatesDoNotRunFormCreate() {
  Form1->Edit1->SetText("3");
  Form1->ScrollBar1->SetEnabled(false);
  Form1->Edit2->SetText("55");
  Form1->ScrollBar2->SetPosition(40);
  ShowPicture();
  Form1->Widget()->update();
  Form1->Widget()->repaint();
  QTest::qWait(50);
  QCOMPARE(Form1->Edit1->Text(), std::string("3"));
  QVERIFY(!Form1->ScrollBar1->Enabled());
  Form1->ScrollBar2->SetPosition(100);
  Form1->ScrollBar1->SetEnabled(true);
}

// A repaint builds no table again: the first FormCreate built them all, and every one is
// still there, with the bits a whole build gives it.
void TestForm::repaintKeepsTheTables() {
  const uint32_t builds = ProfileBuilds;
  Form1->Edit1->SetText("6");
  QExposeEvent expose(QRegion(0, 0, 100, 100));
  QCoreApplication::sendEvent(Form1->Widget()->windowHandle(), &expose);
  QCOMPARE(Form1->Edit1->Text(), std::string("10"));  // it ran
  QCOMPARE(ProfileBuilds, builds);
  auto kept = std::make_unique<TTablesCopy>();
  CopyTables(*kept);
  BuildProfiles();
  auto built = std::make_unique<TTablesCopy>();
  CopyTables(*built);
  QVERIFY(std::memcmp(kept.get(), built.get(), sizeof(TTablesCopy)) == 0);
}

void TestForm::tickLength_data() {
  QTest::addColumn<int>("speed");
  QTest::addColumn<int>("ms");
  QTest::newRow("real time") << 8 << 56;
  QTest::newRow("9: 49.38") << 9 << 49;
  QTest::newRow("16") << 16 << 28;
  QTest::newRow("top speed") << 100 << 4;
}

void TestForm::tickLength() {
  QFETCH(int, speed);
  QFETCH(int, ms);
  QCOMPARE(TickMsFor(speed), ms);
}

// A clock that hands out a fixed series of readings and logs every reading (R) and every
// pause (P) the wait takes.
namespace FakeClock {
QVector<int> Readings;
int Next = 0;
QString Log;
int32_t Read() {
  Log += 'R';
  return Readings.at(std::min<int>(Next++, Readings.size() - 1));
}
void Pause() { Log += 'P'; }
}  // namespace FakeClock

void TestForm::waitSleepsBetweenReadingsUntilReleased_data() {
  QTest::addColumn<int>("lastTickMs");
  QTest::addColumn<int>("tickMs");
  QTest::addColumn<QVector<int>>("readings");
  QTest::addColumn<int>("released");
  QTest::addColumn<QString>("log");
  QTest::newRow("released on the reading that completes the interval")
      << 1000 << 4 << QVector<int>{1000, 1001, 1003, 1004, 1005} << 1004 << "RPRPRPR";
  QTest::newRow("the same reading again and again") << 0 << 1 << QVector<int>{0, 0, 0, 1} << 1 << "RPRPRPR";
  QTest::newRow("a reading well past the interval is the release")
      << 1000 << 56 << QVector<int>{1001, 1050, 1060, 1061} << 1060 << "RPRPR";
  QTest::newRow("interval over at the first reading: no pause") << 1000 << 4 << QVector<int>{1009} << 1009 << "R";
  QTest::newRow("clock wraps in 32 bits")
      << 2147483646 << 4 << QVector<int>{2147483647, -2147483647, -2147483646, -2147483645} << -2147483646
      << "RPRPR";
}

void TestForm::waitSleepsBetweenReadingsUntilReleased() {
  QFETCH(int, lastTickMs);
  QFETCH(int, tickMs);
  QFETCH(QVector<int>, readings);
  QFETCH(int, released);
  QFETCH(QString, log);
  FakeClock::Readings = readings;
  FakeClock::Next = 0;
  FakeClock::Log.clear();
  QCOMPARE(WaitForTick(lastTickMs, tickMs, FakeClock::Read, FakeClock::Pause), released);
  QCOMPARE(FakeClock::Log, log);
}

// The wait's pause lets the real clock move on: after it, the millisecond clock reads later.
void TestForm::sleepEndsOnALaterMillisecond() {
  for (int i = 0; i < 5; ++i) {
    const int32_t before = NowMs();
    SleepToNextMs();
    QVERIFY(MsBetween(before, NowMs()) >= 1);
  }
}

void TestForm::stopDuringRunKeepsThatTicksDots() {
  Form1->ScrollBar2->SetPosition(100);
  Form1->ScrollBar1->SetEnabled(true);
  Form1->ScrollBar1->SetPosition(4);
  bool stopFocusedDuringRun = false, trainLengthLocked = false;
  QTimer::singleShot(400, [&] {
    stopFocusedDuringRun = Form1->Stop->Focused();
    trainLengthLocked = !Form1->ScrollBar1->Enabled();
    Form1->Stop->Click();
  });
  Form1->Run->Click();
  QVERIFY(stopFocusedDuringRun);
  QVERIFY(trainLengthLocked);
  QVERIFY(!Form1->Running());
  QVERIFY(Tick > 18 && Tick < 5000);
  // Nothing moved after the tick's dots were drawn: every vehicle on the visible track
  // is still in the picture, in its colour.
  int32_t onTrack = 0;
  for (int32_t lane = 1; lane <= 2; ++lane)
    for (int32_t k = 1; k <= VehicleCount; ++k) {
      const TVehicle* vehicles = lane == 1 ? Lane1 : Lane2;
      int32_t x, y;
      if (!PositionToPoint(vehicles[k].Pos, lane == 1 ? Lane1Offset : Lane2Offset, x, y) || x >= 933) continue;
      if (y >= PictureHeight) continue;
      // A later vehicle of the same lane may cover this one; only the last one at a spot counts.
      bool covered = false;
      for (int32_t j = k + 1; j <= VehicleCount && !covered; ++j) {
        int32_t x2, y2;
        covered = PositionToPoint(vehicles[j].Pos, lane == 1 ? Lane1Offset : Lane2Offset, x2, y2) &&
                  std::abs(x2 - x) <= 4 && y2 == y;
      }
      if (covered) continue;
      QCOMPARE(Bitmap->Pixel(x, y), vehicles[k].Color);
      ++onTrack;
    }
  QVERIFY(onTrack > 0);
}

void TestForm::repaintDuringRunEnablesTrainLength() {
  bool enabledByRepaint = false;
  QTimer::singleShot(100, [] {
    Form1->Widget()->hide();
    Form1->Widget()->show();
  });
  QTimer::singleShot(300, [&] {
    enabledByRepaint = Form1->ScrollBar1->Enabled();
    StopFlag = true;
  });
  Form1->Run->Click();
  QVERIFY(enabledByRepaint);
}

// A run that is not stopped performs all 5000 ticks; the last tick's dots were erased and
// are not drawn again, so the picture keeps lines, labels and train numbers but no dot.
void TestForm::wholeRunEndsWithoutDots() {
  InstantTicks instant;
  Form1->ScrollBar2->SetPosition(100);
  Form1->ScrollBar1->SetEnabled(true);
  Form1->ScrollBar1->SetPosition(2);
  Form1->Run->Click();
  QVERIFY(!StopFlag);
  QCOMPARE(Tick, 5000);
  QVERIFY(!Form1->ScrollBar1->Enabled());  // stays disabled until STOP or a repaint
  int32_t splitting = 0;
  for (int32_t k = 1; k <= VehicleCount; ++k) splitting += Lane1[k].Splitting;
  QVERIFY(splitting > 0);  // the run reached the end of the track
  const TColor dotColours[] = {Green, Yellow, Lime, Olive, Red, White, Blue};
  for (int32_t y = 0; y < PictureHeight; ++y)
    for (int32_t x = 0; x < PictureWidth; ++x)
      for (TColor c : dotColours)
        if (Bitmap->Pixel(x, y) == c) QFAIL(qPrintable(QString("a dot colour at (%1, %2)").arg(x).arg(y)));
}

// A tick shows only what changed in the picture, and yet what the window has on screen at the
// tick's message point is the whole picture, pixel for pixel: looked at through the first
// 1500 ticks of a run, at every tick around the times the first vehicle moves on to the next
// row of the track and at every seventh tick besides.
void TestForm::windowShowsEachTicksPicture() {
  InstantTicks instant;
  Form1->ScrollBar2->SetPosition(100);
  Form1->ScrollBar1->SetEnabled(true);
  Form1->ScrollBar1->SetPosition(10);
  QScreen* screen = Form1->Widget()->windowHandle()->screen();
  // The logos reach two rows into the picture's area and lie above it.
  QRegion visible(0, 0, PictureWidth, PictureHeight);
  for (int32_t i = 0; i < Form1->ComponentCount(); ++i)
    visible -= Form1->Components(i)->Widget()->geometry().translated(-PictureLeft, -PictureTop);
  QString failure;
  int32_t lastSeen = -1, rowOfFirst = -1, rowChangedAt = 0, rowChanges = 0, compared = 0;
  QTimer watcher;
  watcher.setInterval(0);
  connect(&watcher, &QTimer::timeout, this, [&] {
    // The message point before the first tick comes before anything of the run is shown.
    if (lastSeen < 0) lastSeen = Tick;
    if (Tick == lastSeen) return;
    lastSeen = Tick;
    if (Tick > 1500 || !failure.isEmpty()) {
      Form1->Stop->Click();
      return;
    }
    int32_t x, y;
    if (PositionToPoint(Lane1[1].Pos, Lane1Offset, x, y) && y != rowOfFirst) {
      rowChanges += rowOfFirst >= 0;
      rowOfFirst = y;
      rowChangedAt = Tick;
    }
    if (Tick % 7 != 0 && Tick - rowChangedAt > 20) return;
    const QImage onScreen = screen->grabWindow(Form1->Widget()->winId(), PictureLeft, PictureTop, PictureWidth,
                                               PictureHeight).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& picture = static_cast<const TBitmap&>(*Bitmap).Image();  // read, not drawn into
    ++compared;
    for (int32_t j = 0; j < PictureHeight && failure.isEmpty(); ++j) {
      if (std::memcmp(onScreen.constScanLine(j), picture.constScanLine(j), PictureWidth * 4) == 0) continue;
      for (int32_t i = 0; i < PictureWidth && failure.isEmpty(); ++i)
        if (onScreen.pixel(i, j) != picture.pixel(i, j) && visible.contains(QPoint(i, j)))
          failure = QString("tick %1: (%2, %3) on screen differs from the picture").arg(Tick).arg(i).arg(j);
    }
  });
  watcher.start();
  Form1->Run->Click();
  watcher.stop();
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
  QVERIFY(rowChanges >= 2);
  QVERIFY(compared > 200);
}

// RUN keeps being clicked, once at every message point of the innermost run, as a queue of
// clicks would arrive: runs nest up to the bound, the clicks beyond it are ignored, and STOP
// then ends every run.
void TestForm::runsNestNoDeeperThanTheBound() {
  Form1->ScrollBar2->SetPosition(100);
  const int32_t clicks = 5 * MaxRunDepth;
  int32_t clicked = 0, deepest = 0;
  std::function<void()> clickRun = [&] {
    deepest = std::max(deepest, Form1->RunDepth());
    if (clicked == clicks) {
      Form1->Stop->Click();
      return;
    }
    ++clicked;
    QTimer::singleShot(0, clickRun);  // the next click, at the next message point
    Form1->Run->Click();
  };
  QTimer::singleShot(0, clickRun);
  Form1->Run->Click();
  QCOMPARE(clicked, clicks);
  QCOMPARE(deepest, MaxRunDepth);
  QVERIFY(StopFlag);
  QVERIFY(!Form1->Running());
  // A click after all that starts a run as usual, at the first level.
  int32_t depthOfNextRun = 0;
  QTimer::singleShot(0, [&] {
    depthOfNextRun = Form1->RunDepth();
    Form1->Stop->Click();
  });
  Form1->Run->Click();
  QCOMPARE(depthOfNextRun, 1);
  QVERIFY(!Form1->Running());
}

void TestForm::closeDuringNestedRunsEndsThemAndClosesWindow() {
  int32_t depthWhenClosing = 0;
  // RUN clicked during a run starts an inner run; the close comes while both are running.
  QTimer::singleShot(100, [] { Form1->Run->Click(); });
  QTimer::singleShot(300, [&] {
    depthWhenClosing = Form1->RunDepth();
    Form1->Close();
  });
  Form1->Run->Click();
  QCOMPARE(depthWhenClosing, 2);
  QVERIFY(StopFlag);
  QVERIFY(Form1->CloseRequested());
  QVERIFY(!Form1->Running());
  QVERIFY(!Form1->Visible());  // closed once the outer run returned
  Form1->Run->Click();         // no new run once the window is closing
  QVERIFY(!Form1->Running());
}

QTEST_MAIN(TestForm)
#include "test_form.moc"
