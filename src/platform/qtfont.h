#pragma once
// The Qt font that stands for a font description. "MS Sans Serif" is rarely installed
// outside its home system; a plain sans-serif takes its place at the same pixel height.
#include <QFont>

#include "platform/graphics.h"

QFont QFontOf(const TFontSpec& spec);
