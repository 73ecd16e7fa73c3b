#include "Translate.h"

#include "Catalog.h"
#include "Operators.h"
#include "Parser.h"
#include "Tools.h"
#include "TranslateSources.h"
#include "ZelqaError.h"

#include <climits>

namespace {

// How deep TranslateOperation is nested right now; operands are translated on
// demand, so this is the depth of the operation tree being walked.
int &translationDepth() {
  static int depth = 0;
  return depth;
}

struct DepthGuard {
  DepthGuard() {
    if (++translationDepth() > MAX_TRANSLATION_DEPTH) {
      --translationDepth();
      throw ZelqaError(QStringLiteral("The query is nested too deeply (more than %1 levels)")
                           .arg(MAX_TRANSLATION_DEPTH),
                       TErrorKind::Limit);
    }
  }
  ~DepthGuard() { --translationDepth(); }
  DepthGuard(const DepthGuard &) = delete;
  DepthGuard &operator=(const DepthGuard &) = delete;
};

const TParam &param(const TOperation &OP, int position) {
  if (position >= OP.Params.size()) throw ZelqaError(INCORRECT_PARAMETER_COUNT);
  return OP.Params.at(position);
}

// The text of an attribute, a condition or a function name. The decomposition
// turns any call of an operation into a sub-operation, whatever its place, so
// Project(R,Project(S,A)) would otherwise select the operation's index as a
// constant and Join(R,S,Restrict(S,A=1)) would join on it: wrong rows, no error.
QString written(const TQuery &Q, const TOperation &OP, int position) {
  const TParam &P = param(OP, position);
  if (P.ParamType == QLatin1String("operation"))
    throw ZelqaError(QStringLiteral("An algebraic expression can not stand where an attribute, a condition or a "
                                    "function is expected: \"%1\"")
                         .arg(Q.Operations.at(operationIndex(Q, P)).Expression));
  return P.Name;
}

QString condition(const TQuery &Q, const TOperation &OP, int position) {
  return getCondition(written(Q, OP, position));
}

// The first colon of an attribute text that is not inside a quoted constant,
// or -1: the alias colon of «'10:30':T» is the last one, and the constant
// must reach the database as written.
int aliasColon(const QString &text) {
  for (int i = 0; i < text.size(); ++i) {
    const int quoted = skipQuoted(text, i);
    if (quoted != i) i = quoted - 1;
    else if (text.at(i) == QLatin1Char(':')) return i;
  }
  return -1;
}

// Replaces the colons outside quoted text, at most `limit` of them.
QString replaceAliasColons(const QString &text, const QString &by, int limit) {
  QString out;
  int replaced = 0;
  for (int i = 0; i < text.size(); ++i) {
    const int quoted = skipQuoted(text, i);
    if (quoted != i) {
      out += QStringView(text).mid(i, quoted - i);
      i = quoted - 1;
    } else if (text.at(i) == QLatin1Char(':') && replaced < limit) {
      out += by;
      ++replaced;
    } else {
      out += text.at(i);
    }
  }
  return out;
}

QString replaceFirstColon(const QString &text, const QString &by) { return replaceAliasColons(text, by, 1); }

TSqlText theta(TQuery &Q, const TOperation &OP, const QString &join, const QString &naturalJoin) {
  const TJoinSources j = InitJoin(Q, OP);
  if (OP.Params.size() == 2)
    return QLatin1String("SELECT * FROM ") + j.Table1 + naturalJoin + j.Table2;
  return QLatin1String("SELECT ") + getResultAttributes(j.Alias1, j.Alias2, j.Names1, j.Names2) +
         QLatin1String(" FROM ") + j.Table1 + join + j.Table2 + QLatin1String(" ON ") + condition(Q, OP, 2);
}

// Rows are compared attribute by attribute with IS, which holds for two NULLs
// and never mixes up values that concatenate alike (("1","23") and ("12","3")).
// Both sides of each comparison lose their column affinity (unary +), so a
// value matches only a value of its own kind, as UNION and EXCEPT compare:
// an INTEGER 5 is not the TEXT '5', and the set laws hold across the set
// operations. The second operand is read once into a sub-query that SQLite
// keeps apart (the OFFSET stops it from being merged into the probe), so it
// indexes it once and each row of the first operand is one look-up: linear
// time, where a probe of a table by IS scans it for every row.
TSqlText compareRows(TQuery &Q, const TOperation &OP, bool keepMatches) {
  TStatementNames names(Q, OP);
  const TOperand first = plainOperand(Q, param(OP, 0), names);
  const QStringList L = operandFields(Q, first);
  const TOperand second = plainOperand(Q, param(OP, 1), names);
  const QStringList L2 = operandFields(Q, second);
  bool same = L.size() == L2.size();
  for (int i = 0; same && i < L.size(); ++i) same = sameTextAscii(L.at(i), L2.at(i));
  if (!same) throw ZelqaError(DIFFERENT_DEFINITION);
  // A fixed name keeps the statement readable and the drawn names of the
  // other operations as they were; it gives way only to the first operand's.
  const QString inner = sameTextAscii(first.Name.trimmed(), QStringLiteral("T2")) ? names.drawName()
                                                                                   : QStringLiteral("T2");
  QStringList plain, pairs, own, present;
  for (int i = 0; i < L.size(); ++i) {
    const QString name = sqlName(L2.at(i));
    const QString column = first.Name + QLatin1Char('.') + sqlName(L.at(i));
    plain << QLatin1Char('+') + name + QLatin1String(" AS ") + name;
    // The first operand's value stands on the left, so its collation rules
    // the comparison as the left SELECT's does in EXCEPT.
    pairs << QLatin1Char('+') + column + QLatin1String(" IS ") + inner + QLatin1Char('.') + name;
    own << QLatin1Char('+') + column;
    present << column + QLatin1String(" IS NOT NULL");
  }
  if (plain.isEmpty()) plain << QStringLiteral("1");
  TSqlText probe = QLatin1String("SELECT 1 FROM (SELECT ") + plain.join(QLatin1Char(',')) + QLatin1String(" FROM ") +
                   second.Source + QLatin1String(" LIMIT -1 OFFSET 0) As ") + inner;
  if (!pairs.isEmpty()) probe += QLatin1String(" WHERE ") + pairs.join(QLatin1String(" AND "));
  const TSqlText head = QLatin1String("SELECT * FROM ") + first.Source + QLatin1String(" WHERE ");
  // A row without NULLs is one look-up in the second operand's rows, indexed
  // once as the list of an IN: SQLite looks a row of the list up as EXCEPT
  // does, where the probe above costs a sub-query's run for every row. IS
  // NOT TRUE takes "not found" and "unknown" alike, which spares SQLite the
  // scan of the list that NOT IN makes to tell them apart; a row holding a
  // NULL, which IN can never find, goes to the probe. The second operand is
  // then named twice, which only a relation can afford: SQLite expands a
  // sub-query (or a WITH entry) at each place it is named, and a chain of
  // differences, each the second operand of the next, would double at
  // every step.
  if (keepMatches || own.isEmpty() || !second.isRelation)
    return head + QLatin1String(keepMatches ? "EXISTS (" : "NOT EXISTS (") + probe + QLatin1Char(')');
  QStringList selected;
  for (int i = 0; i < L2.size(); ++i) selected << QLatin1Char('+') + sqlName(L2.at(i));
  return head + QLatin1String("((") + own.join(QLatin1Char(',')) + QLatin1String(") IN (SELECT ") +
         selected.join(QLatin1Char(',')) + QLatin1String(" FROM ") + second.Source + QLatin1String(")) IS NOT TRUE AND (") +
         present.join(QLatin1String(" AND ")) + QLatin1String(" OR NOT EXISTS (") + probe + QLatin1String("))");
}

}  // namespace

