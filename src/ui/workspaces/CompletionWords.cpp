#include "CompletionWords.h"

#include "core/Operators.h"
#include "core/Tools.h"
#include "project/Project.h"

#include <QSet>
#include <algorithm>

TCompletionWords::TCompletionWords(QsciLexer *lexer, QStringList words) : QsciAbstractAPIs(lexer), Words(std::move(words)) {}

QStringList projectNames() {
  QStringList names;
  for (const TTable &t : CurrentProject.Tables) {
    names << t.Name;
    for (const TColumn &c : t.Columns) names << c.Name;
  }
  for (const TView &v : CurrentProject.Views) {
    names << v.Name;
    for (const TColumn &c : v.Columns) names << c.Name;
  }
  return names;
}

QStringList TCompletionWords::allWords() const {
  QStringList out;
  QSet<QString> seen;
  const QStringList context = ContextWords ? ContextWords() : QStringList();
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
  const QString prefix = context.isEmpty() ? QString() : lowerAscii(context.last());
  for (const QString &w : allWords())
    if (lowerAscii(w).startsWith(prefix)) list << w;
}

QStringList TCompletionWords::callTips(const QStringList &context, int, QsciScintilla::CallTipsStyle,
                                       QList<int> &shifts) {
  if (!OperationTips || context.isEmpty()) return {};
  QString word = context.last();
  if (word.isEmpty() && context.size() > 1) word = context.at(context.size() - 2);
  const TOperator *o = findOperator(word.trimmed());
  if (!o || !o->isLanguageOperation()) return {};
  shifts << 0;
  return {o->Shape};
}
