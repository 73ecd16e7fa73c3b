#include "ColumnCompletion.h"

#include "core/Tools.h"
#include "core/TranslateSources.h"
#include "project/Project.h"

#include <QRegularExpression>

namespace {
// Names that neither language reads plain (a keyword, a space) are offered
// quoted, as they must be typed.
QStringList columnsOf(const QString &relation) {
  QStringList out;
  for (const TTable &t : CurrentProject.Tables)
    if (sameTextAscii(t.Name, relation))
      for (const TColumn &c : t.Columns) out << sqlName(c.Name);
  for (const TView &v : CurrentProject.Views)
    if (sameTextAscii(v.Name, relation))
      for (const TColumn &c : v.Columns) out << sqlName(c.Name);
  return out;
}
}  // namespace

QStringList columnsAfterDot(const QString &text, const QString &qualifier) {
  if (qualifier.isEmpty()) return {};
  QStringList direct = columnsOf(qualifier);
  if (!direct.isEmpty()) return direct;
  // The relation named just before the alias, in either language.
  const QString name = QRegularExpression::escape(qualifier);
  const QRegularExpression alias(
      QStringLiteral("([A-Za-z_][A-Za-z0-9_]*)(?:\\s+AS)?\\s+%1\\b|([A-Za-z_][A-Za-z0-9_]*)\\s*:\\s*%1\\b").arg(name),
      QRegularExpression::CaseInsensitiveOption);
  for (auto it = alias.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString relation = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    const QStringList columns = columnsOf(relation);
    if (!columns.isEmpty()) return columns;
  }
  return {};
}