void TranslateOperation(TQuery &Q, TOperation &OP) {
  if (!OP.SQL.isEmpty()) return;
  const DepthGuard guard;
  const TOperator *o = findOperator(OP.Name);
  // A name the table has no translator for leaves the SQL empty.
  if (!o || !o->Translate || o->Keyword != OP.Name) return;
  const TSqlText text = o->Translate(Q, OP);
  const QList<int> subQueries = text.subQueries();
  bool hoisted = false;
  for (const int sub : subQueries) hoisted = hoisted || Q.Operations.at(sub).Hoisted;
  QString sql;
  if (!hoisted) {
    sql = text.render([&Q](int sub) { return QLatin1Char('(') + Q.Operations.at(sub).SQL + QLatin1Char(')'); });
    // Only sub-queries can be hoisted; a flat statement stays as it is.
    TCatalog *c = catalog();
    hoisted = !subQueries.isEmpty() && c && c->exceedsParserDepth(sql);
  }
  OP.Body = text.render(withEntryName);
  OP.SubQueries = subQueries;
  OP.Hoisted = hoisted;
  if (hoisted) sql = hoistedStatement(Q, OP);
  if (sql.size() > MAX_STATEMENT_LENGTH)
    throw ZelqaError(QStringLiteral("The translated statement is too long (more than %1 characters)")
                         .arg(MAX_STATEMENT_LENGTH),
                     TErrorKind::Limit);
  OP.SQL = sql;
}

