/*
 * Draws lines, ellipses, text and other pictures into a 32-bit pixel buffer and records which
 * cells of each row were touched. The bitmap owns the buffer, the change bits and its canvas; the
 * canvas holds the pen, brush and font and writes through a reference back to the bitmap. Drawing
 * is clipped to the picture and marks the bits, which TakeChanges turns into rectangles and
 * clears. A picture starts at 0 by 0, so it needs a size before drawing leaves a trace.
 */
#include "platform/graphics.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "platform/qtfont.h"

// Only binds the reference: the bitmap builds its canvas before its own image and size fields, so
// nothing of the owner may be read here.
TCanvas::TCanvas(TBitmap& owner) : Owner_(owner) {}

void TCanvas::MoveTo(int32_t x, int32_t y) {
  PenX_ = x;
  PenY_ = y;
}

void TCanvas::PlotPen(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= Owner_.Width() || y >= Owner_.Height()) return;
  Owner_.RawRow(y)[x] = PixelOf(PenColor_);
  Owner_.MarkChanged(x, y, x, y);
}

void TCanvas::LineTo(int32_t x, int32_t y) {
  const int32_t x0 = PenX_, y0 = PenY_;
  // The pen moves before any early return, so a line with a clear pen or outside the picture still
  // sets where the next one starts.
  PenX_ = x;
  PenY_ = y;
  if (PenStyle_ == TPenStyle::psClear) return;
  if (y == y0) {
    // A row of pixels from the pen towards the end point, end point excluded.
    if (y < 0 || y >= Owner_.Height() || x == x0) return;
    // Leftward lines shift by one to keep the pen's pixel and drop the end point: from 10 to 4
    // paints 5..10, from 10 to 14 paints 10..13.
    int32_t from = x > x0 ? x0 : x + 1;
    int32_t to = x > x0 ? x - 1 : x0;
    from = std::max<int32_t>(from, 0);
    to = std::min<int32_t>(to, Owner_.Width() - 1);
    if (from > to) return;
    FillRow(y, from, to, PixelOf(PenColor_));
    return;
  }
  // Any other direction: Bresenham's steps, end point excluded.
  const int64_t dx = std::llabs(int64_t{x} - x0), dy = -std::llabs(int64_t{y} - y0);
  const int32_t sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  // With dy negative, err weighs both axes at once. From (0,0) to (4,2) it starts at 4 - 2 = 2,
  // and the pixels are (0,0), (1,1), (2,1), (3,2).
  int64_t err = dx + dy;
  int32_t cx = x0, cy = y0;
  while (cx != x || cy != y) {
    PlotPen(cx, cy);
    // Both tests need the error from before either step; that is how one pass can move diagonally.
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      cx += sx;
    }
    if (e2 <= dx) {
      err += dx;
      cy += sy;
    }
  }
}

void TCanvas::FillRow(int32_t y, int32_t from, int32_t to, uint32_t pixel) {
  // Only the cells whose pixels differ count as changed: a line drawn again over itself, as
  // the track's lines are every tick, changes nothing a window needs to be sent.
  uint32_t* const row = Owner_.RawRow(y);
  const int32_t shift = Owner_.CellShift_;
  for (int32_t start = from; start <= to;) {
    // Last column of the cell holding start: with shift 4, start 5 gives 15. The row must already
    // be clipped, as nothing here checks it.
    const int32_t end = std::min<int32_t>(to, (((start >> shift) + 1) << shift) - 1);
    uint32_t differs = 0;
    int32_t i = start;
    // Sixteen pixels at a time where the cell allows: a loop the compiler unrolls.
    for (; i + 15 <= end; i += 16)
      for (int32_t k = 0; k < 16; ++k) differs |= row[i + k] ^ pixel;
    for (; i <= end; ++i) differs |= row[i] ^ pixel;
    if (differs != 0) {
      std::fill(row + start, row + end + 1, pixel);
      Owner_.MarkChanged(start, y, end, y);
    }
    start = end + 1;
  }
}

// Keeps one mask, for the last size asked, so equal discs in a row cost one computation. The
// reference changes content at the next call with another size.
const TCanvas::TSpanMask& TCanvas::MaskFor(int32_t width, int32_t height) {
  if (Mask_.Width == width && Mask_.Height == height) return Mask_;
  // Pixel centres inside the ellipse that touches the four sides of the box.
  Mask_.Width = width;
  Mask_.Height = height;
  Mask_.Left.assign(static_cast<size_t>(height), 0);
  Mask_.Right.assign(static_cast<size_t>(height), -1);
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
  const double rx = width / 2.0, ry = height / 2.0;
  for (int32_t j = 0; j < height; ++j) {
    // For a 4 by 4 box, row 0 has t = -0.75 and half about 1.32 around centre 1.5, so columns
    // 1..2; row 1 gets 0..3. A narrow, tall box can give end rows with left past right, which the
    // stamp skips.
    const double t = (j - cy) / ry;
    const double half = rx * std::sqrt(std::max(0.0, 1.0 - t * t));
    Mask_.Left[static_cast<size_t>(j)] = static_cast<int32_t>(std::ceil(cx - half));
    Mask_.Right[static_cast<size_t>(j)] = static_cast<int32_t>(std::floor(cx + half));
  }
  return Mask_;
}

