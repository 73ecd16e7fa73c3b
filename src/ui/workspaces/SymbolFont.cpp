#include "SymbolFont.h"

#include <QFontInfo>
#include <QStringList>

QFont withSymbolFallback(const QFont &font) {
  QFont f = font;
  // The family the font resolves to comes first: a family the machine lacks
  // would otherwise hand the whole text to the first math font.
  QStringList families{QFontInfo(font).family()};
  for (const char *math : {"Symbola", "STIX Two Math", "Cambria Math", "DejaVu Math TeX Gyre", "Noto Sans Math",
                           "Segoe UI Symbol"})
    if (!families.contains(QLatin1String(math))) families << QLatin1String(math);
  f.setFamilies(families);
  return f;
}