TSqlText Project(TQuery &Q, const TOperation &OP) {
  TStatementNames names(Q, OP);
  const TOperand source = plainOperand(Q, param(OP, 0), names);
  QStringList attributes;
  for (int i = 1; i < OP.Params.size(); ++i) attributes << written(Q, OP, i);
  const QString list = replaceAliasColons(attributes.join(QLatin1Char(',')), QStringLiteral(" AS "), INT_MAX);
  return QLatin1String("SELECT DISTINCT ") + list + QLatin1String(" FROM ") + source.Source;
}

TSqlText Restrict(TQuery &Q, const TOperation &OP) {
  TStatementNames names(Q, OP);
  const TOperand source = plainOperand(Q, param(OP, 0), names);
  return QLatin1String("SELECT * FROM ") + source.Source + QLatin1String(" WHERE ") + condition(Q, OP, 1);
}

TSqlText Product(TQuery &Q, const TOperation &OP) {
  const TJoinSources j = InitJoin(Q, OP);
  return QLatin1String("SELECT ") + getResultAttributes(j.Alias1, j.Alias2, j.Names1, j.Names2) +
         QLatin1String(" FROM ") + j.Table1 + QLatin1String(" CROSS JOIN ") + j.Table2;
}

TSqlText Union(TQuery &Q, const TOperation &OP) {
  TStatementNames names(Q, OP);
  const TOperand first = plainOperand(Q, param(OP, 0), names);
  const TOperand second = plainOperand(Q, param(OP, 1), names);
  return QLatin1String("SELECT * FROM ") + first.Source + QLatin1String(" UNION SELECT * FROM ") + second.Source;
}

TSqlText Difference(TQuery &Q, const TOperation &OP) { return compareRows(Q, OP, false); }

TSqlText Intersection(TQuery &Q, const TOperation &OP) { return compareRows(Q, OP, true); }

TSqlText Join(TQuery &Q, const TOperation &OP) {
  return theta(Q, OP, QStringLiteral(" JOIN "), QStringLiteral(" NATURAL JOIN "));
}

TSqlText OuterJoin(TQuery &Q, const TOperation &OP) {
  return theta(Q, OP, QStringLiteral(" LEFT JOIN "), QStringLiteral(" NATURAL LEFT JOIN "));
}

