/*
 * Turns a bare error message into one that names the operation at fault and suggests a correction,
 * and finds warnings for lines that may mean something else than intended. Compile errors go
 * through explainCheckFailure; run errors go through explainRunError, which picks an explanation
 * by the message's wording. The run-time helpers and lineWarnings walk one line's operations
 * innermost first and compare the written text with the attributes of the operands. When a helper
 * cannot tell more, the message comes back as it was, so callers can show the result directly.
 */
#include "AlgebraCulprit.h"

#include "core/Catalog.h"
#include "core/Operators.h"
#include "core/Parser.h"
#include "core/Tools.h"
#include "core/TranslateSources.h"

#include <QSet>

#include <algorithm>

namespace {

// A control character joins the attribute names, so names that contain commas or blanks still
// split correctly.
const QString Separator = QStringLiteral("\x1f");

QString quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

QString didYouMean(const QString &name) {
  return name.isEmpty() ? QString() : QStringLiteral(" (did you mean ") + quoted(name) + QStringLiteral("?)");
}

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Splitting an empty string would give one empty name instead of no names, hence the test.
QStringList splitFields(const QString &joined) {
  return joined.isEmpty() ? QStringList() : joined.split(Separator);
}

// The first parameter may be an operand of any operation, the second only of one that takes two.
// The parameter's type decides the rest, so a condition in second place is not taken for a
// relation.
bool isOperand(const TOperation &op, int position) {
  if (position >= op.Params.size()) return false;
  const TOperator *o = findOperator(op.Name);
  if (position == 1 && !(o && o->hasTwoOperands())) return false;
  if (position > 1) return false;
  const QString &kind = op.Params.at(position).ParamType;
  return kind == QLatin1String("relation") || kind == QLatin1String("operation");
}

// One operand of an operation: how the user calls it and what it holds.
struct TOperandInfo {
  QString Name;    // "S", a variable's name, or the operation as written
  QString Prefix;  // what may stand before a "." for it: its alias, else its table
  // Index into Steps->Operations, or -1 when the operand is a relation.
  int Operation = -1;
  // Empty when the attributes are not known; the callers then leave the operand out or give no
  // explanation.
  QStringList Fields;
};

// For an operand that is itself an operation, the parameter's Name holds that operation's index as
// text. It is shown by the variable that holds it, else by its alias, else by its expression.
// Without SQL its attributes stay unknown.
TOperandInfo operandInfo(const TCompiledLines &lines, const TParam &p) {
  TOperandInfo info;
  const TQuery &Q = *lines.Steps;
  if (p.ParamType == QLatin1String("operation")) {
    info.Operation = p.Name.toInt();
    const TOperation &sub = Q.Operations.at(info.Operation);
    info.Name = lines.VariableOf.value(info.Operation, sub.Alias.isEmpty() ? sub.Expression : sub.Alias);
    info.Prefix = sub.Alias;
    if (!sub.SQL.isEmpty()) info.Fields = splitFields(getOperationFields(sub, Separator));
    return info;
  }
  QString table, alias;
  splitRelation(p.Name, table, alias);
  info.Name = trimSpaces(p.Name);
  info.Prefix = alias.isEmpty() ? table : alias;
  info.Fields = splitFields(getRelationFields(p.Name, Separator));
  return info;
}

// Keeps the order in which the operands are written. A size of two also proves that findOperator
// knows the operation, because isOperand accepts a second operand only then.
QList<TOperandInfo> operandsOf(const TCompiledLines &lines, const TOperation &op) {
  QList<TOperandInfo> out;
  for (int i = 0; i < 2; ++i)
    if (isOperand(op, i)) out << operandInfo(lines, op.Params.at(i));
  return out;
}

// The operations of a line, innermost first; another line's operation is
// that line's business and is not entered.
QList<int> lineOperations(const TCompiledLines &lines, int root) {
  // An operation is appended after its operands have been walked, so restrict(product(S, P), c)
  // gives the product and then the restrict. The set of seen indexes keeps a shared operation from
  // being listed twice and ends a cycle.
  QList<int> order;
  QSet<int> seen;
  std::function<void(int)> walk = [&](int index) {
    if (index < 0 || index >= lines.Steps->Operations.size() || seen.contains(index)) return;
    seen.insert(index);
    // The root usually belongs to a variable itself, so it is exempt from the test that stops at
    // other variables' operations.
    if (index != root && lines.VariableOf.contains(index)) return;
    for (const TParam &p : lines.Steps->Operations.at(index).Params)
      if (p.ParamType == QLatin1String("operation")) walk(p.Name.toInt());
    order << index;
  };
  walk(root);
  return order;
}

// The texts of an operation that name attributes: its conditions, attribute
// lists and function parameters.
QStringList textParameters(const TOperation &op) {
  QStringList out;
  for (int i = 0; i < op.Params.size(); ++i)
    if (!isOperand(op, i) && op.Params.at(i).ParamType != QLatin1String("operation")) out << op.Params.at(i).Name;
  return out;
}

// Where `word` stands in `text` as a whole name outside quoted text, or -1.
// A qualified word ("S.name") matches as written; a plain one never right
// after a ".".
int indexOfName(const QString &text, const QString &word) {
  if (word.isEmpty()) return -1;
  for (int i = 0; i + word.size() <= text.size(); ++i) {
    // skipQuoted returns the same position when no quoted text starts there. Otherwise the search
    // goes on behind the quoted text; the loop's own increment makes up for the minus one.
    const int q = skipQuoted(text, i);
    if (q != i) {
      i = q - 1;
      continue;
    }
    if (!sameTextAscii(text.mid(i, word.size()), word)) continue;
    // Both ends are checked, so "name" is found neither in "surname" nor in "S.name", while
    // "S.name" as the word matches there.
    const bool startOk = i == 0 || (!isNameChar(text.at(i - 1)) && text.at(i - 1) != QLatin1Char('.'));
    const int end = i + int(word.size());
    const bool endOk = end >= text.size() || !isNameChar(text.at(end));
    if (startOk && endOk) return i;
  }
  return -1;
}

QString joinedNames(const QStringList &names) { return names.join(QLatin1String(", ")); }

QString attributesSentence(const QList<TOperandInfo> &operands) {
  QStringList parts;
  for (int i = 0; i < operands.size(); ++i) {
    const TOperandInfo &o = operands.at(i);
    parts << (i == 0 ? QStringLiteral("the attributes of ") : QStringLiteral("of ")) + o.Name +
                 QStringLiteral(" are ") + joinedNames(o.Fields);
  }
  return parts.join(QLatin1String("; "));
}

QString afterPrefix(const QString &message, const QString &prefix) {
  return trimSpaces(message.mid(prefix.size()));
}

// These are the wordings SQLite uses when it cannot parse a statement. The first may stand
// anywhere, because SQLite puts the offending token before it.
bool isSyntaxMessage(const QString &m) {
  return m.contains(QLatin1String("syntax error")) || m.startsWith(QLatin1String("incomplete input")) ||
         m.startsWith(QLatin1String("unrecognized token"));
}

bool isComparisonChar(QChar c) {
  return c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!');
}

// The name just before position `end` of `text` (blanks skipped), or empty.
QString nameBefore(const QString &text, int end) {
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  int start = end;
  while (start > 0 && (isNameChar(text.at(start - 1)) || text.at(start - 1) == QLatin1Char('.'))) --start;
  return text.mid(start, end - start);
}

QString nameAfter(const QString &text, int from) {
  while (from < text.size() && text.at(from).isSpace()) ++from;
  int end = from;
  while (end < text.size() && (isNameChar(text.at(end)) || text.at(end) == QLatin1Char('.'))) ++end;
  return text.mid(from, end - from);
}

// Without a dot lastIndexOf gives -1, so the cut starts at 0 and the whole name is kept.
QString unqualified(const QString &name) { return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1); }

