/*
 * Builds the help panel's blocks and the Operations menus from the one operator table, in its
 * order, leaving out forms whose text for the language is empty.
 */
#include "CodeBlocks.h"

#include "core/Operators.h"
#include "core/Parser.h"

QList<TCodeBlock> algebraCodeBlocks() {
  QList<TCodeBlock> blocks;
  for (const TOperator &o : operatorTable())
    for (const TOperationForm &f : o.Forms)
      if (!f.AlgebraBlock.isEmpty()) blocks << TCodeBlock{f.Caption, f.AlgebraBlock};
  return blocks;
}

QList<TCodeBlock> sqlCodeBlocks() {
  QList<TCodeBlock> blocks;
  for (const TOperator &o : operatorTable())
    for (const TOperationForm &f : o.Forms)
      if (!f.SqlBlock.isEmpty()) blocks << TCodeBlock{f.Caption, f.SqlBlock};
  return blocks;
}

QString droppedCode(const QString &lineBeforeDrop, const QString &code) {
  if (!isAffectationExists(lineBeforeDrop)) return code;
  const int lineEnd = code.indexOf(QLatin1Char('\n'));
  const QString first = lineEnd < 0 ? code : code.left(lineEnd);
  if (!isAffectationExists(first)) return code;
  // The index found in the first line also fits the whole code, which starts with that line:
  // "r2<-A" has the arrow at 2, so the cut at 4 leaves "A" and any later lines intact.
  return code.mid(first.indexOf(QLatin1String("<-")) + 2);
}

namespace {
QList<TOperationEntry> operationEntries(bool sql) {
  QList<TOperationEntry> entries;
  for (const TOperator &o : operatorTable())
    for (const TOperationForm &f : o.Forms) {
      const bool inserts = sql ? !f.SqlTemplate.isEmpty() : !f.Template.isEmpty();
      // A form with a template but no command gets no entry either.
      if (!f.Command.isEmpty() && inserts) entries << TOperationEntry{f.Code, f.Caption, o.Symbol, o.Shape};
    }
  return entries;
}
}  // namespace

QList<TOperationEntry> algebraOperationEntries() { return operationEntries(false); }
QList<TOperationEntry> sqlOperationEntries() { return operationEntries(true); }
