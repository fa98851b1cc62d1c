#pragma once
// The track picture with a strip under it that says what it shows: the tick, the
// simulated time, both train lengths, which line is which lane, and the colour key.
#include <cstdint>

#include <QImage>
#include <QRgb>
#include <QSize>

#include "cli/drawing.h"

class QPainter;

constexpr int32_t AnnotationHeight = 64;
constexpr QRgb AnnotationBackground = qRgb(250, 250, 250);  // of the strip

// The size of the annotated picture: the track picture and the strip under it.
QSize AnnotatedSize(const QImage& track);

// Draws the track picture at the top left, pixel for pixel, and the strip under it.
void DrawAnnotated(QPainter& painter, const QImage& track, const TAnnotation& annotation);