// Whether the word at [at, at+length) of a condition is one side of a
// comparison whose other side is one of `fields`.
bool comparedWithAttribute(const QString &text, int at, int length, const QStringList &fields) {
  // Looks to the left and then to the right of the word, across blanks and a whole run of
  // comparison characters, so "<=" and "<>" count as one operator. In "city = London" the word
  // London starts at 7, the "=" is found at 5, and the name before it is city.
  if (at < 0) return false;
  const auto isField = [&](const QString &name) {
    const QString n = unqualified(name);
    return !n.isEmpty() && std::any_of(fields.cbegin(), fields.cend(), [&](const QString &f) { return sameTextAscii(f, n); });
  };
  int before = at;
  while (before > 0 && text.at(before - 1).isSpace()) --before;
  if (before > 0 && isComparisonChar(text.at(before - 1))) {
    int op = before;
    while (op > 0 && isComparisonChar(text.at(op - 1))) --op;
    if (isField(nameBefore(text, op))) return true;
  }
  int after = at + length;
  while (after < text.size() && text.at(after).isSpace()) ++after;
  if (after < text.size() && isComparisonChar(text.at(after))) {
    int op = after;
    while (op < text.size() && isComparisonChar(text.at(op))) ++op;
    if (isField(nameAfter(text, op))) return true;
  }
  return false;
}

