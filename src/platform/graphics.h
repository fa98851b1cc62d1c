#pragma once
// Off-screen pictures and their canvas: a 32-bit RGB pixel buffer with the few drawing
// operations the program uses. Discs and horizontal lines are written pixel by pixel,
// which is exact and several times faster than going through a painter.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/colors.h"

class QImage;
class TBitmap;

enum class TPenStyle { psSolid, psClear };

// A rectangle of a picture, in pixels.
struct TPixelRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

// A font as the program describes it: family, character height in pixels, bold.
struct TFontSpec {
  std::string Name = "MS Sans Serif";
  int32_t PixelHeight = 11;
  bool Bold = false;
};

class TCanvas {
 public:
  explicit TCanvas(TBitmap& owner);

  void SetPenStyle(TPenStyle style) { PenStyle_ = style; }
  TPenStyle PenStyle() const { return PenStyle_; }
  void SetPenColor(TColor color) { PenColor_ = color; }
  TColor PenColor() const { return PenColor_; }
  void SetBrushColor(TColor color) { BrushColor_ = color; }
  TColor BrushColor() const { return BrushColor_; }
  TFontSpec& Font() { return Font_; }

  // The pen position; LineTo draws from it to the end point, leaving the end point
  // itself unpainted, and then moves the pen there.
  void MoveTo(int32_t x, int32_t y);
  void LineTo(int32_t x, int32_t y);
  // Filled ellipse in the box whose corners (x1, y1) and (x2, y2) are both inside it.
  // With a clear pen there is no outline: only the brush colour is painted.
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Text with its top-left corner at (x, y), in the canvas font, on a box of the brush
  // colour. Needs a running GUI application for fonts; without one nothing is drawn.
  void TextOut(int32_t x, int32_t y, const std::string& text);
  // Copies a whole picture with its top-left corner at (x, y), clipped to this one.
  void Draw(int32_t x, int32_t y, const TBitmap& source);

 private:
  struct TSpanMask {
    int32_t Width = -1, Height = -1;
    std::vector<int32_t> Left, Right;  // covered columns of each row, inclusive
  };
  void PlotPen(int32_t x, int32_t y);
  // Row y from column from to column to, inclusive, in one pixel value.
  void FillRow(int32_t y, int32_t from, int32_t to, uint32_t pixel);
  void StampEllipse(int32_t x1, int32_t y1, const TSpanMask& mask, uint32_t fill, bool outline);
  const TSpanMask& MaskFor(int32_t width, int32_t height);

  TBitmap& Owner_;
  TPenStyle PenStyle_ = TPenStyle::psSolid;
  TColor PenColor_ = clBlack;
  TColor BrushColor_ = clWhite;
  TFontSpec Font_;
  int32_t PenX_ = 0, PenY_ = 0;
  TSpanMask Mask_;
};

class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // Growing the picture fills the new area with the canvas brush colour.
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetSize(int32_t width, int32_t height);
  int32_t Width() const;
  int32_t Height() const;

  TColor Pixel(int32_t x, int32_t y) const;  // 0x00BBGGRR; black outside the picture
  const QImage& Image() const;              // Format_RGB32, for showing or saving
  QImage& Image();                          // counts the whole picture as changed
  uint32_t* Row(int32_t y);                 // 0xFFRRGGBB words of row y; counts row y as changed
  const uint32_t* Row(int32_t y) const;

  // What was drawn since the changes were last taken, so that a window showing the picture
  // need copy only that: the rectangles that cover it, band by band of rows from the top,
  // left to right within a band, neither overlapping nor touching side by side. They are
  // whole cells of at least 16 columns, so they may cover a little more than was drawn.
  // The changes are forgotten once taken.
  void TakeChanges(std::vector<TPixelRect>& rects);
  // Tells this picture from every other made in the process, even one at the same address.
  uint64_t Serial() const { return Serial_; }

  const std::unique_ptr<TCanvas> Canvas;

 private:
  friend class TCanvas;
  // Columns x1..x2 of rows y1..y2, clipped to the picture, count as changed.
  void MarkChanged(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  uint32_t* RawRow(int32_t y);
  QImage& RawImage() { return *Image_; }

  int32_t Width_ = 0, Height_ = 0;  // kept apart: an image with one side 0 is null in Qt
  std::unique_ptr<QImage> Image_;
  const uint64_t Serial_;
  // One bit per cell of 2^CellShift_ columns (16 or more) for every row: set where something
  // was drawn.
  int32_t CellShift_ = 4;
  std::vector<uint64_t> ChangedCells_;
};

inline void TBitmap::MarkChanged(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  x1 = std::max<int32_t>(x1, 0);
  y1 = std::max<int32_t>(y1, 0);
  x2 = std::min<int32_t>(x2, Width_ - 1);
  y2 = std::min<int32_t>(y2, Height_ - 1);
  if (x1 > x2 || y1 > y2) return;
  const int32_t first = x1 >> CellShift_, last = x2 >> CellShift_;
  const uint64_t cells = (~uint64_t{0} >> (63 - last)) & (~uint64_t{0} << first);
  uint64_t* row = ChangedCells_.data() + y1;
  for (int32_t y = y1; y <= y2; ++y) *row++ |= cells;
}

// 0x00BBGGRR to the 0xFFRRGGBB word of a pixel, and back.
constexpr uint32_t PixelOf(TColor c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr TColor ColorOf(uint32_t pixel) {
  return ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}
