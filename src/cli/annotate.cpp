#include "cli/annotate.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "base/colors.h"
#include "sim/units.h"

namespace {

QColor ColorOf(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

}  // namespace

QSize AnnotatedSize(const QImage& track) { return QSize(track.width(), track.height() + AnnotationHeight); }

void DrawAnnotated(QPainter& painter, const QImage& track, const TAnnotation& a) {
  painter.drawImage(QPoint(0, 0), track);
  const QRect strip(0, track.height(), track.width(), AnnotationHeight);
  painter.fillRect(strip, QColor(AnnotationBackground));
  painter.setPen(QColor(160, 160, 160));
  painter.drawLine(strip.topLeft(), strip.topRight());

  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  painter.setPen(Qt::black);
  const double seconds = static_cast<double>(a.Tick * SecondsPerTick);
  const QString first = QString("Tick %1, %2 s   Lane 1: trains of %3   Lane 2: trains of %4   "
                                "In each row the upper line is lane 1, the lower line lane 2")
                            .arg(a.Tick)
                            .arg(seconds, 0, 'f', 1)
                            .arg(a.Length1)
                            .arg(a.Length2);
  const int top = strip.top() + 6 + metrics.ascent();
  painter.drawText(QPoint(8, top), first);

  // The colour key: a dot like the track's for each meaning.
  struct TKey {
    TColor Colors[3];
    int Count;
    const char* Text;
  };
  const TKey keys[] = {{{clGreen, clBlack, clYellow}, 3, "forming"},
                       {{clWhite}, 1, "leader or formed; cruising"},
                       {{clRed}, 1, "accelerating"},
                       {{clBlue}, 1, "braking"},
                       {{clOlive, clBlack, clLime}, 3, "splitting (lane 1; lane 2 green, black, yellow)"}};
  int x = 8;
  const int y = strip.top() + 40;
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const TKey& key : keys) {
    for (int i = 0; i < key.Count; ++i) {
      painter.setPen(QColor(90, 90, 90));
      painter.setBrush(ColorOf(key.Colors[i]));
      painter.drawEllipse(QPoint(x + 5, y), 5, 5);
      x += 13;
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawText(QPoint(x + 2, y + metrics.ascent() / 2 - 1), key.Text);
    x += 2 + metrics.horizontalAdvance(key.Text) + 16;
  }
}
