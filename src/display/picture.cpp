#include "display/picture.h"

#include <QImage>
#include <cmath>
#include <memory>
#include <string>

#include "sim/deferral.h"
#include "sim/lanes.h"
#include "sim/state.h"

namespace {
std::unique_ptr<TBitmap> CurrentPicture;

void DrawLaneLine(TCanvas& canvas, int32_t offset) {
  canvas.MoveTo(0, offset);
  for (int32_t row = 1; row <= TrackRows; ++row) {
    canvas.LineTo(RowLength, RowPitch * (row - 1) + offset);
    canvas.MoveTo(0, RowPitch * row + offset);
  }
}

void DrawLaneLines(TCanvas& canvas) {
  canvas.SetPenStyle(TPenStyle::psSolid);
  for (int32_t lane = 0; lane < LaneCount; ++lane) DrawLaneLine(canvas, Lanes[lane].Offset);
  canvas.SetPenStyle(TPenStyle::psClear);
}

// Where each lane's dots were last drawn in their colours, for erasing them where they are:
// a vehicle whose position is still the one kept is erased at the point kept.
struct TKeptPoints {
  uint32_t Generation[VehicleCount + 1] = {};
  long double Pos[VehicleCount + 1] = {};
  int32_t X[VehicleCount + 1] = {}, Y[VehicleCount + 1] = {};
};
TKeptPoints KeptPoints[MaxLaneCount];
uint32_t KeptGeneration[MaxLaneCount] = {};

// The points of the dots the last EraseDotsLeavingLines erased, lane by lane in vehicle order.
struct TErasedPoints {
  int32_t Count = 0;
  int32_t X[VehicleCount], Y[VehicleCount];
};
TErasedPoints ErasedPoints[MaxLaneCount];

// The last vehicle of a lane that can be at 0 or beyond: the deferred queue (sim/deferral.h)
// stays below 0. Any other vehicle the passes left out is settled, to be drawn where it is.
int32_t LastOnTrack(const TLane& lane) {
  const int32_t last = QueueFrom(lane) - 1;
  SettleRange(lane, 1, last);
  return last;
}

// From here a position maps to the thirteenth row or beyond, below the picture, where no part
// of a dot can show: Round(Pos) >= 12 rows of RowLength.
constexpr long double BelowPicture = static_cast<long double>(TrackRows * RowLength);

// The kilometre labels (WriteKmLabels) and where the train numbers go (WriteTrainNumbers).
struct TLabel {
  const char* Text;
  int32_t Left, Top;
};
constexpr TLabel KmLabels[] = {
    {"1 km", 375, 105}, {"2 km", 750, 205}, {"3 km", 188, 355}, {"4 km", 563, 455}, {"5 km", 900, 555}};
constexpr int32_t TrainNumbersTop = 500;

// Whether a dot at (x, y) may cover a pixel of text: the picture's only pixels that stay from
// one tick to the next, as everything else is silver, or a lane line or a dot drawn again each
// time the track is drawn. The boxes reach well beyond the ink of the 11-pixel glyphs (a label
// is four of them, a train number at most four digits): a dot they take in needlessly is only
// erased as always.
bool NearText(int32_t x, int32_t y) {
  const int32_t r = DotRadius;
  constexpr int32_t above = 16, below = 40, wide = 120;
  if (y + r >= TrainNumbersTop - above && y - r <= TrainNumbersTop + below) return true;
  for (const TLabel& label : KmLabels)
    if (y + r >= label.Top - above && y - r <= label.Top + below && x + r >= label.Left - above &&
        x - r <= label.Left + wide)
      return true;
  return false;
}

// The dots of one lane, in vehicle order so that a later vehicle covers an earlier one.
// With keepBrush the canvas brush is used for every dot (erasing), at the points the last
// drawing kept where the vehicle has not moved; otherwise each dot takes its vehicle's colour,
// and its point is kept. The canvas brush is left as drawing every dot would leave it: in the
// colour of the last vehicle at 0 or beyond. With nearTextOnly (erasing dots never drawn) only
// the dots that may cover text are drawn: elsewhere the silver goes on silver, or on the lines
// drawn whole again before the picture is read.
void DrawDots(TCanvas& canvas, int32_t laneIndex, bool keepBrush, TErasedPoints* erased = nullptr,
              bool nearTextOnly = false) {
  const TLane& lane = Lanes[laneIndex];
  const TVehicle* vehicles = lane.Vehicles;
  const int32_t offset = lane.Offset;
  const int32_t r = DotRadius;
  const int32_t last = LastOnTrack(lane);
  TKeptPoints& kept = KeptPoints[laneIndex];
  uint32_t& generation = KeptGeneration[laneIndex];
  if (!keepBrush) ++generation;
  const uint32_t now = generation;
  int32_t coloured = 0;  // the last vehicle at 0 or beyond
  if (erased != nullptr) erased->Count = 0;
  for (int32_t k = 1; k <= last; ++k) {
    const long double pos = vehicles[k].Pos;
    if (!(pos >= 0.0L)) continue;
    coloured = k;
    if (pos >= BelowPicture) continue;
    int32_t x, y;
    if (keepBrush && kept.Generation[k] == now && kept.Pos[k] == pos) {
      x = kept.X[k], y = kept.Y[k];
    } else {
      PositionToPoint(pos, offset, x, y);
    }
    if (nearTextOnly && !NearText(x, y)) continue;
    if (!keepBrush) {
      canvas.SetBrushColor(vehicles[k].Color);
      kept.Generation[k] = now, kept.Pos[k] = pos, kept.X[k] = x, kept.Y[k] = y;
    }
    if (erased != nullptr) {
      erased->X[erased->Count] = x;
      erased->Y[erased->Count++] = y;
    }
    canvas.Ellipse(x - r, y - r, x + r, y + r);
  }
  if (!keepBrush && coloured > 0) canvas.SetBrushColor(vehicles[coloured].Color);
}
}  // namespace