void TCanvas::StampEllipse(int32_t x1, int32_t y1, const TSpanMask& mask, uint32_t fill,
                           bool outline) {
  const int32_t w = Owner_.Width(), h = Owner_.Height();
  const uint32_t pen = PixelOf(PenColor_);
  Owner_.MarkChanged(x1, y1, x1 + mask.Width - 1, y1 + mask.Height - 1);
  // One look-up of the pixel buffer per disc rather than one per row.
  QImage& image = Owner_.RawImage();
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int32_t j = 0; j < mask.Height; ++j) {
    const int32_t y = y1 + j;
    if (y < 0) continue;
    if (y >= h) break;
    const size_t row = static_cast<size_t>(j);
    const int32_t left = mask.Left[row], right = mask.Right[row];
    const int32_t from = std::max<int32_t>(x1 + left, 0), to = std::min<int32_t>(x1 + right, w - 1);
    if (from > to) continue;
    uint32_t* pixels = reinterpret_cast<uint32_t*>(bits + stride * y);
    std::fill(pixels + from, pixels + to + 1, fill);
    if (!outline) continue;
    // Outline: covered pixels with a side neighbour outside the ellipse.
    for (int32_t i = from; i <= to; ++i) {
      // Back to mask columns, so the outline follows the ellipse's own edge and none appears where
      // the picture's border cuts the disc.
      const int32_t k = i - x1;
      const bool above = j > 0 && k >= mask.Left[row - 1] && k <= mask.Right[row - 1];
      const bool below = j + 1 < mask.Height && k >= mask.Left[row + 1] && k <= mask.Right[row + 1];
      if (k == left || k == right || !above || !below) pixels[i] = pen;
    }
  }
}

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // Taken in 64 bits, since the distance between two 32-bit corners can overflow 32.
  const int64_t width = int64_t{x2} - x1 + 1, height = int64_t{y2} - y1 + 1;
  // Wholly outside the picture (the usual case for dots beyond the last row): nothing to do.
  if (x2 < 0 || y2 < 0 || x1 >= Owner_.Width() || y1 >= Owner_.Height()) return;
  // Bounds the mask's size: a box with a longer side is not drawn, even where it crosses the
  // picture.
  if (width > 65536 || height > 65536) return;
  const TSpanMask& mask = MaskFor(static_cast<int32_t>(width), static_cast<int32_t>(height));
  StampEllipse(x1, y1, mask, PixelOf(BrushColor_), PenStyle_ == TPenStyle::psSolid);
}

void TCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (Owner_.Width() == 0 || Owner_.Height() == 0) return;
  const QString s = QString::fromStdString(text);
  const QFont font = QFontOf(Font_);
  const QFontMetrics metrics(font);
  const QRect box(x, y, metrics.horizontalAdvance(s), metrics.height());
  // Glyphs may reach a little past their box (overhangs, smoothing): a margin covers them.
  const QRect ink = (box | metrics.boundingRect(s).translated(x, y + metrics.ascent()))
                        .adjusted(-2, -2, 2, 2);
  Owner_.MarkChanged(ink.left(), ink.top(), ink.right(), ink.bottom());
  QPainter painter(&Owner_.RawImage());
  painter.setFont(font);
  painter.fillRect(box, QColor::fromRgb(PixelOf(BrushColor_)));
  // Text is black whatever the pen colour. The drawing point is the baseline, hence the ascent
  // added to y.
  painter.setPen(QColor::fromRgb(PixelOf(clBlack)));
  painter.drawText(QPoint(x, y + metrics.ascent()), s);
}

void TCanvas::Draw(int32_t x, int32_t y, const TBitmap& source) {
  // from and to are source columns: at x = -3, a source 10 wide on a picture 5 wide copies columns
  // 3..7 to 0..4.
  const int32_t from = std::max<int32_t>(0, -x);
  const int32_t to = std::min<int32_t>(source.Width(), Owner_.Width() - x);
  if (from >= to) return;
  Owner_.MarkChanged(x + from, y, x + to - 1, y + source.Height() - 1);
  for (int32_t j = std::max<int32_t>(0, -y); j < source.Height() && y + j < Owner_.Height(); ++j)
    std::memcpy(Owner_.RawRow(y + j) + x + from, source.Row(j) + from,
                static_cast<size_t>(to - from) * sizeof(uint32_t));
}