TSqlText SemiJoin(TQuery &Q, const TOperation &OP) {
  TStatementNames names(Q, OP);
  TOperand first = plainOperand(Q, param(OP, 0), names);
  TOperand second = plainOperand(Q, param(OP, 1), names);
  // SJoin(R,R) must not read R.* of both sources.
  separateNames(Q, first, second, names);
  const TSqlText head = QLatin1String("SELECT DISTINCT ") + first.Name + QLatin1String(".* FROM ") + first.Source;
  if (OP.Params.size() == 2) return head + QLatin1String(" NATURAL JOIN ") + second.Source;
  return head + QLatin1String(" JOIN ") + second.Source + QLatin1String(" ON ") + condition(Q, OP, 2);
}

TSqlText Agregat(TQuery &Q, const TOperation &OP) {
  const int n = OP.Params.size();
  if (n < 3) throw ZelqaError(INSUFFICIENT_PARAMETER_COUNT);
  TStatementNames names(Q, OP);
  const TOperand source = plainOperand(Q, param(OP, 0), names);
  const QString F = written(Q, OP, n - 2);
  const QString last = written(Q, OP, n - 1);
  const QString V = aliasColon(last) >= 0 ? replaceFirstColon(last, QStringLiteral(") AS "))
                                                     : last + QLatin1Char(')');
  if (n == 3) return QLatin1String("SELECT ") + F + QLatin1Char('(') + V + QLatin1String(" FROM ") + source.Source;
  QStringList G, S;
  for (int i = 1; i <= n - 3; ++i) {
    const QString p = written(Q, OP, i);
    const int colon = aliasColon(p);
    G << (colon < 0 ? p : p.left(colon));
    S << replaceFirstColon(p, QStringLiteral(" AS "));
  }
  return QLatin1String("SELECT ") + S.join(QLatin1Char(',')) + QLatin1Char(',') + F + QLatin1Char('(') + V +
         QLatin1String(" FROM ") + source.Source + QLatin1String(" GROUP BY ") + G.join(QLatin1Char(','));
}

TSqlText Rename(TQuery &Q, const TOperation &OP) {
  const int n = int(OP.Params.size());
  if (n < 2) throw ZelqaError(INSUFFICIENT_PARAMETER_COUNT);
  TStatementNames names(Q, OP);
  const TOperand source = plainOperand(Q, param(OP, 0), names);
  const QStringList fields = operandFields(Q, source);
  // An operand whose statement fails has no attribute list; running the
  // statement reports the operand's own error.
  if (fields.isEmpty()) return QLatin1String("SELECT * FROM ") + source.Source;
  QStringList newNames = fields;
  QList<bool> renamed(fields.size(), false);
  for (int i = 1; i < n; ++i) {
    const QString renaming = written(Q, OP, i);
    QString oldName, newName;
    if (!splitRenaming(renaming, oldName, newName))
      throw ZelqaError(QString(WRONG_RENAMING).replace(QLatin1String("$renaming"), renaming));
    int at = -1;
    for (int k = 0; k < fields.size() && at < 0; ++k)
      if (sameTextAscii(fields.at(k), oldName)) at = k;
    if (at < 0)
      throw ZelqaError(QStringLiteral("Rename: \"%1\" is not an attribute of the relation; its attributes are %2")
                           .arg(oldName, fields.join(QLatin1String(", "))));
    if (renamed.at(at)) throw ZelqaError(QStringLiteral("Rename: the attribute \"%1\" is renamed twice").arg(fields.at(at)));
    renamed[at] = true;
    newNames[at] = newName;
  }
  for (int i = 0; i < newNames.size(); ++i)
    for (int j = i + 1; j < newNames.size(); ++j)
      if (sameTextAscii(newNames.at(i), newNames.at(j)))
        throw ZelqaError(QStringLiteral("Rename: the result would have two attributes named \"%1\"").arg(newNames.at(j)));
  QStringList select;
  for (int k = 0; k < fields.size(); ++k)
    select << (renamed.at(k) ? sqlName(fields.at(k)) + QLatin1String(" AS ") + sqlName(newNames.at(k))
                             : sqlName(fields.at(k)));
  return QLatin1String("SELECT ") + select.join(QLatin1Char(',')) + QLatin1String(" FROM ") + source.Source;
}
