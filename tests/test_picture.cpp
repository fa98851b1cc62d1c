// The track picture: where vehicles are drawn, the lane lines, erasing, the kilometre
// labels, and the pixel-level canvas and JPEG decoder underneath.
#include <algorithm>
#include <cstring>
#include <utility>

#include <QFile>
#include <QTest>
#include <vector>

#include "base/random.h"
#include "display/picture.h"
#include "platform/graphics.h"
#include "platform/jpeg.h"
#include "kinematics/profiles.h"
#include "sim/driver.h"
#include "sim/lanes.h"
#include "sim/state.h"

namespace {

constexpr TColor Marker = 0x3366CC;

void ClearLanes() {
  for (int32_t k = 0; k <= VehicleCount; ++k) {
    Lane1[k] = TVehicle{};
    Lane2[k] = TVehicle{};
    Lane1[k].Pos = -18.0L * k - 18.0L;
    Lane2[k].Pos = -18.0L * k - 18.0L;
  }
}

bool OnLaneLine(int32_t y) {
  return y < 12 * RowPitch && (y % RowPitch == Lane1Offset || y % RowPitch == Lane2Offset);
}

// The picture is silver but for the lane lines, which are black across the whole width.
bool OnlyLaneLines(const TBitmap& picture) {
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x)
      if (picture.Pixel(x, y) != (OnLaneLine(y) ? clBlack : clSilver)) return false;
  return true;
}

QByteArray ReadAsset(const char* name) {
  QFile file(QStringLiteral(TRAINCMP_ASSETS "/") + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace

class TestPicture : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    SetPalette();
    SetRunConstants();
    ClearLanes();
    CreatePicture();
  }

  void newPictureIsSilver();
  void laneLinesCoverTwelveRows();
  void vehiclePositionMapsToPoint_data();
  void vehiclePositionMapsToPoint();
  void dotIsRoundNineByNine();
  void higherIndexIsOnTop();
  void eraseLeavesSilverWithGapsInLines();
  void kmLabelsWrittenOverBrush();
  void lineLeavesEndPoint_data();
  void lineLeavesEndPoint();
  void brakingTrainWritesItsNumber();
  void dotColoursShowTheStates();
  void changesCoverWhatWasDrawn_data();
  void changesCoverWhatWasDrawn();
  void changesOfWholeTicks();
  void jpegDecodesGoodPicture();
  void jpegRefusesDamagedData_data();
  void jpegRefusesDamagedData();
};

void TestPicture::newPictureIsSilver() {
  Bitmap->Canvas->SetBrushColor(Marker);
  Bitmap->Canvas->Ellipse(10, 10, 30, 30);
  CreatePicture();
  QVERIFY(Bitmap != nullptr);
  QCOMPARE(Bitmap->Width(), 937);
  QCOMPARE(Bitmap->Height(), 600);
  for (int32_t y = 0; y < Bitmap->Height(); ++y)
    for (int32_t x = 0; x < Bitmap->Width(); ++x)
      if (Bitmap->Pixel(x, y) != clSilver) QFAIL(qPrintable(QStringLiteral("not silver at %1,%2").arg(x).arg(y)));
  QCOMPARE(Bitmap->Canvas->BrushColor(), clSilver);
}

void TestPicture::laneLinesCoverTwelveRows() {
  DrawTrack();  // every vehicle still queued
  QVERIFY(OnlyLaneLines(*Bitmap));
  QCOMPARE(Bitmap->Pixel(0, 20), clBlack);
  QCOMPARE(Bitmap->Pixel(936, 580), clBlack);
}

void TestPicture::vehiclePositionMapsToPoint_data() {
  QTest::addColumn<double>("pos");
  QTest::addColumn<int>("lane");
  QTest::addColumn<bool>("drawn");
  QTest::addColumn<int>("x");
  QTest::addColumn<int>("y");
  QTest::newRow("queued -0.3") << -0.3 << 1 << false << 0 << 0;
  QTest::newRow("start lane 1") << 0.0 << 1 << true << 0 << 20;
  QTest::newRow("start lane 2") << 0.0 << 2 << true << 0 << 30;
  QTest::newRow("938.6 wraps to row 2") << 938.6 << 1 << true << 0 << 70;
  QTest::newRow("2252.4 under 1 km") << 2252.4 << 1 << true << 374 << 120;
  QTest::newRow("2252.4 lane 2") << 2252.4 << 2 << true << 374 << 130;
  QTest::newRow("tie 2.5 to even") << 2.5 << 1 << true << 2 << 20;
  QTest::newRow("tie 3.5 to even") << 3.5 << 1 << true << 4 << 20;
  QTest::newRow("last column of row 1") << 936.0 << 1 << true << 936 << 20;
  QTest::newRow("last row") << 11267.0 << 2 << true << 938 << 580;
}

