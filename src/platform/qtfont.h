#pragma once
// The Qt font that stands for a font description. "MS Sans Serif" is rarely installed
// outside its home system; a plain sans-serif takes its place, at the same pixel height
// unless a face chosen for that height measures more like the original at another.
#include <QFont>

#include "platform/graphics.h"

QFont QFontOf(const TFontSpec& spec);
