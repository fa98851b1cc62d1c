#include "platform/qtfont.h"

#include <algorithm>

#include <QStringList>

QFont QFontOf(const TFontSpec& spec) {
  QFont font;
  font.setFamilies({QString::fromStdString(spec.Name), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setStyleHint(QFont::SansSerif);
  // A font height given as a character height in pixels, as the layout states it.
  font.setPixelSize(std::max<int32_t>(1, spec.PixelHeight));
  font.setBold(spec.Bold);
  return font;
}