void TestPicture::vehiclePositionMapsToPoint() {
  QFETCH(double, pos);
  QFETCH(int, lane);
  QFETCH(bool, drawn);
  QFETCH(int, x);
  QFETCH(int, y);
  TVehicle* vehicles = lane == 1 ? Lane1 : Lane2;
  vehicles[7].Pos = static_cast<long double>(pos);
  vehicles[7].Color = Marker;
  DrawTrack();
  if (!drawn) {
    QVERIFY(OnlyLaneLines(*Bitmap));
    return;
  }
  int32_t px = -1, py = -1;
  QVERIFY(PositionToPoint(vehicles[7].Pos, lane == 1 ? Lane1Offset : Lane2Offset, px, py));
  QCOMPARE(px, x);
  QCOMPARE(py, y);
  // The dot's centre and the ends of its middle row, where they fall inside the picture.
  for (const int32_t dx : {-4, 0, 4})
    if (x + dx >= 0 && x + dx < Bitmap->Width()) QCOMPARE(Bitmap->Pixel(x + dx, y), Marker);
  if (x - 5 >= 0) QCOMPARE(Bitmap->Pixel(x - 5, y), clBlack);
}

void TestPicture::dotIsRoundNineByNine() {
  Lane1[1].Pos = 100.0L;
  Lane1[1].Color = Marker;
  DrawTrack();
  // Covered pixels of the disc around (100, 20), row by row from y = 16 to 24.
  const int32_t halfWidths[9] = {2, 3, 4, 4, 4, 4, 4, 3, 2};
  for (int32_t j = 0; j < 9; ++j) {
    const int32_t y = 16 + j, half = halfWidths[j];
    for (int32_t x = 94; x <= 106; ++x) {
      const bool inside = x >= 100 - half && x <= 100 + half;
      const TColor outside = y == 20 ? clBlack : clSilver;
      QCOMPARE(Bitmap->Pixel(x, y), inside ? Marker : outside);
    }
  }
  QCOMPARE(Bitmap->Pixel(100, 15), clSilver);
  QCOMPARE(Bitmap->Pixel(100, 25), clSilver);
}

void TestPicture::higherIndexIsOnTop() {
  Lane2[40].Pos = 500.2L;
  Lane2[40].Color = Red;
  Lane2[41].Pos = 499.8L;
  Lane2[41].Color = Blue;
  DrawTrack();
  QCOMPARE(Bitmap->Pixel(500, 30), Blue);
  Lane2[41].Pos = -1.0L;  // the lower index alone shows again
  CreatePicture();
  DrawTrack();
  QCOMPARE(Bitmap->Pixel(500, 30), Red);
}

void TestPicture::eraseLeavesSilverWithGapsInLines() {
  for (int32_t k = 1; k <= VehicleCount; ++k) {
    Lane1[k].Pos = 11.3L * k;
    Lane1[k].Color = Marker;
    Lane2[k].Pos = 7.7L * k + 3.0L;
    Lane2[k].Color = White;
  }
  DrawTrack();
  EraseDots();
  int32_t gaps = 0;
  for (int32_t y = 0; y < Bitmap->Height(); ++y)
    for (int32_t x = 0; x < Bitmap->Width(); ++x) {
      const TColor c = Bitmap->Pixel(x, y);
      if (c == clSilver) {
        gaps += OnLaneLine(y) ? 1 : 0;
        continue;
      }
      QVERIFY2(c == clBlack && OnLaneLine(y), qPrintable(QStringLiteral("left at %1,%2").arg(x).arg(y)));
    }
  QVERIFY(gaps > 0);
  QCOMPARE(Bitmap->Pixel(113, 20), clSilver);  // vehicle 10 of lane 1 was here
  QCOMPARE(Bitmap->Canvas->BrushColor(), clSilver);
}