// "no such column: X": the operation that writes X and what its operands hold.
QString explainMissingColumn(const TCompiledLines &lines, int root, const QString &message, const QString &column) {
  QString qualifier, name = column;
  const int dot = column.lastIndexOf(QLatin1Char('.'));
  // The last dot separates the qualifier, so "S.nam" gives "S" and "nam". A dot in first place
  // leaves the name whole.
  if (dot > 0) {
    qualifier = column.left(dot);
    name = column.mid(dot + 1);
  }
  for (const int index : lineOperations(lines, root)) {
    const TOperation &op = lines.Steps->Operations.at(index);
    QString holder;
    // The search uses the column as the message writes it, qualifier included, and the innermost
    // operation that contains it is taken as the culprit.
    for (const QString &t : textParameters(op))
      if (indexOfName(t, column) >= 0) {
        holder = t;
        break;
      }
    if (holder.isNull()) continue;
    QList<TOperandInfo> operands = operandsOf(lines, op);
    // With a qualifier only the operand it names matters. If no operand goes by that prefix, all
    // of them stay in and the sentence lists what could have been meant.
    if (!qualifier.isEmpty()) {
      QList<TOperandInfo> named;
      for (const TOperandInfo &o : operands)
        if (sameTextAscii(o.Prefix, qualifier)) named << o;
      if (!named.isEmpty()) operands = named;
    }
    // An operand with unknown attributes would give a sentence without names, so it is dropped. If
    // none is left, the message stays unchanged.
    operands.erase(std::remove_if(operands.begin(), operands.end(), [](const TOperandInfo &o) { return o.Fields.isEmpty(); }),
                   operands.end());
    if (operands.isEmpty()) return message;
    QStringList all;
    for (const TOperandInfo &o : operands) all << o.Fields;
    QString hint = didYouMean(closestName(name, all));
    // A bare word compared with an attribute was meant as a text.
    if (hint.isEmpty() && qualifier.isEmpty()) {
      const int at = indexOfName(holder, column);
      // Taken from the condition itself, so the suggested text keeps the user's own spelling: for
      // "city = London" the hint is 'London'.
      if (comparedWithAttribute(holder, at, int(column.size()), all))
        hint = QStringLiteral(" (did you mean '") + holder.mid(at, column.size()) + QStringLiteral("'?)");
    }
    return message + QStringLiteral(" \u2014 ") + attributesSentence(operands) + hint;
  }
  return message;
}