namespace {
// Counts from 1, so 0 can stand for no picture yet.
uint64_t NextSerial() {
  static uint64_t made = 0;
  return ++made;
}
}  // namespace

TBitmap::TBitmap()
    : Canvas(std::make_unique<TCanvas>(*this)), Image_(std::make_unique<QImage>()), Serial_(NextSerial()) {}

// Defined here because the header only declares QImage, and deleting it needs the full type.
TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int32_t width, int32_t height) {
  width = std::max<int32_t>(0, width);
  height = std::max<int32_t>(0, height);
  if (width == Width_ && height == Height_) return;
  Width_ = width;
  Height_ = height;
  QImage resized(width, height, QImage::Format_RGB32);
  if (resized.isNull() && width > 0 && height > 0) Width_ = Height_ = 0;  // out of memory: stay empty
  resized.fill(PixelOf(Canvas->BrushColor()));
  // The top-left part common to both sizes survives. What shrinking cuts off is lost, and growing
  // again shows the brush colour there.
  const int32_t keepW = std::min(width, Image_->width()), keepH = std::min(height, Image_->height());
  for (int32_t j = 0; j < keepH; ++j)
    std::memcpy(resized.scanLine(j), Image_->constScanLine(j), static_cast<size_t>(keepW) * 4);
  *Image_ = std::move(resized);
  // At most 64 cells a row, so a row's cells fit one word.
  CellShift_ = 4;
  while ((int64_t{64} << CellShift_) < Width_) ++CellShift_;
  // Old bits may belong to another cell width, so they are dropped and everything is marked. At
  // width 1500 the shift is 5, as 64 cells of 16 reach only 1024.
  ChangedCells_.assign(static_cast<size_t>(Height_), 0);
  MarkChanged(0, 0, Width_ - 1, Height_ - 1);
}

void TBitmap::TakeChanges(std::vector<TPixelRect>& rects) {
  rects.clear();
  // Rows with the same cells form one band; each run of cells in a band, one rectangle.
  for (int32_t y = 0; y < Height_;) {
    const uint64_t cells = ChangedCells_[static_cast<size_t>(y)];
    int32_t end = y + 1;
    while (end < Height_ && ChangedCells_[static_cast<size_t>(end)] == cells) ++end;
    for (int32_t c = 0; c < 64;) {
      if ((cells >> c & 1u) == 0) {
        ++c;
        continue;
      }
      int32_t stop = c;
      while (stop < 64 && (cells >> stop & 1u) != 0) ++stop;
      const int32_t left = c << CellShift_;
      // The last cell may pass the right edge: at width 100, cells 5 and 6 start at 80 and end at
      // 112, cut to a width of 20.
      rects.push_back(TPixelRect{left, y, std::min<int32_t>(stop << CellShift_, Width_) - left, end - y});
      c = stop;
    }
    y = end;
  }
  std::fill(ChangedCells_.begin(), ChangedCells_.end(), 0);
}

// On a new picture SetWidth(100) still has height 0 and no pixels, but the 100 is kept for the
// SetHeight that follows.
void TBitmap::SetWidth(int32_t width) { SetSize(width, Height()); }
void TBitmap::SetHeight(int32_t height) { SetSize(Width(), height); }
int32_t TBitmap::Width() const { return Width_; }
int32_t TBitmap::Height() const { return Height_; }

TColor TBitmap::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return clBlack;
  // Being const, this picks the Row that marks nothing, so reading leaves the changes alone.
  return ColorOf(Row(y)[x]);
}

const QImage& TBitmap::Image() const { return *Image_; }
QImage& TBitmap::Image() {
  // Marked when handed out, not when written: ask again after TakeChanges rather than write
  // through a kept reference. The same holds for Row.
  MarkChanged(0, 0, Width_ - 1, Height_ - 1);
  return *Image_;
}

uint32_t* TBitmap::Row(int32_t y) {
  MarkChanged(0, y, Width_ - 1, y);
  return RawRow(y);
}
// Neither marks nor checks y; callers clip first and mark what they write.
uint32_t* TBitmap::RawRow(int32_t y) { return reinterpret_cast<uint32_t*>(Image_->scanLine(y)); }
const uint32_t* TBitmap::Row(int32_t y) const {
  return reinterpret_cast<const uint32_t*>(Image_->constScanLine(y));
}