void TestPicture::kmLabelsWrittenOverBrush() {
  WriteKmLabels();
  struct Box {
    int32_t Left, Top;
  };
  const Box boxes[] = {{375, 105}, {750, 205}, {188, 355}, {563, 455}, {900, 555}};
  for (const Box& box : boxes) {
    int32_t ink = 0;
    for (int32_t y = box.Top; y < box.Top + 12; ++y)
      for (int32_t x = box.Left; x < std::min<int32_t>(box.Left + 30, 937); ++x)
        ink += Bitmap->Pixel(x, y) != clSilver ? 1 : 0;
    QVERIFY2(ink > 10, qPrintable(QStringLiteral("no text at %1,%2").arg(box.Left).arg(box.Top)));
    QCOMPARE(Bitmap->Pixel(box.Left - 2, box.Top + 5), clSilver);
  }
  // Text stands on a box of the brush colour.
  Bitmap->Canvas->SetBrushColor(Marker);
  Bitmap->Canvas->TextOut(20, 300, "12");
  QCOMPARE(Bitmap->Pixel(20, 300), Marker);
  QCOMPARE(Bitmap->Pixel(19, 300), clSilver);
}

void TestPicture::lineLeavesEndPoint_data() {
  QTest::addColumn<int>("x0");
  QTest::addColumn<int>("y0");
  QTest::addColumn<int>("x1");
  QTest::addColumn<int>("y1");
  QTest::addColumn<QString>("row");  // what row 2 of the 12 x 5 picture looks like
  QTest::newRow("rightwards") << 2 << 2 << 7 << 2 << "..#####.....";
  QTest::newRow("leftwards") << 7 << 2 << 2 << 2 << "...#####....";
  QTest::newRow("past the edges") << -5 << 2 << 20 << 2 << "############";
  QTest::newRow("no length") << 4 << 2 << 4 << 2 << "............";
  QTest::newRow("downwards") << 3 << 0 << 3 << 2 << "............";
  QTest::newRow("downwards through") << 3 << 0 << 3 << 4 << "...#........";
}

void TestPicture::lineLeavesEndPoint() {
  QFETCH(int, x0);
  QFETCH(int, y0);
  QFETCH(int, x1);
  QFETCH(int, y1);
  QFETCH(QString, row);
  TBitmap picture;
  picture.Canvas->SetBrushColor(clWhite);
  picture.SetSize(12, 5);
  picture.Canvas->MoveTo(x0, y0);
  picture.Canvas->LineTo(x1, y1);
  QString seen;
  for (int32_t x = 0; x < 12; ++x) seen += picture.Pixel(x, 2) == clBlack ? '#' : '.';
  QCOMPARE(seen, row);
  // With a clear pen the pen moves but nothing is drawn.
  picture.Canvas->SetPenStyle(TPenStyle::psClear);
  picture.Canvas->MoveTo(0, 4);
  picture.Canvas->LineTo(11, 4);
  QCOMPARE(picture.Pixel(5, 4), clWhite);
}

void TestPicture::jpegDecodesGoodPicture() {
  const QByteArray data = ReadAsset("logo-left.jpg");
  QVERIFY(!data.isEmpty());
  const TDecodedImage image = DecodeJpeg(reinterpret_cast<const uint8_t*>(data.constData()),
                                         static_cast<size_t>(data.size()));
  QCOMPARE(image.Width, 258);
  QCOMPARE(image.Height, 146);
  QCOMPARE(image.Pixels.size(), size_t{258 * 146});
  // The dark blue background (0x1F3A5F) in a corner, within JPEG's loss.
  const uint32_t corner = image.Pixels[2 * 258 + 2];
  QVERIFY(std::abs(int((corner >> 16) & 0xFF) - 0x1F) <= 6);
  QVERIFY(std::abs(int((corner >> 8) & 0xFF) - 0x3A) <= 6);
  QVERIFY(std::abs(int(corner & 0xFF) - 0x5F) <= 6);
}

