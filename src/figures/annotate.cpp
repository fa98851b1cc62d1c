#include "figures/annotate.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "base/colors.h"
#include "display/picture.h"
#include "sim/units.h"

namespace {

QColor QtColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

QFont FontOf(int pixels) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixels);
  return font;
}

// Each row's lines named in the margin, level with them, each line led into its name.
void DrawRowLabels(QPainter& painter, const QImage& track) {
  const QRect margin(track.width(), 0, AnnotationMargin, track.height());
  painter.fillRect(margin, QColor(AnnotationBackground));
  const QFont font = FontOf(10);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  painter.setPen(Qt::black);
  for (int32_t row = 0; row < TrackRows; ++row)
    for (int lane = 0; lane < LaneCount; ++lane) {
      const int y = row * RowPitch + Lanes[lane].Offset;
      if (y >= track.height()) continue;
      painter.drawLine(margin.left(), y, margin.left() + 3, y);
      painter.drawText(QPoint(margin.left() + 6, y + (metrics.ascent() - metrics.descent()) / 2),
                       QString("lane %1").arg(Lanes[lane].Number));
    }
}

// An entry of the key: the dots of its colours, or a sample of text, and what it means.
struct TKey {
  TColor Colors[3];
  int Count;  // of colours; 0 for a sample of text
  const char* Text;
};

const TKey Keys[] = {{{clGreen, clBlack, clYellow}, 3, "forming, closing up"},
                     {{clWhite}, 1, "formed: a leader or closed up"},
                     {{clRed}, 1, "accelerating"},
                     {{clWhite}, 1, "cruising"},
                     {{clBlue}, 1, "braking"},
                     {{clOlive, clBlack, clLime}, 3, "splitting in lane 1"},
                     {{clGreen, clBlack, clYellow}, 3, "splitting in lane 2"},
                     {{}, 0, "the lane-1 train that last started braking at that point"}};

// Where the strip's first line and its key start, below the strip's top line.
constexpr int32_t FirstLineTop = 6;
constexpr int32_t KeyMiddle = 38;
constexpr int32_t KeyDotRadius = 5;

// The strip's first line, under its top at `top`: the tick, the simulated time and both
// train lengths, in the band of FirstLineRows.
void DrawFirstLine(QPainter& painter, int top, const TAnnotation& a) {
  const QFont font = FontOf(13);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  painter.setPen(Qt::black);
  const double seconds = static_cast<double>(a.Tick * SecondsPerTick);
  QString first = QString("Tick %1, %2 s   ").arg(a.Tick).arg(seconds, 0, 'f', 1);
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    first += QString("Lane %1: trains of %2   ").arg(Lanes[lane].Number).arg(a.Lengths[lane]);
  first += "In each row the upper line is lane 1, the lower line lane 2";
  painter.drawText(QPoint(8, top + FirstLineTop + metrics.ascent()), first);
}

// The rows of the strip, under its top line, that hold the first line and none of the key:
// the line's text with two rows to spare, stopping short of the key's dots and text in a font
// whose lines would meet. With DejaVu Sans any band of 20 to 31 rows does; this is 24.
int32_t FirstLineRows() {
  const QFontMetrics metrics(FontOf(13));
  const int32_t keyTop = std::min(KeyMiddle - KeyDotRadius, KeyMiddle + metrics.ascent() / 2 - 1 - metrics.ascent());
  return std::min(FirstLineTop + metrics.height() + 2, keyTop - 1);
}

}  // namespace

QSize AnnotatedSize(QSize track) { return QSize(track.width() + AnnotationMargin, track.height() + AnnotationHeight); }

void DrawAnnotated(QPainter& painter, const QImage& track, const TAnnotation& a) {
  painter.drawImage(QPoint(0, 0), track);
  DrawRowLabels(painter, track);
  const QSize size = AnnotatedSize(track.size());
  const QRect strip(0, track.height(), size.width(), AnnotationHeight);
  painter.fillRect(strip, QColor(AnnotationBackground));
  painter.setPen(QColor(160, 160, 160));
  painter.drawLine(strip.topLeft(), strip.topRight());

  DrawFirstLine(painter, strip.top(), a);
  const QFont font = FontOf(13);
  painter.setFont(font);
  const QFontMetrics metrics(font);

  // The key, in as many lines as it takes: a dot like the track's for each colour, a number
  // like the track's for the numbers.
  int x = 8, y = strip.top() + KeyMiddle;
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const TKey& key : Keys) {
    const QString number = "12";
    const int width = (key.Count > 0 ? key.Count * 13 : metrics.horizontalAdvance(number) + 2) + 2 +
                      metrics.horizontalAdvance(key.Text);
    if (x > 8 && x + width > size.width() - 8) {
      x = 8;
      y += 22;
    }
    for (int i = 0; i < key.Count; ++i) {
      painter.setPen(QColor(90, 90, 90));
      painter.setBrush(QtColor(key.Colors[i]));
      painter.drawEllipse(QPoint(x + KeyDotRadius, y), KeyDotRadius, KeyDotRadius);
      x += 13;
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    if (key.Count == 0) {
      painter.drawText(QPoint(x, y + metrics.ascent() / 2 - 1), number);
      x += metrics.horizontalAdvance(number) + 2;
    }
    painter.drawText(QPoint(x + 2, y + metrics.ascent() / 2 - 1), key.Text);
    x += 2 + metrics.horizontalAdvance(key.Text) + 16;
  }
}

void RedrawAnnotated(QPainter& painter, const QImage& track, const TAnnotation& annotation) {
  painter.drawImage(QPoint(0, 0), track);
  const QRect firstLine(0, track.height() + 1, AnnotatedSize(track.size()).width(), FirstLineRows());
  painter.fillRect(firstLine, QColor(AnnotationBackground));
  DrawFirstLine(painter, track.height(), annotation);
}
