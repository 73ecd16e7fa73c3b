/*
 * Turns the operands of an algebra operation into the parts a SELECT needs: a FROM source, the
 * name that qualifies its columns, and its column names. A TStatementNames is built from the
 * operation first, so that names drawn later avoid those the operands bring. Operands are then
 * made through it, and a referenced operation without SQL is translated on the way, which recurses
 * through TranslateOperation. Sources stay TSqlText, holding an index where a sub-query goes, so
 * one text can be written nested or hoisted. InitJoin follows this path for two operands.
 */
#include "TranslateSources.h"

#include "Hooks.h"
#include "Parser.h"
#include "Tools.h"
#include "Translate.h"
#include "ZelqaError.h"

#include <QSet>

const QString DIFFERENT_DEFINITION = QStringLiteral("The definition of the two relations is not the same");
const QString DIVISION_NOT_INCLUDED =
    QStringLiteral("The second relation attributes must all be included in those of the first relation.");
const QString DIVISION_NOTHING_LEFT =
    QStringLiteral("The first relation must have attributes that the second relation does not have.");

namespace {

// Names are read with a separator no attribute name holds, so a name with a
// comma or "||" in it (an expression column) stays one name.
const QString FIELD_SEPARATOR = QString(QChar(0x1F));

// Tries before giving up on finding an unused drawn name; a statement uses a
// handful of names out of ten thousand, so this is never reached in practice.
constexpr int MAX_DRAWS = 100000;

// The name that qualifies a relation operand's columns, ready for SQL: its
// alias, or the relation's own name.
QString relationName(const QString &text) {
  QString table, alias;
  splitRelation(text, table, alias);
  return sqlName(alias.isEmpty() ? table : alias);
}

QString relationTable(const QString &text) {
  QString table, alias;
  splitRelation(text, table, alias);
  return sqlName(table);
}

bool hasAlias(const QString &text) {
  QString table, alias;
  splitRelation(text, table, alias);
  return !alias.isEmpty();
}

// Only these two parameter types name an operand; the constructor of TStatementNames skips the
// rest, since they bring no source name.
bool isOperandPosition(const TParam &P) {
  return P.ParamType == QLatin1String("relation") || P.ParamType == QLatin1String("operation");
}

// Built once, on the first call. The words are in lower case, so a lookup must fold its argument
// first, as isPlainIdentifier does.
const QSet<QString> &sqlKeywords() {
  static const QSet<QString> words = [] {
    const char *list[] = {
        "abort", "action", "add", "after", "all", "alter", "always", "analyze", "and", "as", "asc",
        "attach", "autoincrement", "before", "begin", "between", "by", "cascade", "case", "cast",
        "check", "collate", "column", "commit", "conflict", "constraint", "create", "cross",
        "current", "current_date", "current_time", "current_timestamp", "database", "default",
        "deferrable", "deferred", "delete", "desc", "detach", "distinct", "do", "drop", "each",
        "else", "end", "escape", "except", "exclude", "exclusive", "exists", "explain", "fail",
        "filter", "first", "following", "for", "foreign", "from", "full", "generated", "glob",
        "group", "groups", "having", "if", "ignore", "immediate", "in", "index", "indexed",
        "initially", "inner", "insert", "instead", "intersect", "into", "is", "isnull", "join",
        "key", "last", "left", "like", "limit", "match", "materialized", "natural", "no", "not",
        "nothing", "notnull", "null", "nulls", "of", "offset", "on", "or", "order", "others",
        "outer", "over", "partition", "plan", "pragma", "preceding", "primary", "query", "raise",
        "range", "recursive", "references", "regexp", "reindex", "release", "rename", "replace",
        "restrict", "returning", "right", "rollback", "row", "rows", "savepoint", "select", "set",
        "table", "temp", "temporary", "then", "ties", "to", "transaction", "trigger", "unbounded",
        "union", "unique", "update", "using", "vacuum", "values", "view", "virtual", "when",
        "where", "window", "with", "without"};
    QSet<QString> s;
    for (const char *w : list) s.insert(QString::fromLatin1(w));
    return s;
  }();
  return words;
}

bool isPlainIdentifier(const QString &name) {
  if (name.isEmpty()) return false;
  for (int i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    const ushort u = c.unicode();
    // SQLite takes every character from 0x80 up as part of an identifier, so accented names need
    // no quotes.
    const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
    const bool digit = u >= '0' && u <= '9';
    // A digit may follow but not lead: "x2" is plain, "2x" gets quoted.
    if (!letter && !(digit && i > 0)) return false;
  }
  return !sqlKeywords().contains(lowerAscii(name));
}

}  // namespace

