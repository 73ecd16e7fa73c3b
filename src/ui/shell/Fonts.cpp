#include "Fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QPair>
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

// The family `family` stands for on this machine.
QString familyFor(const QString &family, TFontKind kind) {
  if (QFontDatabase::hasFamily(family)) return family;
  for (const QString &f : fallbacks(kind))
    if (QFontDatabase::hasFamily(f)) return f;
  return kind == TFontKind::Monospace ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family()
                                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}
}  // namespace

QFont pickFont(const QString &family, int pixelSize, TFontKind kind) {
  // Asking the font database about a family it lacks costs a round of
  // fontconfig's substitutions; the window asks for a few families many
  // times while it is built.
  static QHash<QPair<QString, int>, QString> picked;
  const QPair<QString, int> key{family, int(kind)};
  auto found = picked.constFind(key);
  if (found == picked.constEnd()) found = picked.insert(key, familyFor(family, kind));
  QFont font(*found);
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