void TestPicture::jpegRefusesDamagedData_data() {
  const QByteArray good = ReadAsset("logo-centre.jpg");
  QTest::addColumn<QByteArray>("data");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("not a JPEG") << QByteArray("GIF89a this is not a jpeg at all", 32);
  QTest::newRow("start marker only") << QByteArray("\xFF\xD8\xFF", 3);
  QTest::newRow("cut after the header") << good.left(400);
  QTest::newRow("cut in the middle") << good.left(good.size() / 2);
  QByteArray scrambled = good;
  for (int i = 2; i < 200; ++i) scrambled[i] = static_cast<char>(i * 37);
  QTest::newRow("scrambled header") << scrambled;
}

void TestPicture::jpegRefusesDamagedData() {
  QFETCH(QByteArray, data);
  const TDecodedImage image =
      DecodeJpeg(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
  QVERIFY(image.Empty());
  QVERIFY(image.Pixels.empty());
}

void TestPicture::brakingTrainWritesItsNumber() {
  // Trains of 3 brake at 4480 m: the number goes to (4480 mod 937, 500) = (732, 500).
  BuildProfiles();
  CreatePicture();
  SetUpLanes(3);
  auto textPixels = [] {
    int dark = 0;  // text pixels: anything but the silver background
    for (int y = 500; y < 515; ++y)
      for (int x = 732; x < 760; ++x) dark += Bitmap->Pixel(x, y) != Silver;
    return dark;
  };
  for (int t = 1; t <= 2231; ++t) {
    SimulateTick(t);
    WriteTrainNumbers();
  }
  QCOMPARE(textPixels(), 0);
  QVERIFY(Lane1[3].Cruising);
  SimulateTick(2232);
  WriteTrainNumbers();
  QVERIFY(Lane1[3].Braking);
  QVERIFY(textPixels() > 5);
  // Nothing is written left of the point.
  for (int y = 500; y < 515; ++y) QCOMPARE(Bitmap->Pixel(731, y), Silver);
}

// Each dot is drawn in the colour of its vehicle's state, in both lanes, through a run of
// short trains: while forming its starting colour (green, black or yellow), white for a
// lane-1 leader and once forming is over; red while accelerating; white while cruising;
// blue while braking; its home colour while splitting (olive, black or lime in lane 1,
// green, black or yellow in lane 2). Checked at the centre of every dot that no later
// vehicle covers, every few ticks until every state, and forming dots in their starting
// colours, have been seen in both lanes.
void TestPicture::dotColoursShowTheStates() {
  BuildProfiles();
  RandSeed(7);
  SetUpLanes(2);
  const std::vector<TColor> startColours{Green, Black, Yellow};
  const std::vector<TColor> homeColours[MaxLaneCount] = {{Olive, Black, Lime}, {Green, Black, Yellow}};
  auto among = [](TColor c, const std::vector<TColor>& colours) {
    return std::find(colours.begin(), colours.end(), c) != colours.end();
  };
  std::vector<TColor> start[MaxLaneCount];
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    for (int32_t k = 0; k <= VehicleCount; ++k) start[lane].push_back(Lanes[lane].Vehicles[k].Color);
  bool seen[MaxLaneCount][StateCount] = {}, seenStarting[MaxLaneCount] = {};
  std::vector<int32_t> top(static_cast<size_t>(PictureWidth * PictureHeight));
  auto allSeen = [&] {
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      if (!seenStarting[lane]) return false;
      for (bool s : seen[lane])
        if (!s) return false;
    }
    return true;
  };
  for (int32_t t = 1; t <= LastTick && !allSeen(); ++t) {
    SimulateTick(t);
    if (t % 10 != 0) continue;
    CreatePicture();
    DrawTrack();
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      const TVehicle* vehicles = Lanes[lane].Vehicles;
      const int32_t offset = lane == 0 ? Lane1Offset : Lane2Offset;
      // Which vehicle's dot is on top at the centre of each dot: the last one drawn there.
      std::fill(top.begin(), top.end(), 0);
      auto centre = [&](int32_t k, int32_t& x, int32_t& y) {
        return PositionToPoint(vehicles[k].Pos, offset, x, y) && x < PictureWidth && y < PictureHeight;
      };
      for (int32_t k = 1; k <= VehicleCount; ++k) {
        int32_t x, y;
        if (!centre(k, x, y)) continue;
        for (int32_t i = std::max(0, x - 4); i <= std::min(PictureWidth - 1, x + 4); ++i)
          top[static_cast<size_t>(y * PictureWidth + i)] = k;
      }
      for (int32_t k = 1; k <= VehicleCount; ++k) {
        int32_t x, y;
        if (!centre(k, x, y) || top[static_cast<size_t>(y * PictureWidth + x)] != k) continue;
        const TVehicle& v = vehicles[k];
        const TColor drawn = Bitmap->Pixel(x, y);
        const TState state = StateOf(v);
        bool right = false;
        switch (state) {
          case TState::Forming:
            seenStarting[lane] = seenStarting[lane] || drawn != White;
            right = drawn == White || (drawn == start[lane][static_cast<size_t>(k)] && among(drawn, startColours) &&
                                       !(lane == 0 && v.Seat == 1));
            break;
          case TState::Accelerating: right = drawn == Red; break;
          case TState::Cruising: right = drawn == White; break;
          case TState::Braking: right = drawn == Blue; break;
          case TState::Splitting: right = drawn == v.HomeColor && among(drawn, homeColours[lane]); break;
        }
        QVERIFY2(right, qPrintable(QStringLiteral("tick %1, lane %2, vehicle %3 %4 drawn 0x%5")
                                       .arg(t).arg(lane + 1).arg(k).arg(StateName(state))
                                       .arg(drawn, 6, 16, QLatin1Char('0'))));
        seen[lane][static_cast<int>(state)] = true;
      }
    }
  }
  QVERIFY2(allSeen(), "a state, or forming in a starting colour, not seen in both lanes");
}