QString sqlName(const QString &name) {
  return isPlainIdentifier(name) ? name : quoteIdentifier(name);
}

TStatementNames::TStatementNames(const TQuery &Q, const TOperation &OP) {
  for (const TParam &P : OP.Params) {
    if (!isOperandPosition(P)) continue;
    if (isRelationParam(P)) {
      reserve(relationName(P.Name));
      continue;
    }
    // A bad reference is passed over here without an error; operationIndex throws for it when the
    // operand itself is built.
    bool ok = false;
    const int index = P.Name.toInt(&ok);
    if (ok && index >= 0 && index < Q.Operations.size()) reserve(Q.Operations.at(index).Alias);
  }
}

bool TStatementNames::isUsed(const QString &name) const { return Used.contains(lowerAscii(name)); }

void TStatementNames::reserve(const QString &name) {
  // An operation without an alias arrives here as an empty name and reserves nothing.
  if (!name.isEmpty() && !isUsed(name)) Used << lowerAscii(name);
}

QString TStatementNames::subQueryName(const TQuery &Q, int operationIndex) {
  QString name = getAlias(Q, operationIndex);
  // An alias is the user's choice and is kept even when it repeats.
  if (!Q.Operations.at(operationIndex).Alias.isEmpty()) return name;
  // Redraws only on a clash: if O42 is already reserved, getAlias is asked again until it gives a
  // name not in Used.
  for (int draw = 0; isUsed(name); ++draw) {
    if (draw >= MAX_DRAWS) throw ZelqaError(QStringLiteral("No free sub-query name is left for this statement"));
    name = getAlias(Q, operationIndex);
  }
  reserve(name);
  return name;
}

QString TStatementNames::drawName() {
  QString name;
  for (int draw = 0; name.isEmpty() || isUsed(name); ++draw) {
    if (draw >= MAX_DRAWS) throw ZelqaError(QStringLiteral("No free sub-query name is left for this statement"));
    name = QLatin1Char('O') + QString::number(randomBelow(9999));
  }
  // Reserved at once, so the next draw for the same statement cannot return it again.
  reserve(name);
  return name;
}

TSqlText TSqlText::subQuery(int index) {
  TSqlText t;
  // Appended directly, because append() drops empty text and a place has no text of its own.
  t.Pieces.append(Piece{QString(), index});
  return t;
}

void TSqlText::append(const QString &text) {
  if (text.isEmpty()) return;
  // Text joins a preceding text piece but never a place, whose Text render() ignores. A statement
  // such as "SELECT * FROM " + place 3 + " As O42" therefore holds exactly three pieces.
  if (!Pieces.isEmpty() && Pieces.last().Operation < 0)
    Pieces.last().Text += text;
  else
    Pieces.append(Piece{text, -1});
}

TSqlText &TSqlText::operator+=(const TSqlText &other) {
  for (const Piece &p : other.Pieces) {
    if (p.Operation >= 0)
      Pieces.append(p);
    else
      append(p.Text);
  }
  return *this;
}

TSqlText operator+(const TSqlText &a, const TSqlText &b) {
  TSqlText sum = a;
  sum += b;
  return sum;
}

QString TSqlText::render(const std::function<QString(int)> &place) const {
  QString out;
  // An operation that stands in two places is asked for twice, so nested rendering repeats its
  // whole statement while hoisted rendering repeats only a name.
  for (const Piece &p : Pieces) out += p.Operation >= 0 ? place(p.Operation) : p.Text;
  return out;
}

QList<int> TSqlText::subQueries() const {
  QList<int> found;
  for (const Piece &p : Pieces)
    if (p.Operation >= 0 && !found.contains(p.Operation)) found.append(p.Operation);
  return found;
}

QString withEntryName(int index) { return QStringLiteral("zelqa_s%1").arg(index); }

namespace {
// Innermost first: every entry follows the entries its own body names.
void collectEntries(const TQuery &Q, const TOperation &op, QList<int> &order, QSet<int> &seen) {
  for (const int sub : op.SubQueries) {
    if (seen.contains(sub)) continue;
    // Marked before descending, so an operation reached by several paths is entered once. If 2
    // reads 1 and 0, and 1 reads 0, the order is 0, 1 and the entry for 0 is shared.
    seen.insert(sub);
    collectEntries(Q, Q.Operations.at(sub), order, seen);
    order.append(sub);
  }
}
}  // namespace

