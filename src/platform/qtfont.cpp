#include "platform/qtfont.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>

namespace {

// Faces whose text measures as the original's does, where the window needs it to fit; for
// each height the first one installed is taken.
// The original's bold captions at a height of 19 px are 24 px tall and about 7 % wider than
// a Helvetica-like face: the condensed DejaVu face at 20 px gives that height and those
// widths ("TRAIN" 62, "LENGTH" 81, "SPEED" 66 px, as laid out 62, 84, 69); plain DejaVu at
// 18 px the same widths, 21 px tall. Its bold digits at 16 px fit a 25 px edit box with "10":
// a Helvetica-like face at 16 px does (18 px), where the DejaVu faces at 16 px take 20 px and
// more, and fit only at 14 (condensed) or 13 px.
struct TSubstitute {
  int32_t PixelHeight;
  bool Bold;
  const char* Family;
  int32_t PixelSize;
};
constexpr TSubstitute Substitutes[] = {
    {19, true, "DejaVu Sans Condensed", 20},
    {19, true, "DejaVu Sans", 18},
    {16, true, "Nimbus Sans", 16},
    {16, true, "DejaVu Sans Condensed", 14},
    {16, true, "DejaVu Sans", 13},
};

}  // namespace

QFont QFontOf(const TFontSpec& spec) {
  const QString name = QString::fromStdString(spec.Name);
  QStringList families{name, QStringLiteral("Microsoft Sans Serif")};
  int32_t pixelSize = spec.PixelHeight;
  for (const TSubstitute& substitute : Substitutes) {
    if (substitute.PixelHeight != spec.PixelHeight || substitute.Bold != spec.Bold) continue;
    if (QFontDatabase::hasFamily(name)) break;  // the font itself is there
    const QString family = QString::fromLatin1(substitute.Family);
    if (!QFontDatabase::hasFamily(family)) continue;
    families = {family};
    pixelSize = substitute.PixelSize;
    break;
  }
  families << QStringLiteral("DejaVu Sans") << QStringLiteral("Sans Serif");
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  // A font height given as a character height in pixels, as the layout states it.
  font.setPixelSize(std::max<int32_t>(1, pixelSize));
  font.setBold(spec.Bold);
  return font;
}