namespace {

// Drawing into a picture that has been shown, as a window would show it again.
struct TDrawing {
  const char* Name;
  void (*Draw)(TBitmap& picture);
  bool ChangesPixels;
};

const TDrawing Drawings[] = {
    {"a dot", [](TBitmap& p) { p.Canvas->SetBrushColor(Blue); p.Canvas->Ellipse(100, 40, 108, 48); }, true},
    {"a dot over the corner", [](TBitmap& p) { p.Canvas->SetBrushColor(Red); p.Canvas->Ellipse(-4, -4, 4, 4); }, true},
    {"a dot past the edges",
     [](TBitmap& p) {
       p.Canvas->SetPenStyle(TPenStyle::psSolid);  // with an outline
       p.Canvas->SetBrushColor(Lime);
       p.Canvas->Ellipse(933, 596, 941, 604);
     },
     true},
    {"the lane lines over themselves", [](TBitmap&) { DrawTrack(); }, false},
    {"a line across other colours",
     [](TBitmap& p) {
       p.Canvas->SetPenStyle(TPenStyle::psSolid);
       p.Canvas->SetPenColor(Red);
       p.Canvas->MoveTo(0, 20);
       p.Canvas->LineTo(937, 20);
     },
     true},
    {"a slanted line",
     [](TBitmap& p) {
       p.Canvas->SetPenStyle(TPenStyle::psSolid);
       p.Canvas->MoveTo(10, 10);
       p.Canvas->LineTo(500, 300);
     },
     true},
    {"text", [](TBitmap& p) { p.Canvas->TextOut(900, 590, "1234"); }, true},
    {"a picture drawn in",
     [](TBitmap& p) {
       TBitmap small;
       small.Canvas->SetBrushColor(Red);
       small.SetSize(40, 30);
       p.Canvas->Draw(-10, 580, small);
     },
     true},
    {"pixels of a row written directly", [](TBitmap& p) { p.Row(333)[500] = 0xFF123456u; }, true},
};

// Checks what TakeChanges reports after the picture changed from `before`: every changed
// pixel inside a rectangle, and the rectangles as a region keeps them (bands from the top,
// left to right, apart). Empty when all holds.
QString ChangesMissed(const QImage& before, const TBitmap& picture, const std::vector<TPixelRect>& rects) {
  const int32_t w = picture.Width();
  std::vector<uint8_t> covered(static_cast<size_t>(w) * static_cast<size_t>(picture.Height()), 0);
  for (size_t i = 0; i < rects.size(); ++i) {
    const TPixelRect& r = rects[i];
    if (r.Width <= 0 || r.Height <= 0 || r.Left < 0 || r.Top < 0 || r.Left + r.Width > picture.Width() ||
        r.Top + r.Height > picture.Height())
      return QString("rectangle %1 empty or outside the picture").arg(i);
    if (i > 0) {
      const TPixelRect& q = rects[i - 1];
      const bool sameBand = q.Top == r.Top && q.Height == r.Height && q.Left + q.Width < r.Left;
      if (!sameBand && r.Top < q.Top + q.Height) return QString("rectangle %1 out of band order").arg(i);
    }
    for (int32_t y = r.Top; y < r.Top + r.Height; ++y)
      std::fill_n(covered.begin() + y * w + r.Left, r.Width, uint8_t{1});
  }
  for (int32_t y = 0; y < picture.Height(); ++y) {
    const auto* was = reinterpret_cast<const uint32_t*>(before.constScanLine(y));
    const uint32_t* is = picture.Row(y);
    for (int32_t x = 0; x < w; ++x)
      if (was[x] != is[x] && covered[static_cast<size_t>(y * w + x)] == 0)
        return QString("(%1, %2) changed outside every rectangle").arg(x).arg(y);
  }
  return {};
}

}  // namespace

