#pragma once
// The track picture with a margin at its right that names the two lines of every row, and
// a strip under both that says what it shows: the tick, the simulated time, both train
// lengths, and a key to the colours and the numbers.
#include <cstdint>

#include <QImage>
#include <QRgb>
#include <QSize>

#include "analysis/drawing.h"

class QPainter;

constexpr int32_t AnnotationMargin = 51;  // right of the track picture
constexpr int32_t AnnotationHeight = 80;  // of the strip
constexpr QRgb AnnotationBackground = qRgb(250, 250, 250);  // of the margin and the strip

// The size of the annotated picture: the track picture, the margin and the strip.
QSize AnnotatedSize(QSize track);

// Draws the track picture at the top left, pixel for pixel, the margin beside it and the
// strip under them.
void DrawAnnotated(QPainter& painter, const QImage& track, const TAnnotation& annotation);
// Draws over an annotated picture of a track of the same size what changes with the run:
// the track picture and the strip's first line (the margin and the key stay as they are).
void RedrawAnnotated(QPainter& painter, const QImage& track, const TAnnotation& annotation);