// Relies on each Body already naming its sub-queries by withEntryName; the bodies are pasted
// unchanged. With operation 1 reading 0, the result has the form WITH zelqa_s0 AS (...),zelqa_s1
// AS (...) followed by the body of op.
QString hoistedStatement(const TQuery &Q, const TOperation &op) {
  QList<int> order;
  QSet<int> seen;
  collectEntries(Q, op, order, seen);
  // WITH followed by no entry is a syntax error, so a statement without sub-queries is returned
  // bare.
  if (order.isEmpty()) return op.Body;
  QStringList entries;
  for (const int sub : order)
    entries << withEntryName(sub) + QLatin1String(" AS (") + Q.Operations.at(sub).Body + QLatin1Char(')');
  return QLatin1String("WITH ") + entries.join(QLatin1Char(',')) + QLatin1Char(' ') + op.Body;
}

bool isRelationParam(const TParam &P) { return P.ParamType == QLatin1String("relation"); }

int operationIndex(const TQuery &Q, const TParam &P) {
  bool ok = false;
  const int index = P.Name.toInt(&ok);
  // With three operations, "0" to "2" are accepted; "3", "-1" and "abc" throw.
  if (!ok || index < 0 || index >= Q.Operations.size())
    throw ZelqaError(QStringLiteral("Unknown operation reference \"%1\"").arg(P.Name));
  return index;
}

const TOperation &translatedOperand(TQuery &Q, const TParam &P) {
  const int index = operationIndex(Q, P);
  if (Q.Operations.at(index).SQL.isEmpty()) TranslateOperation(Q, Q.Operations[index]);
  // Looked up again after the translation instead of keeping a reference across it. The caller's
  // reference points into Q.Operations and lasts only while that list is neither resized nor
  // detached.
  return Q.Operations.at(index);
}

TOperand plainOperand(TQuery &Q, const TParam &P, TStatementNames &names) {
  TOperand o;
  if (isRelationParam(P)) {
    o.Text = P.Name;
    o.Name = relationName(P.Name);
    o.NamedByUser = hasAlias(P.Name);
    o.Source = o.NamedByUser ? relationTable(P.Name) + QLatin1String(" AS ") + o.Name : relationTable(P.Name);
    return o;
  }
  o.isRelation = false;
  o.Index = operationIndex(Q, P);
  // Called for its effect: the operand's SQL is in place, or an error thrown, before the source
  // refers to it.
  translatedOperand(Q, P);
  o.Name = names.subQueryName(Q, o.Index);
  o.NamedByUser = !Q.Operations.at(o.Index).Alias.isEmpty();
  // Holds the operation's index, not its SQL; the statement is filled in when the text is
  // rendered.
  o.Source = TSqlText::subQuery(o.Index) + QLatin1String(" As ") + o.Name;
  return o;
}

TOperand aliasedOperand(TQuery &Q, const TParam &P, TStatementNames &names) {
  if (!isRelationParam(P)) return plainOperand(Q, P, names);
  TOperand o;
  o.Text = P.Name;
  o.Name = relationName(P.Name);
  o.NamedByUser = hasAlias(P.Name);
  o.Source = relationTable(P.Name) + (o.NamedByUser ? QLatin1String(" AS ") : QLatin1String(" As ")) + o.Name;
  return o;
}

void separateNames(const TQuery &Q, TOperand &first, TOperand &second, TStatementNames &names) {
  // SQLite ignores ASCII case in names, so sources called R and r would clash as well.
  if (!sameTextAscii(first.Name.trimmed(), second.Name.trimmed())) return;
  if (!second.NamedByUser) second = renamedOperand(Q, second, names);
  else if (!first.NamedByUser) first = renamedOperand(Q, first, names);
}

TOperand renamedOperand(const TQuery &, const TOperand &O, TStatementNames &names) {
  TOperand r = O;
  r.Name = names.drawName();
  // The relation text is split again so that only the table remains: a written alias gives way to
  // the drawn name instead of being followed by a second AS.
  if (O.isRelation)
    r.Source = relationTable(O.Text) + QLatin1String(" AS ") + r.Name;
  else
    r.Source = TSqlText::subQuery(O.Index) + QLatin1String(" As ") + r.Name;
  return r;
}