void TestPicture::changesCoverWhatWasDrawn_data() {
  QTest::addColumn<int>("drawing");
  for (int i = 0; i < static_cast<int>(std::size(Drawings)); ++i) QTest::newRow(Drawings[i].Name) << i;
}

void TestPicture::changesCoverWhatWasDrawn() {
  QFETCH(int, drawing);
  const TDrawing& d = Drawings[drawing];
  TBitmap& picture = *Bitmap;
  std::vector<TPixelRect> rects;
  picture.TakeChanges(rects);
  QCOMPARE(rects.size(), size_t{1});  // a new picture: the whole of it
  QCOMPARE(rects[0].Width * rects[0].Height, PictureWidth * PictureHeight);
  DrawTrack();  // the lane lines, as shown
  picture.TakeChanges(rects);
  const QImage shown = picture.Image().copy();
  picture.TakeChanges(rects);
  d.Draw(picture);
  picture.TakeChanges(rects);
  const QString missed = ChangesMissed(shown, picture, rects);
  QVERIFY2(missed.isEmpty(), qPrintable(missed));
  QCOMPARE(!rects.empty(), d.ChangesPixels);
  picture.TakeChanges(rects);
  QVERIFY(rects.empty());  // taken once, then forgotten
}

// The ticks of a run as the window draws them: after each tick's erase, passes, numbers and
// drawing, the changes cover every pixel that differs from the picture shown the tick before,
// where dots move along a row and from one row to the next. Looked at in every tick around
// the times the first vehicle moves on to the next row, and in every seventh tick besides.
void TestPicture::changesOfWholeTicks() {
  BuildProfiles();
  SetUpLanes(10);
  CreatePicture();
  WriteKmLabels();
  std::vector<TPixelRect> rects;
  QImage shown(PictureWidth, PictureHeight, QImage::Format_RGB32);
  int32_t rowOfFirst = -1, rowChangedAt = 0, rowChanges = 0;
  for (int32_t t = 1; t <= 1500; ++t) {
    DrawTrack();
    Bitmap->TakeChanges(rects);
    if (t > 1 && (t % 7 == 0 || t - rowChangedAt <= 20)) {
      const QString missed = ChangesMissed(shown, *Bitmap, rects);
      QVERIFY2(missed.isEmpty(), qPrintable(QString("tick %1: %2").arg(t).arg(missed)));
    }
    for (int32_t y = 0; y < PictureHeight; ++y)
      std::memcpy(shown.scanLine(y), std::as_const(*Bitmap).Row(y), PictureWidth * sizeof(uint32_t));
    EraseDots();
    SimulateTick(t);
    WriteTrainNumbers();
    int32_t x, y;
    if (PositionToPoint(Lane1[1].Pos, Lane1Offset, x, y) && y != rowOfFirst) {
      rowChanges += rowOfFirst >= 0;
      rowOfFirst = y;
      rowChangedAt = t + 1;  // drawn in the next tick
    }
  }
  QVERIFY(rowChanges >= 2);  // the first vehicle moved on to later rows
}

QTEST_MAIN(TestPicture)
#include "test_picture.moc"
