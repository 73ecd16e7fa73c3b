/*
 * Words the success message of an SQL statement from its leading keyword and the words after it,
 * without parsing it. The text is lowered and its blanks reduced first, so the keyword tests can
 * be plain prefix comparisons.
 */
#include "SqlStatementMessage.h"

#include "core/Tools.h"

QString normalisedSqlText(const QString &text) { return lowerAscii(Trim(text)); }

namespace {
QString upperAscii(const QString &s) {
  QString out = s;
  // Letters outside a to z stay as they are, so an accented name keeps its accented letters.
  for (QChar &c : out)
    if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(c.unicode() - 32);
  return out;
}

QString collapseSpacePairs(const QString &s) {
  QString out;
  out.reserve(s.size());
  for (int i = 0; i < s.size(); ++i) {
    out.append(s.at(i));
    // Each pair gives one space in a single pass: two spaces become one, four become two.
    if (s.at(i) == QLatin1Char(' ') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char(' ')) ++i;
  }
  return out;
}
}  // namespace

QString getStatementMessage(const QString &statementText, qint64 returnedRows) {
  const QString text = DeleteSpecChar(lowerAscii(Trim(collapseSpacePairs(statementText))));
  const QString space = QStringLiteral(" ");
  auto word = [&](int n) { return getSubString(text, n, space); };
  auto begins = [&](const char *w) { return text.startsWith(QLatin1String(w)); };

  if (begins("create")) {
    QString third = word(3);
    // In "create table emp(id int)" the third word is "emp(id"; cutting at the parenthesis leaves
    // the name, and the message reads TABLE EMP created successfully.
    const int paren = third.indexOf(QLatin1Char('('));
    if (paren >= 0) third = third.left(paren);
    return upperAscii(word(2)) + space + upperAscii(third) + space + QStringLiteral("created successfully.");
  }
  if (begins("alter")) return upperAscii(word(2)) + space + upperAscii(word(3)) + space + QStringLiteral("modified successfully.");
  if (begins("drop")) return upperAscii(word(2)) + space + upperAscii(word(3)) + space + QStringLiteral("destroyed successfully.");
  if (begins("commit")) return QStringLiteral("Transaction committed successfully.");
  if (begins("begin")) return QStringLiteral("Transaction started successfully.");
  if (begins("rollback")) return QStringLiteral("Transaction canceled successfully.");
  // From here the table name is shown in lower case, as taken from the lowered text.
  if (begins("insert")) return QStringLiteral("Data inserted successfully in ") + word(3);
  if (begins("update")) return QStringLiteral("Data modified successfully in ") + word(2);
  if (begins("delete")) return QStringLiteral("Data deleted successfully from ") + word(3);
  if (begins("select"))
    return QStringLiteral("Query executed successfully with ") + QString::number(returnedRows) + QStringLiteral(" returned rows.");
  return QStringLiteral("Query executed successfully.");
}
