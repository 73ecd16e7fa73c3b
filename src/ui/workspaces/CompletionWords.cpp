/*
 * Supplies a query editor's completion list and call tips. For each request allWords() merges the
 * tab's context words, the fixed words and the project's names afresh, and
 * updateAutoCompletionList() keeps those that match the typed prefix.
 */
#include "CompletionWords.h"

#include "core/Operators.h"
#include "core/Tools.h"
#include "core/TranslateSources.h"
#include "project/Project.h"

#include <QSet>
#include <algorithm>

TCompletionWords::TCompletionWords(QsciLexer *lexer, QStringList words) : QsciAbstractAPIs(lexer), Words(std::move(words)) {}

// Names that neither language reads plain (a keyword, a space: Order,
// My Table) are offered quoted, as they must be typed.
QStringList projectNames() {
  // Repeats are left in, such as one column name used in two tables; allWords() drops them.
  QStringList names;
  for (const TTable &t : CurrentProject.Tables) {
    names << sqlName(t.Name);
    for (const TColumn &c : t.Columns) names << sqlName(c.Name);
  }
  for (const TView &v : CurrentProject.Views) {
    names << sqlName(v.Name);
    for (const TColumn &c : v.Columns) names << sqlName(c.Name);
  }
  return names;
}

QStringList TCompletionWords::allWords() const {
  QStringList out;
  QSet<QString> seen;
  // An unset std::function throws when called, hence the test.
  const QStringList context = ContextWords ? ContextWords() : QStringList();
  // The order decides which spelling survives: with "Name" from the context and "NAME" among the
  // fixed words, "Name" is offered.
  for (const QStringList &source : {context, Words, projectNames()}) {
    for (const QString &w : source) {
      const QString key = lowerAscii(w);
      if (w.isEmpty() || seen.contains(key)) continue;
      seen.insert(key);
      out << w;
    }
  }
  std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return lowerAscii(a) < lowerAscii(b); });
  return out;
}

void TCompletionWords::updateAutoCompletionList(const QStringList &context, QStringList &list) {
  // An empty prefix matches every word.
  const QString prefix = context.isEmpty() ? QString() : lowerAscii(context.last());
  // A quoted name is found by its own first letters too.
  for (const QString &w : allWords())
    if (lowerAscii(w).startsWith(prefix) || lowerAscii(unquoteName(w)).startsWith(prefix)) list << w;
}

QStringList TCompletionWords::callTips(const QStringList &context, int, QsciScintilla::CallTipsStyle,
                                       QList<int> &shifts) {
  if (!OperationTips || context.isEmpty()) return {};
  QString word = context.last();
  // The last entry can be empty, in which case the word before it is looked up.
  if (word.isEmpty() && context.size() > 1) word = context.at(context.size() - 2);
  const TOperator *o = findOperator(word.trimmed());
  if (!o || !o->isLanguageOperation()) return {};
  // One shift goes with the one tip returned.
  shifts << 0;
  return {o->Shape};
}
