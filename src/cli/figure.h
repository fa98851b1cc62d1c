#pragma once
// Pictures in the format their file name asks for: PNG (pixels), SVG and PDF (vectors,
// text kept as text), drawn by one painter function whatever the format.
#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QPainter;

enum class TFigureFormat { Png, Svg, Pdf };

// The format named by a path's extension (case-insensitive); "-" is PNG. None for any
// other extension.
std::optional<TFigureFormat> FigureFormatOf(const QString& path);
// "png, svg or pdf", for messages.
extern const char* const FigureExtensions;

using TDraw = std::function<void(QPainter&)>;

// Draws a figure of `size` pixels (96 per inch; a PDF page of the same size in points x
// 0.75) and returns the file's bytes; empty if the figure cannot be made.
QByteArray RenderFigure(TFigureFormat format, QSize size, const QString& title, const TDraw& draw);

// The same figure as pixels, for PNG and for video frames.
QImage RenderImage(QSize size, const TDraw& draw);