// An operation qualifies only if it writes the plain name and at least two of its operands hold
// it; otherwise the search moves on to the next operation outwards. The example uses the first
// holder that has a prefix, such as S.city.
QString explainAmbiguousColumn(const TCompiledLines &lines, int root, const QString &message, const QString &column) {
  for (const int index : lineOperations(lines, root)) {
    const TOperation &op = lines.Steps->Operations.at(index);
    bool written = false;
    for (const QString &t : textParameters(op)) written = written || indexOfName(t, column) >= 0;
    if (!written) continue;
    QStringList holders;
    QString example;
    for (const TOperandInfo &o : operandsOf(lines, op)) {
      for (const QString &f : o.Fields)
        if (sameTextAscii(f, column)) {
          holders << o.Name;
          if (example.isEmpty() && !o.Prefix.isEmpty()) example = o.Prefix + QLatin1Char('.') + column;
          // One match is enough: an operand counts once, however many of its attributes bear the
          // name.
          break;
        }
    }
    if (holders.size() < 2) continue;
    return message + QStringLiteral(" \u2014 ") + column + QStringLiteral(" is an attribute of both ") +
           holders.join(QLatin1String(" and ")) + QStringLiteral(": write it with the name or alias of one of them") +
           (example.isEmpty() ? QString() : QStringLiteral(", as ") + example);
  }
  return message;
}

// With countsOnly the operands differ only by their number of attributes, which is what a union
// demands. Otherwise the names must also agree position by position, so (a, b) against (b, a) is a
// difference.
QString explainSetOperation(const TCompiledLines &lines, int root, const QString &message, const QStringList &keywords,
                            bool countsOnly) {
  for (const int index : lineOperations(lines, root)) {
    const TOperation &op = lines.Steps->Operations.at(index);
    if (!keywords.contains(op.Name)) continue;
    const QList<TOperandInfo> operands = operandsOf(lines, op);
    if (operands.size() != 2) continue;
    const QStringList &a = operands.at(0).Fields, &b = operands.at(1).Fields;
    bool differ = a.size() != b.size();
    // The loop runs only when the sizes are equal, which keeps b.at(i) within range.
    for (int i = 0; !countsOnly && !differ && i < a.size(); ++i) differ = !sameTextAscii(a.at(i), b.at(i));
    if (!differ) continue;
    // The pointer needs no test, as two operands are found only for an operation that findOperator
    // knows.
    const QString head = countsOnly ? findOperator(op.Name)->Name +
                                          QStringLiteral(" needs operands with the same number of attributes")
                                    : message;
    return head + QStringLiteral(": ") + operands.at(0).Name + QStringLiteral(" has ") + joinedNames(a) +
           QStringLiteral("; ") + operands.at(1).Name + QStringLiteral(" has ") + joinedNames(b);
  }
  return message;
}

// The innermost operation of the line whose own statement does not prepare.
QString explainSyntax(const TCompiledLines &lines, int root) {
  QString culprit;
  // Prepares may be unset, and an operation without SQL cannot be tried. The order matters: an
  // inner fault can make the outer statements fail as well, so the first failure is the closest to
  // the cause.
  if (lines.Prepares) {
    for (const int index : lineOperations(lines, root)) {
      const TOperation &op = lines.Steps->Operations.at(index);
      if (!op.SQL.isEmpty() && !lines.Prepares(op.SQL)) {
        culprit = op.Expression;
        break;
      }
    }
  }
  // With no single operation to blame, the line's whole expression is named.
  if (culprit.isEmpty()) culprit = lines.Steps->Operations.at(root).Expression;
  return culprit + QStringLiteral(
                       " is not written as the language expects: look for a missing comma, quote or operator, or a "
                       "name with spaces that needs double quotes");
}

}  // namespace