TBitmap* Bitmap = nullptr;

bool PositionToPoint(long double Pos, int32_t LaneOffset, int32_t& x, int32_t& y) {
  if (!(Pos >= 0.0L)) return false;
  // Far beyond the track a position no longer fits the row arithmetic; it is invisible anyway.
  if (Pos > 1.0e9L) {
    x = 0;
    y = PictureHeight + RowPitch;
    return true;
  }
  const int64_t p = std::llrint(Pos);
  const int64_t row = p / RowLength;
  x = static_cast<int32_t>(p % RowLength);
  y = static_cast<int32_t>(row * RowPitch + LaneOffset);
  return true;
}

void CreatePicture() {
  auto picture = std::make_unique<TBitmap>();
  // The brush is set before the size, so the whole new picture is silver.
  picture->Canvas->SetBrushColor(clSilver);
  picture->SetWidth(PictureWidth);
  picture->SetHeight(PictureHeight);
  CurrentPicture = std::move(picture);
  Bitmap = CurrentPicture.get();
}

void WriteKmLabels() {
  if (Bitmap == nullptr) return;
  for (const TLabel& label : KmLabels) Bitmap->Canvas->TextOut(label.Left, label.Top, label.Text);
}

void DrawTrack() {
  if (Bitmap == nullptr) return;
  TCanvas& canvas = *Bitmap->Canvas;
  DrawLaneLines(canvas);
  for (int32_t lane = 0; lane < LaneCount; ++lane) DrawDots(canvas, lane, false);
}

void EraseDots() {
  if (Bitmap == nullptr) return;
  TCanvas& canvas = *Bitmap->Canvas;
  canvas.SetBrushColor(Silver);
  DrawLaneLines(canvas);
  for (int32_t lane = 0; lane < LaneCount; ++lane) DrawDots(canvas, lane, true);
}

void EraseDotsLeavingLines(bool dotsShown) {
  if (Bitmap == nullptr) return;
  TCanvas& canvas = *Bitmap->Canvas;
  canvas.SetBrushColor(Silver);
  // The pen as drawing the lane lines leaves it.
  canvas.SetPenStyle(TPenStyle::psClear);
  canvas.MoveTo(0, RowPitch * TrackRows + Lanes[LaneCount - 1].Offset);
  for (int32_t lane = 0; lane < LaneCount; ++lane) DrawDots(canvas, lane, true, &ErasedPoints[lane], !dotsShown);
}

void RestoreErasedLines() {
  if (Bitmap == nullptr) return;
  TCanvas& canvas = *Bitmap->Canvas;
  canvas.SetBrushColor(Silver);
  DrawLaneLines(canvas);
  const int32_t r = DotRadius;
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    const TErasedPoints& erased = ErasedPoints[lane];
    for (int32_t i = 0; i < erased.Count; ++i) canvas.Ellipse(erased.X[i] - r, erased.Y[i] - r, erased.X[i] + r, erased.Y[i] + r);
  }
}

QImage SavePicture() {
  if (Bitmap == nullptr) return QImage();
  return static_cast<const TBitmap*>(Bitmap)->Image();
}

void RestorePicture(const QImage& picture) {
  if (Bitmap == nullptr) CreatePicture();
  Bitmap->Image() = picture;
  // The points kept for erasing were those of the picture replaced; nothing erased is owed.
  for (uint32_t& generation : KeptGeneration) ++generation;
  for (TErasedPoints& erased : ErasedPoints) erased.Count = 0;
}

bool TrainNumbersToWrite() {
  for (const TLane& lane : AllLanes)
    if (lane.Report->BrakeStartCount > 0) return true;
  return false;
}

void WriteTrainNumbers() {
  if (Bitmap == nullptr) return;
  for (const TLane& lane : AllLanes)
    for (int32_t b = 0; b < lane.Report->BrakeStartCount; ++b) {
      const TBrakeStart& start = lane.Report->BrakeStarts[b];
      Bitmap->Canvas->TextOut(start.Point % 937, TrainNumbersTop, std::to_string(start.TrainNo));
    }
}
