#pragma once
// Pictures in the format their file name asks for: PNG (pixels), SVG and PDF (vectors,
// text kept as text), drawn by one painter function whatever the format.
#include <functional>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "cli/formats.h"

class QPainter;

using TDraw = std::function<void(QPainter&)>;

// Draws a figure of `size` pixels (96 per inch; a PDF page of the same size in points x
// 0.75) and returns the file's bytes; empty if the figure cannot be made.
QByteArray RenderFigure(TFigureFormat format, QSize size, const QString& title, const TDraw& draw);

// The same figure as pixels, for PNG and for video frames.
QImage RenderImage(QSize size, const TDraw& draw);
