#pragma once
// The track picture with a strip under it that says what it shows: the tick, the
// simulated time, both train lengths, which line is which lane, and the colour key.
#include <cstdint>

#include <QImage>
#include <QRgb>
#include <QSize>

class QPainter;

struct TAnnotation {
  int32_t Tick = 0;
  int32_t Length1 = 0, Length2 = 0;  // the lanes' train lengths at that tick
};

constexpr int32_t AnnotationHeight = 64;
constexpr QRgb AnnotationBackground = qRgb(250, 250, 250);  // of the strip

// The size of the annotated picture: the track picture and the strip under it.
QSize AnnotatedSize(const QImage& track);

// Draws the track picture at the top left, pixel for pixel, and the strip under it.
void DrawAnnotated(QPainter& painter, const QImage& track, const TAnnotation& annotation);