QStringList operandFields(const TQuery &Q, const TOperand &O) {
  if (O.isRelation) {
    const QString joined = getRelationFields(O.Text, FIELD_SEPARATOR);
    return joined.isEmpty() ? QStringList() : joined.split(FIELD_SEPARATOR);
  }
  // An operation that several operands name (a variable used on many lines)
  // is looked up once.
  const TOperation &op = Q.Operations.at(O.Index);
  // The flag, not an empty list, marks the lookup as done, so an operation that yielded no
  // attributes is not looked up again either.
  if (!op.AttributesRead) {
    const QString joined = getOperationFields(op, FIELD_SEPARATOR);
    op.Attributes = joined.isEmpty() ? QStringList() : joined.split(FIELD_SEPARATOR);
    op.AttributesRead = true;
  }
  return op.Attributes;
}

TJoinSources InitJoin(TQuery &Q, const TOperation &OP) {
  if (OP.Params.size() < 2) throw ZelqaError(INCORRECT_PARAMETER_COUNT);
  // Must exist before either operand is made: a name drawn for the first could otherwise equal the
  // second's relation name or alias.
  TStatementNames names(Q, OP);
  TJoinSources j;
  TOperand first = aliasedOperand(Q, OP.Params.at(0), names);
  j.Names1 = operandFields(Q, first);
  TOperand second = aliasedOperand(Q, OP.Params.at(1), names);
  // Has to come before the sources and aliases are copied into j, since it may replace either
  // operand. Names1, read earlier, stays right because renaming changes the source's name and not
  // its columns.
  separateNames(Q, first, second, names);
  j.Table1 = first.Source;
  j.Alias1 = first.Name;
  j.Names2 = operandFields(Q, second);
  j.Table2 = second.Source;
  j.Alias2 = second.Name;
  j.Att1 = j.Names1.join(QLatin1Char(','));
  j.Att2 = j.Names2.join(QLatin1Char(','));
  return j;
}

QString getResultAttributes(const QString &Alias1, const QString &Alias2, const QString &Att1,
                            const QString &Att2) {
  // Suits only names without a comma, as "a,b" always becomes two names here; lists that may hold
  // expression columns go through the other overload. Empty parts are dropped.
  return getResultAttributes(Alias1, Alias2, Att1.split(QLatin1Char(','), Qt::SkipEmptyParts),
                             Att2.split(QLatin1Char(','), Qt::SkipEmptyParts));
}

// A name is pasted as the database reported it: cutting it at a "." or a
// space, as a qualified name would need, addresses another column or none at
// all, since SQLite reports a sub-query's columns by their own names.
//
// Column names are one name to SQLite whatever their ASCII case, so a clash
// is found that way; a clashing name takes the first suffix "_1", "_2", ...
// that no column of either operand and no earlier entry uses, so a third copy
// of a name never repeats the second's column.
QString getResultAttributes(const QString &Alias1, const QString &Alias2, const QStringList &Names1,
                            const QStringList &Names2) {
  // Holds the names of both operands from the start, so a suffixed name cannot take one that
  // appears later in the second list.
  QSet<QString> used;  // ASCII lower case
  for (const QString &name : Names1) used.insert(lowerAscii(name));
  for (const QString &name : Names2) used.insert(lowerAscii(name));
  QSet<QString> first;
  for (const QString &name : Names1) first.insert(lowerAscii(name));
  QStringList entries;
  for (const QString &name : Names1) {
    if (name.isEmpty()) continue;
    entries << Alias1 + QLatin1Char('.') + sqlName(name) + QLatin1String(" AS ") + sqlName(name);
  }
  for (const QString &name : Names2) {
    if (name.isEmpty()) continue;
    QString as = name;
    // Only the second operand's columns are renamed. With id, id_1 in the first and id, name in
    // the second, id_1 is taken, so the second id becomes id_2 and name stays.
    if (first.contains(lowerAscii(name))) {
      for (int k = 1;; ++k) {
        as = name + QLatin1Char('_') + QString::number(k);
        if (!used.contains(lowerAscii(as))) break;
      }
      // Makes a further copy move on: with id in the first list and id, id in the second, the
      // results are id_1 and id_2.
      used.insert(lowerAscii(as));
    }
    // The column and its new name are quoted separately: a clashing column called order needs
    // quotes as a keyword, while order_1 does not.
    entries << Alias2 + QLatin1Char('.') + sqlName(name) + QLatin1String(" AS ") + sqlName(as);
  }
  return entries.join(QLatin1Char(','));
}
