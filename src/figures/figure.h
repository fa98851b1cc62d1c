#pragma once
// Pictures in the format their file name asks for: PNG (pixels), SVG and PDF (vectors,
// text kept as text), drawn by one painter function whatever the format.
#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSize>
#include <QString>

#include "analysis/formats.h"
#include "figures/png.h"

class QPainter;
class QPainterPath;

using TDraw = std::function<void(QPainter&)>;

// Draws a figure of `size` pixels (96 per inch; a PDF page of the same size in points x
// 0.75) and returns the file's bytes; empty if the figure cannot be made.
// A PNG is written with `png` (figures/png.h).
QByteArray RenderFigure(TFigureFormat format, QSize size, const QString& title, const TDraw& draw,
                        const TPngEncoding& png = PngEncoding);

// The same figure as pixels, for PNG and for video frames.
QImage RenderImage(QSize size, const TDraw& draw);

// Qt's SVG writer ignores the painter's clip, so what a panel must keep inside its frame is
// cut to it before it is drawn, the same in every format. The part of `line` within `frame`
// (its ends exactly as given where they lie inside); none when no part is.
std::optional<QLineF> LineWithin(const QLineF& line, const QRectF& frame);

// The rectangle a panel's contents stay within: the middle of its one-pixel frame as
// QPainter::drawRect(area.adjusted(0, 0, -1, -1)) draws it.
QRectF InsideFrame(const QRect& area);

// Fills the closed `shape` with the painter's brush and outlines it with its pen, both only
// within `frame`.
void DrawShapeWithin(QPainter& painter, const QPainterPath& shape, const QRectF& frame);
