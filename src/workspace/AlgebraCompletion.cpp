/*
 * Works out completion words for an algebra query from its text alone. Both entry points first
 * collect the variable definitions of all lines. An operand is then resolved by mutual recursion:
 * attributesOf finds a table, a view or a definition, and expressionAttributes applies an
 * operation's Heading to the attributes of its operands. For the caret, openCallParameters finds
 * the call being written, and that call's operands supply the attributes. An empty list means that
 * the attributes are unknown.
 */
#include "AlgebraCompletion.h"

#include "core/Operators.h"
#include "core/Parser.h"
#include "core/Tools.h"
#include "project/Project.h"

#include <QHash>

namespace {

// Variables defined inside one another would otherwise resolve for ever.
constexpr int MaxDepth = 32;

using TDefinitions = QHash<QString, QString>;  // variable (ASCII lower case) -> expression

// Lines that lack a variable or an expression are left out. The keys are in lower case, so every
// lookup has to pass its name through lowerAscii too.
TDefinitions definitions(const QStringList &lines) {
  TDefinitions defs;
  for (const QString &raw : lines) {
    const QString line = Trim(raw);
    const QString variable = getVariable(line);
    const QString expression = getExpression(line);
    // The first definition is the one later lines see.
    if (!variable.isEmpty() && !expression.isEmpty() && !defs.contains(lowerAscii(variable)))
      defs.insert(lowerAscii(variable), trimSpaces(expression));
  }
  return defs;
}

QStringList columnsOf(const TColumns &columns) {
  QStringList names;
  for (const TColumn &c : columns) names << c.Name;
  return names;
}

// Compares without regard to ASCII case, so the spelling that came first is the one offered.
void appendNew(QStringList &into, const QStringList &names) {
  for (const QString &n : names) {
    bool seen = false;
    for (const QString &m : into) seen = seen || sameTextAscii(m, n);
    if (!seen) into << n;
  }
}

QStringList attributesOf(const TDefinitions &defs, const QString &operand, int depth);

// Each nested operand costs one level of depth. An unknown operation, or one without a Heading,
// yields no attributes.
QStringList expressionAttributes(const TDefinitions &defs, const QString &expression, int depth) {
  const TOperator *o = findOperator(getOperationName(expression));
  if (!o || !o->isLanguageOperation() || !o->Heading) return {};
  QStringList params;
  for (int i = 0; i < getParameterCount(expression); ++i) params << getParameter(expression, i);
  const QStringList first = params.isEmpty() ? QStringList() : attributesOf(defs, params.at(0), depth + 1);
  const QStringList second =
      o->hasTwoOperands() && params.size() > 1 ? attributesOf(defs, params.at(1), depth + 1) : QStringList();
  return o->Heading(first, second, params);
}

// A variable costs a level here and another for its operand, so a definition such as
// R<-restrict(R, x = 1) goes round until depth passes MaxDepth and then gives an empty list.
QStringList attributesOf(const TDefinitions &defs, const QString &operand, int depth) {
  if (depth > MaxDepth) return {};
  const QString text = trimSpaces(operand);
  if (isOperation(text)) {
    const QString line = QStringLiteral("R<-") + text;  // drops a trailing alias
    return expressionAttributes(defs, trimSpaces(getExpression(line)), depth);
  }
  // An operand may carry an alias after a colon: "S:a" is looked up as "S".
  const int colon = text.indexOf(QLatin1Char(':'));
  const QString name = trimSpaces(colon >= 0 ? text.left(colon) : text);
  if (name.isEmpty()) return {};
  // Tables come before views and views before variables, so a variable that shares its name with a
  // table gets the table's attributes.
  for (const TTable &t : CurrentProject.Tables)
    if (sameTextAscii(t.Name, name)) return columnsOf(t.Columns);
  for (const TView &v : CurrentProject.Views)
    if (sameTextAscii(v.Name, name)) return columnsOf(v.Columns);
  const auto def = defs.constFind(lowerAscii(name));
  if (def != defs.constEnd()) return expressionAttributes(defs, def.value(), depth + 1);
  return {};
}

// The parameters of the innermost call of an operation left open before the
// caret, as written so far; empty when the caret is in no such call.
QStringList openCallParameters(const QString &before, const TOperator *&op) {
  // The first pass keeps the positions of the parentheses still open at the caret. Those inside
  // quotes do not count, and a closing one without a partner is ignored.
  op = nullptr;
  QList<int> opens;
  QChar quote;
  for (int i = 0; i < before.size(); ++i) {
    const QChar c = before.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == QLatin1Char('(')) {
      opens << i;
    } else if (c == QLatin1Char(')') && !opens.isEmpty()) {
      opens.removeLast();
    }
  }
  // A call of an SQL function inside a condition belongs to the operation around it.
  for (int k = int(opens.size()) - 1; k >= 0; --k) {
    int start = opens.at(k);
    while (start > 0 && (before.at(start - 1).isLetterOrNumber() || before.at(start - 1) == QLatin1Char('_'))) --start;
    const TOperator *o = findOperator(before.mid(start, opens.at(k) - start));
    if (!o || !o->isLanguageOperation()) continue;
    op = o;
    // Only commas directly inside this call separate parameters. For "join(S, f(a, b), " the
    // result is "S", " f(a, b)" and " ", the last being the one under the caret.
    QStringList params;
    QString current;
    int depth = 0;
    QChar q;
    for (int i = opens.at(k) + 1; i < before.size(); ++i) {
      const QChar c = before.at(i);
      if (!q.isNull()) {
        if (c == q) q = QChar();
      } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        q = c;
      } else if (c == QLatin1Char('(')) {
        ++depth;
      } else if (c == QLatin1Char(')')) {
        --depth;
      } else if (c == QLatin1Char(',') && depth == 0) {
        params << current;
        current.clear();
        continue;
      }
      current += c;
    }
    params << current;
    return params;
  }
  return {};
}

}  // namespace

QStringList operandAttributes(const QStringList &lines, const QString &operand) {
  return attributesOf(definitions(lines), operand, 0);
}

QStringList algebraCompletionWords(const QStringList &lines, int line, int column) {
  const TDefinitions defs = definitions(lines);
  QStringList words;
  for (const QString &raw : lines) {
    const QString variable = getVariable(Trim(raw));
    if (!variable.isEmpty()) appendNew(words, {variable});
  }
  if (line < 0 || line >= lines.size()) return words;
  // left() returns the whole string for a negative count, hence the lower bound of zero.
  const QString before = lines.at(line).left(qMax(0, column));
  const TOperator *op = nullptr;
  const QStringList params = openCallParameters(before, op);
  // Attributes belong after the operands: in a condition, an attribute list or a grouping.
  const int operands = op && op->hasTwoOperands() ? 2 : 1;
  // More parameters than operands means that the caret is past the last operand. "restrict(S, "
  // has two parameters against one operand, so the attributes of S are added; "restrict(S" has
  // one, so none are.
  if (op && params.size() > operands)
    for (int i = 0; i < operands; ++i) appendNew(words, attributesOf(defs, params.at(i), 0));
  return words;
}
