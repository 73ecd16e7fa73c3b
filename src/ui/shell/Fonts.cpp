#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {
QStringList fallbacks(TFontKind kind) {
  switch (kind) {
    case TFontKind::Monospace:
      return {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Mono"),
              QStringLiteral("FreeMono")};
    case TFontKind::Sans:
      return {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"),
              QStringLiteral("FreeSans")};
    case TFontKind::Serif:
      return {QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"), QStringLiteral("Noto Serif"),
              QStringLiteral("FreeSerif")};
  }
  return {};
}

QFont::StyleHint hintOf(TFontKind kind) {
  switch (kind) {
    case TFontKind::Monospace:
      return QFont::Monospace;
    case TFontKind::Serif:
      return QFont::Serif;
    case TFontKind::Sans:
      break;
  }
  return QFont::SansSerif;
}
}  // namespace

QFont pickFont(const QString &family, int pixelSize, TFontKind kind) {
  QString chosen;
  if (QFontDatabase::hasFamily(family)) {
    chosen = family;
  } else {
    for (const QString &f : fallbacks(kind))
      if (QFontDatabase::hasFamily(f)) {
        chosen = f;
        break;
      }
    if (chosen.isEmpty())
      chosen = kind == TFontKind::Monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                            : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }
  QFont font(chosen);
  font.setStyleHint(hintOf(kind));
  font.setPixelSize(pixelSize);
  return font;
}

QFont defaultWorkspaceFont() {
  QFont font = pickFont(QStringLiteral("Courier New"), 16, TFontKind::Monospace);
  // 16 pixels are 12 points at 96 dpi; the editor sizes its styles in points.
  font.setPointSize(12);
  font.setBold(false);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}
