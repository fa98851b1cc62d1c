#include "display/picture.h"

#include <cmath>
#include <memory>
#include <string>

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

// The dots of one lane, in vehicle order so that a later vehicle covers an earlier one.
// With keepBrush the canvas brush is used for every dot (erasing); otherwise each dot
// takes its vehicle's colour.
void DrawDots(TCanvas& canvas, const TVehicle* lane, int32_t offset, bool keepBrush) {
  const int32_t r = DotRadius;
  const int32_t last = FleetSize;
  for (int32_t k = 1; k <= last; ++k) {
    int32_t x, y;
    if (!PositionToPoint(lane[k].Pos, offset, x, y)) continue;
    if (!keepBrush) canvas.SetBrushColor(lane[k].Color);
    canvas.Ellipse(x - r, y - r, x + r, y + r);
  }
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
  struct Label {
    const char* Text;
    int32_t Left, Top;
  };
  static const Label Labels[] = {
      {"1 km", 375, 105}, {"2 km", 750, 205}, {"3 km", 188, 355}, {"4 km", 563, 455}, {"5 km", 900, 555}};
  for (const Label& label : Labels) Bitmap->Canvas->TextOut(label.Left, label.Top, label.Text);
}

void DrawTrack() {
  if (Bitmap == nullptr) return;
  TCanvas& canvas = *Bitmap->Canvas;
  DrawLaneLines(canvas);
  for (int32_t lane = 0; lane < LaneCount; ++lane) DrawDots(canvas, Lanes[lane].Vehicles, Lanes[lane].Offset, false);
}

void EraseDots() {
  if (Bitmap == nullptr) return;
  TCanvas& canvas = *Bitmap->Canvas;
  canvas.SetBrushColor(Silver);
  DrawLaneLines(canvas);
  for (int32_t lane = 0; lane < LaneCount; ++lane) DrawDots(canvas, Lanes[lane].Vehicles, Lanes[lane].Offset, true);
}

void WriteTrainNumbers() {
  if (Bitmap == nullptr) return;
  for (const TLane& lane : Lanes)
    for (int32_t b = 0; b < lane.Report->BrakeStartCount; ++b) {
      const TBrakeStart& start = lane.Report->BrakeStarts[b];
      Bitmap->Canvas->TextOut(start.Point % 937, 500, std::to_string(start.TrainNo));
    }
}