int nameDistance(const QString &a, const QString &b) {
  // Optimal string alignment: a swap of two neighbours ("Parst") is one slip.
  const QString x = lowerAscii(a), y = lowerAscii(b);
  const int n = int(x.size()), m = int(y.size());
  // d[i][j] is the distance between the first i letters of x and the first j letters of y. Row and
  // column 0 count the letters to insert or delete against an empty text.
  QList<QList<int>> d(n + 1, QList<int>(m + 1, 0));
  for (int i = 0; i <= n; ++i) d[i][0] = i;
  for (int j = 0; j <= m; ++j) d[0][j] = j;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j) {
      const int cost = x.at(i - 1) == y.at(j - 1) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // For "Parst" and "Parts" the last two letters are swapped, so d[5][5] becomes d[3][3] + 1 =
      // 1, where two replacements would cost 2.
      if (i > 1 && j > 1 && x.at(i - 1) == y.at(j - 2) && x.at(i - 2) == y.at(j - 1))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

QString closestName(const QString &name, const QStringList &candidates) {
  const QString n = trimSpaces(name);
  if (n.isEmpty()) return QString();
  // A slip: about one wrong letter in three, and never the whole name.
  const int allowed = std::max(1, int(n.size()) / 3);
  QString best;
  int bestDistance = allowed + 1;
  for (const QString &c : candidates) {
    // The same name in another case is no correction, so it is not suggested.
    if (sameTextAscii(c, n)) continue;
    const int d = nameDistance(n, c);
    // A strict comparison keeps the earliest of equally close candidates. The second test rejects
    // a replacement of every letter: "x" does not suggest "y" (1 against a length of 1), but "S"
    // may suggest "SP" (1 against 2).
    if (d < bestDistance && d < std::max<int>(int(c.size()), int(n.size()))) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

// Unlike a run error, a failed check brings the offending text along in Culprit, so no operation
// has to be searched for. The catalog may be null; the suggestions then come from the query's
// variables alone.
QString explainCheckFailure(const TQuery &Q, const TCompileError &where) {
  const QString &m = where.Message;
  TCatalog *c = catalog();
  if (m == WRONG_FIRST_PARAMETER || m == WRONG_SECOND_PARAMETER) {
    QString table, alias;
    splitRelation(where.Culprit, table, alias);
    if (table.isEmpty()) return m + QStringLiteral(": no relation is written there");
    // A view gets its own answer before any suggestion is made, because its name is written
    // correctly and only its kind is refused.
    const QStringList views = c ? c->relationNames(true) : QStringList();
    for (const QString &v : views)
      if (sameTextAscii(v, table))
        return m + QStringLiteral(": ") + quoted(table) +
               QStringLiteral(" is a view of this project, and the algebra reads tables and variables only");
    QStringList names = c ? c->relationNames(false) : QStringList();
    for (const TVariable &v : Q.Variables) names << v.Name;
    names << views;
    return m + QStringLiteral(": ") + quoted(table) +
           QStringLiteral(" is not a table, view or variable of this project") + didYouMean(closestName(table, names));
  }
  // The template holds a placeholder that the real message has filled in. With the placeholder
  // removed, the fixed text remains and can be compared with the start of the message.
  if (m.startsWith(QString(UNKNOWN_OPERATION).remove(QLatin1String("$operation")))) {
    QStringList names;
    for (const TOperator &o : operatorTable())
      if (o.isLanguageOperation()) names << o.Name;
    return m + didYouMean(closestName(where.Culprit, names));
  }
  if (m.startsWith(QString(WRONG_AGREGAT).remove(QLatin1String("\"$agregat\"")))) {
    const QStringList functions = AGREGAT_LIST.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    return m + QStringLiteral(": the functions are ") + joinedNames(functions) +
           didYouMean(closestName(where.Culprit, functions));
  }
  // The culprit here is the whole call, so the operation's name is taken out of it first and the
  // expected form comes from the operator table.
  if (m == INSUFFICIENT_PARAMETER_COUNT || m == INCORRECT_PARAMETER_COUNT) {
    const TOperator *o = findOperator(getOperationName(where.Culprit));
    if (o && o->isLanguageOperation()) return m + QStringLiteral(": ") + o->Name + QStringLiteral(" is written ") + o->Shape;
  }
  return m;
}

// An unset Steps or a root outside the list returns the message unchanged. The helpers rely on
// this test and use both without checking again.
QString explainRunError(const TCompiledLines &lines, int root, const QString &message) {
  if (!lines.Steps || root < 0 || root >= lines.Steps->Operations.size()) return message;
  static const QString noColumn = QStringLiteral("no such column:");
  static const QString ambiguous = QStringLiteral("ambiguous column name:");
  if (message.startsWith(noColumn)) return explainMissingColumn(lines, root, message, afterPrefix(message, noColumn));
  if (message.startsWith(ambiguous)) return explainAmbiguousColumn(lines, root, message, afterPrefix(message, ambiguous));
  // Difference and intersect compare names as well as counts, while a union fails only on the
  // count. SQLite words the union's failure itself, so that one is recognised by its beginning.
  if (message == DIFFERENT_DEFINITION)
    return explainSetOperation(lines, root, message, {QStringLiteral("difference"), QStringLiteral("intersect")}, false);
  if (message.startsWith(QLatin1String("SELECTs to the left and right of")))
    return explainSetOperation(lines, root, message, {QStringLiteral("union")}, true);
  if (isSyntaxMessage(message)) return explainSyntax(lines, root);
  return message;
}

namespace {

// The names a condition uses without a "." before or after, outside quoted
// text, with where they stand.
QList<QPair<QString, int>> plainNames(const QString &condition) {
  QList<QPair<QString, int>> out;
  for (int i = 0; i < condition.size(); ++i) {
    const int q = skipQuoted(condition, i);
    if (q != i) {
      i = q - 1;
      continue;
    }
    // A digit cannot begin a name, so a plain number in a condition is passed over.
    if (!isNameChar(condition.at(i)) || condition.at(i).isDigit()) continue;
    int end = i;
    while (end < condition.size() && isNameChar(condition.at(end))) ++end;
    // A name before "(" is a function and is left out along with the qualified ones. Words such as
    // AND do come out; the caller sorts them out by looking each word up among the attributes.
    const bool qualified = (i > 0 && condition.at(i - 1) == QLatin1Char('.')) ||
                           (end < condition.size() && (condition.at(end) == QLatin1Char('.') || condition.at(end) == QLatin1Char('(')));
    if (!qualified) out << qMakePair(condition.mid(i, end - i), i);
    i = end - 1;
  }
  return out;
}

// The double-quoted names of a condition.
QStringList doubleQuotedNames(const QString &condition) {
  QStringList out;
  for (int i = 0; i < condition.size(); ++i) {
    const int q = skipQuoted(condition, i);
    if (q == i) continue;
    // The two quotes are cut off. Text in single quotes is skipped as a whole, so a double quote
    // inside it starts no name.
    if (condition.at(i) == QLatin1Char('"') && q - i >= 2) out << condition.mid(i + 1, q - i - 2);
    i = q - 1;
  }
  return out;
}

bool holdsName(const QStringList &fields, const QString &name) {
  return std::any_of(fields.cbegin(), fields.cend(), [&](const QString &f) { return sameTextAscii(f, name); });
}

// A product (or theta join) of two operands that share attribute names
// renames the second one's copies: an unqualified name then means the first.
void warnTwiceHeld(const TCompiledLines &lines, const TOperation &op, const QString &condition, QList<TLineWarning> &out) {
  // The attribute lists are looked up only for an operand that renames:
  // every Restrict of a long query must not cost a statement more.
  for (int position = 0; position < 2; ++position) {
    if (!isOperand(op, position) || op.Params.at(position).ParamType != QLatin1String("operation")) continue;
    const TOperation &product = lines.Steps->Operations.at(op.Params.at(position).Name.toInt());
    // A join with a third parameter carries a condition and keeps both copies of a shared name;
    // one with two parameters is not treated as renaming.
    const bool renames = product.Name == QLatin1String("product") ||
                         ((product.Name == QLatin1String("join") || product.Name == QLatin1String("xjoin")) &&
                          product.Params.size() == 3);
    if (!renames) continue;
    const TOperandInfo operand = operandInfo(lines, op.Params.at(position));
    const QList<TOperandInfo> sides = operandsOf(lines, product);
    if (sides.size() != 2) continue;
    QSet<QString> reported;
    for (const auto &[word, at] : plainNames(condition)) {
      Q_UNUSED(at);
      // A name used several times in one condition is reported once, whatever its case.
      if (reported.contains(lowerAscii(word))) continue;
      const QStringList &a = sides.at(0).Fields, &b = sides.at(1).Fields;
      if (!holdsName(a, word)) continue;
      int j = -1;
      for (int k = 0; k < b.size() && j < 0; ++k)
        if (sameTextAscii(b.at(k), word)) j = k;
      if (j < 0) continue;
      reported.insert(lowerAscii(word));
      // The result lists the first operand's attributes and then the second's. With S(sno, name,
      // city) and P(pno, name, city), city has j = 2 in P, so its new name stands at 3 + 2 = 5. If
      // the result's list is too short for that, the warning leaves the new name out.
      const QString renamed = a.size() + j < operand.Fields.size() ? operand.Fields.at(a.size() + j) : QString();
      out << TLineWarning{word + QStringLiteral(" is an attribute of both ") + sides.at(0).Name + QStringLiteral(" and ") +
                              sides.at(1).Name + QStringLiteral(": unqualified it means ") + sides.at(0).Name +
                              QStringLiteral("'s") +
                              (renamed.isEmpty() ? QString()
                                                 : QStringLiteral("; ") + sides.at(1).Name + QStringLiteral("'s is ") + renamed),
                          word};
    }
  }
}

void warnDoubleQuoted(const TCompiledLines &lines, const TOperation &op, const QString &condition, QList<TLineWarning> &out) {
  const QStringList names = doubleQuotedNames(condition);
  if (names.isEmpty()) return;
  QStringList fields;
  for (const TOperandInfo &o : operandsOf(lines, op)) fields << o.Fields;
  // With no known attributes it cannot be said that a name is missing, so there is no warning.
  if (fields.isEmpty()) return;
  for (const QString &name : names) {
    if (holdsName(fields, name)) continue;
    out << TLineWarning{quoted(name) + QStringLiteral(
                                           " in double quotes names an attribute, and there is none of that name: the "
                                           "database reads it as a text (did you mean '") +
                            name + QStringLiteral("'?)"),
                        quoted(name)};
  }
}

}  // namespace

// Takes the same kind of root as explainRunError but serves lines that run. A union is checked for
// its attribute names, a restrict or a join for its condition; other operations are passed over.
QList<TLineWarning> lineWarnings(const TCompiledLines &lines, int root) {
  QList<TLineWarning> out;
  if (!lines.Steps || root < 0 || root >= lines.Steps->Operations.size()) return out;
  for (const int index : lineOperations(lines, root)) {
    const TOperation &op = lines.Steps->Operations.at(index);
    if (op.Name == QLatin1String("union")) {
      const QList<TOperandInfo> operands = operandsOf(lines, op);
      if (operands.size() != 2) continue;
      const QStringList &a = operands.at(0).Fields, &b = operands.at(1).Fields;
      // Unequal counts are an error that the run reports, and explainRunError covers it. Here only
      // operands that fit by number but not by name matter, such as (sno, city) with (pno, city).
      if (a.size() != b.size() || a.isEmpty()) continue;
      bool differ = false;
      for (int i = 0; i < a.size() && !differ; ++i) differ = !sameTextAscii(a.at(i), b.at(i));
      if (differ)
        out << TLineWarning{QStringLiteral("Union of operands whose attribute names differ (") + operands.at(0).Name +
                                QStringLiteral(": ") + joinedNames(a) + QStringLiteral("; ") + operands.at(1).Name +
                                QStringLiteral(": ") + joinedNames(b) +
                                QStringLiteral("): the result takes the names of the first"),
                            findOperator(op.Name)->Name};
      continue;
    }
    // The condition follows the operands: it is the second parameter of a restrict and the third
    // of a join. A join without one leaves the text empty and is skipped.
    QString condition;
    if (op.Name == QLatin1String("restrict") && op.Params.size() == 2) condition = op.Params.at(1).Name;
    const bool join = op.Name == QLatin1String("join") || op.Name == QLatin1String("xjoin") || op.Name == QLatin1String("sjoin");
    if (join && op.Params.size() == 3) condition = op.Params.at(2).Name;
    if (condition.isEmpty()) continue;
    warnTwiceHeld(lines, op, condition, out);
    warnDoubleQuoted(lines, op, condition, out);
  }
  return out;
}
