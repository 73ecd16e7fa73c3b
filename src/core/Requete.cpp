#include "Requete.h"

#include "Hooks.h"
#include "Operators.h"
#include "Parser.h"
#include "Tools.h"
#include "Translate.h"
#include "ZelqaError.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

QString rowPrefix(int row) { return QStringLiteral("Row %1: ").arg(row); }

// A substitution that grows a line past the limit, with the line it grew.
struct SubstitutionTooLong : ZelqaError {
  SubstitutionTooLong(int row)
      : ZelqaError(rowPrefix(row) + EXPRESSION_TOO_LONG, TErrorKind::Limit), Row(row) {}
  int Row;
};

// A Cancel while the lines are expanded, with the line it stopped at; its
// text stays the plain "interrupted" for callers outside a compilation.
struct ExpansionInterrupted : ZelqaError {
  ExpansionInterrupted(int row) : ZelqaError(QStringLiteral("interrupted"), TErrorKind::Interrupted), Row(row) {}
  int Row;
};

bool fail(TCompileError &Where, QString &Erreur, int row, const QString &message,
          TErrorKind kind = TErrorKind::Failed) {
  Where.Row = row;
  Where.Message = message;
  Where.Kind = kind;
  Erreur = rowPrefix(row) + message;
  return false;
}

// The parenthesis that breaks the pairing of a line outside quoted text: the
// first ")" that closes nothing, else the first "(" left open; -1 when none.
int unpairedParenthesis(const QString &line) {
  QList<int> open;
  QChar quote;
  for (int i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == QLatin1Char('(')) {
      open << i;
    } else if (c == QLatin1Char(')')) {
      if (open.isEmpty()) return i;
      open.removeLast();
    }
  }
  return open.isEmpty() ? -1 : open.first();
}

bool parseQuery(const TQuery &Q, QString &Erreur, TCompileError &Where);

bool isAssignmentLine(const QString &line) {
  return !isVide(line) && !isComment(line) && isAffectationExists(line);
}

// Replaces every occurrence of before+V+after, left to right and without
// rescanning what was put in, comparing ASCII letters without case. `lowered`
// is lowerAscii(line), kept in step with the line so each line is folded once
// rather than once per variable. Returns false, leaving the line alone, when
// the result would grow past MAX_EXPRESSION_LENGTH.
bool replaceBetween(QString &line, QString &lowered, QChar before, const QString &loweredName,
                    QChar after, const QString &E) {
  const QString pattern = before + loweredName + after;
  int at = lowered.indexOf(pattern);
  if (at < 0) return true;
  QString out;
  int from = 0;
  while (at >= 0) {
    out += QStringView(line).mid(from, at + 1 - from);
    out += E;
    out += after;
    from = at + pattern.size();
    if (out.size() + (line.size() - from) > MAX_EXPRESSION_LENGTH) return false;
    at = lowered.indexOf(pattern, from);
  }
  out += QStringView(line).mid(from);
  line = out;
  lowered = lowerAscii(out);
  return true;
}

// Operation kinds of the second parameter; every later one is "none".
QString secondParameterType(const QString &name) {
  const TOperator *o = findOperator(name);
  return o ? o->SecondParameter : QStringLiteral("none");
}

// Only a call of one of the language's operations is a sub-operation. A call
// of an SQL function (upper(A)='X', length(A):L) stays the condition or
// attribute text it is, so the translators see it as written.
bool isSubOperation(const QString &parameter) {
  return isOperation(parameter) && isCorrectOperationName(getOperationName(parameter));
}

// A lookup of LocateOperation's answers while DecomposeQuery runs, so that a
// line with thousands of operations is not compared with every earlier one.
// It answers exactly as the linear search would: the lowest index whose
// current Expression matches.
struct OperationIndex {
  const TQuery *Query = nullptr;
  QHash<QString, int> First;

  void added(const QString &expression, int index) { First.insert(lowerAscii(expression), index); }
  // An operation's Expression loses its alias when it completes; one that
  // carries an alias is never found again (see reusableOperation).
  void completed(const QString &before, const TOperation &O, int index) {
    const QString oldKey = lowerAscii(before), newKey = lowerAscii(O.Expression);
    if (oldKey == newKey && O.Alias.isEmpty()) return;
    if (First.value(oldKey, -1) == index) First.remove(oldKey);
    if (O.Alias.isEmpty() && !First.contains(newKey)) First.insert(newKey, index);
  }
  int find(const QString &expression) const { return First.value(lowerAscii(expression), -1); }
};

OperationIndex *activeIndex = nullptr;

// The operation that a sub-expression written again stands for: the first
// one with the same text and no alias of its own. An aliased one keeps its
// name to itself, or Product(Restrict(R,C):A,Restrict(R,C)) would name both
// operands A.
int reusableOperation(const TQuery &Q, const QString &expression) {
  for (int i = 0; i < Q.Operations.size(); ++i) {
    const TOperation &o = Q.Operations.at(i);
    if (o.Alias.isEmpty() && sameTextAscii(o.Expression, expression)) return i;
  }
  return -1;
}

OperationIndex *indexFor(const TQuery &Q) {
  return activeIndex && activeIndex->Query == &Q ? activeIndex : nullptr;
}

bool isNameDelimiter(QChar c) {
  return c == QLatin1Char('(') || c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char(')');
}

// Which later lines may hold a variable where substitution can replace it.
// A replaced name always stands between two of "(,:)", so it is one whole
// run of other characters; indexing the runs of every line spares the scan
// of every later line for every variable. Names that hold one of those
// characters themselves fall back to the scan.
class LinesByName {
 public:
  explicit LinesByName(const QStringList &lowered) : Runs(lowered.size()) {
    for (int j = 0; j < lowered.size(); ++j) changed(j, lowered.at(j));
  }

  void changed(int line, const QString &lowered) {
    for (const QString &run : Runs.at(line)) Lines[run].remove(line);
    QSet<QString> runs;
    int from = 0;
    for (int k = 0; k <= lowered.size(); ++k) {
      if (k < lowered.size() && !isNameDelimiter(lowered.at(k))) continue;
      if (k > from) runs.insert(lowered.mid(from, k - from));
      from = k + 1;
    }
    for (const QString &run : runs) Lines[run].insert(line);
    Runs[line] = runs;
  }

  // The lines after `after` that may hold `name`, in order.
  QList<int> candidates(const QString &name, int after) const {
    QList<int> found;
    bool plain = true;
    for (const QChar c : name) plain = plain && !isNameDelimiter(c);
    if (plain) {
      for (const int j : Lines.value(name))
        if (j > after) found.append(j);
      std::sort(found.begin(), found.end());
    } else {
      for (int j = after + 1; j < Runs.size(); ++j) found.append(j);
    }
    return found;
  }

 private:
  QList<QSet<QString>> Runs;
  QHash<QString, QSet<int>> Lines;
};

int countRows(const QStringList *lines) {
  int rows = 0;
  if (lines)
    for (const QString &l : *lines)
      if (!cleanQueryLine(l).isEmpty()) ++rows;
  return rows;
}

// One pass over the raw text, before anything that costs more than its
// length: a text too large to be a query, or a line nested far beyond what
// the checks take, is refused at once instead of after seconds and gigabytes.
// Parentheses in conditions count too, hence the margin over the nesting of
// operations that the checks allow.
bool isWithinTextLimits(const QStringList &lines, QString &Erreur, TCompileError &Where) {
  qint64 size = 0;
  for (const QString &l : lines) size += l.size() + 1;
  if (size > MAX_QUERY_TEXT_LENGTH) return fail(Where, Erreur, 1, QUERY_TOO_LONG, TErrorKind::Limit);
  int row = 0;
  for (const QString &l : lines) {
    int depth = 0, deepest = 0;
    bool quoted = false, any = false;
    for (int i = 0; i < l.size(); ++i) {
      const QChar c = l.at(i);
      if (c == QLatin1Char('\'')) quoted = !quoted;
      if (quoted) continue;
      if (c == QLatin1Char('/') && i + 1 < l.size() && l.at(i + 1) == QLatin1Char('/')) break;
      if (!c.isSpace()) any = true;
      if (c == QLatin1Char('(')) deepest = std::max(deepest, ++depth);
      else if (c == QLatin1Char(')')) --depth;
    }
    if (any) ++row;
    if (deepest > 2 * MAX_NESTING_DEPTH) return fail(Where, Erreur, std::max(row, 1), NESTING_TOO_DEEP, TErrorKind::Limit);
  }
  return true;
}

}  // namespace

bool CompileQuery(TQuery &Q, QString &Erreur) {
  TCompileError where;
  return CompileQuery(Q, Erreur, where);
}

bool CompileQuery(TQuery &Q, QString &Erreur, TCompileError &Where) {
  Erreur.clear();
  Where = TCompileError();
  if (Q.Query && !isWithinTextLimits(*Q.Query, Erreur, Where)) return false;
  RemoveQueryComments(Q);
  if (!Q.Query || Q.Query->isEmpty()) return fail(Where, Erreur, 1, QStringLiteral("Can not compile an empty query"));
  // A substitution that runs away is reported after the checks, so a plain
  // syntax error keeps its own message.
  int substitutionRow = 0;
  try {
    InitializeQuery(Q);
  } catch (const SubstitutionTooLong &e) {
    substitutionRow = e.Row;
  } catch (const ExpansionInterrupted &e) {
    // Said like a Cancel during the checks: at its row.
    return fail(Where, Erreur, e.Row, e.message(), TErrorKind::Interrupted);
  }
  if (!parseQuery(Q, Erreur, Where)) return false;
  if (substitutionRow > 0) return fail(Where, Erreur, substitutionRow, EXPRESSION_TOO_LONG, TErrorKind::Limit);
  const TOperations previous = Q.Operations;
  try {
    DecomposeQuery(Q);
  } catch (const ZelqaError &e) {
    Q.Operations = previous;
    return fail(Where, Erreur, countRows(Q.Query), e.message(), e.kind());
  }
  return true;
}

void ExecuteQuery(TQuery &Q) {
  if (Q.Operations.isEmpty()) throw ZelqaError(QStringLiteral("The query has no operation to translate"));
  TranslateQuery(Q);
  Q.SQL = Q.Operations.at(0).SQL;
}

void InitializeQuery(TQuery &Q) {
  RemoveQueryComments(Q);
  LoadQueryVariables(Q);
  LoadQueryExpression(Q);
}

void RemoveQueryComments(TQuery &Q) {
  if (!Q.Query) return;
  QStringList kept;
  kept.reserve(Q.Query->size());
  for (const QString &line : *Q.Query) {
    const QString cleaned = cleanQueryLine(line);
    if (!cleaned.isEmpty()) kept.append(cleaned);
  }
  *Q.Query = kept;
}

void LoadQueryVariables(TQuery &Q) {
  Q.Variables.clear();
  Q.Expression.clear();
  if (!Q.Query) return;
  for (const QString &raw : *Q.Query) {
    const QString line = cleanQueryLine(raw);
    if (!isAssignmentLine(line)) continue;
    TVariable v;
    v.Name = getVariable(line);
    v.Expression = getExpression(line);
    Q.Variables.append(v);
  }
}

void LoadQueryExpression(TQuery &Q) {
  Q.Expression.clear();
  if (!Q.Query || Q.Query->isEmpty()) return;
  QStringList copy = *Q.Query;
  ReplaceVariablesInExpression(copy);
  if (!copy.isEmpty()) Q.Expression = copy.last();
}

void ReplaceVariablesInExpression(QStringList &Content) {
  static const QChar Open = QLatin1Char('('), Comma = QLatin1Char(','), Colon = QLatin1Char(':'),
                     Close = QLatin1Char(')');
  QStringList lowered;
  lowered.reserve(Content.size());
  for (const QString &line : Content) lowered.append(lowerAscii(line));
  LinesByName where(lowered);

  for (int i = 0; i < Content.size(); ++i) {
    // A long chain of lines grows every later line: a Cancel (or a grading
    // time limit) must reach in here too.
    if (cancelRequested()) throw ExpansionInterrupted(i + 1);
    if (!isAssignmentLine(Content.at(i))) continue;
    const QString V = lowerAscii(getVariable(Content.at(i)));
    // A nameless line cannot be referred to; it fails its check later.
    if (V.isEmpty()) continue;
    const QString E = getExpression(Content.at(i));
    for (const int j : where.candidates(V, i)) {
      QString &line = Content[j];
      if (isVide(line) || isComment(line)) continue;
      QString &low = lowered[j];
      // Each line carries the expansions of all earlier ones, so a chain of
      // lines that each use the previous one twice doubles at every line.
      const bool fits = replaceBetween(line, low, Open, V, Colon, E) &&
                        replaceBetween(line, low, Comma, V, Colon, E) &&
                        replaceBetween(line, low, Open, V, Comma, E) &&
                        replaceBetween(line, low, Comma, V, Close, E) &&
                        replaceBetween(line, low, Comma, V, Comma, E);
      if (!fits) throw SubstitutionTooLong(j + 1);
      where.changed(j, low);
    }
  }
}

bool ParseQuery(const TQuery &Q, QString &Erreur) {
  TCompileError where;
  return parseQuery(Q, Erreur, where);
}

bool ParseQuery(const TQuery &Q, QString &Erreur, TCompileError &Where) { return parseQuery(Q, Erreur, Where); }

namespace {
bool parseQuery(const TQuery &Q, QString &Erreur, TCompileError &Where) {
  Erreur.clear();
  if (!Q.Query || Q.Query->isEmpty()) return true;
  const QString interrupted = QStringLiteral("interrupted");
  int row = 0;
  for (const QString &raw : *Q.Query) {
    const QString line = cleanQueryLine(raw);
    if (isVide(line) || isComment(line)) continue;
    ++row;
    // The checks of a long query ask the catalog for every operand; a Cancel
    // stops them between lines, and a check that failed because its catalog
    // lookup was stopped reports the interruption, not a wrong operand.
    if (cancelRequested()) return fail(Where, Erreur, row, interrupted, TErrorKind::Interrupted);
    if (!isAffectationExists(line)) return fail(Where, Erreur, row, QStringLiteral("Missed Assignment Symbol"));
    QString message;
    if (!isBalanced(line, message)) {
      fail(Where, Erreur, row, message);
      Where.From = unpairedParenthesis(line);
      if (Where.From >= 0) {
        Where.To = Where.From + 1;
        Where.Culprit = line.mid(Where.From, 1);
      }
      return false;
    }
    clearCheckCulprit();
    if (!isCorrectOperationSyntaxe(Q, line, message)) {
      if (cancelRequested()) return fail(Where, Erreur, row, interrupted, TErrorKind::Interrupted);
      fail(Where, Erreur, row, message);
      const QString &culprit = lastCheckCulprit();
      const int at = culprit.isEmpty() ? -1 : int(line.indexOf(culprit));
      if (at >= 0) {
        Where.Culprit = culprit;
        Where.From = at;
        Where.To = at + int(culprit.size());
      }
      return false;
    }
  }
  return true;
}
}  // namespace

void DecomposeQuery(TQuery &Q) {
  const QString E = getExpression(Q.Expression);
  Q.Operations.clear();
  TOperation root;
  root.Id = 0;
  root.Level = 0;
  root.Parent = -1;
  root.Expression = Trim(E);
  root.Evaluated = false;
  Q.Operations.append(root);
  OperationIndex index;
  index.Query = &Q;
  index.added(root.Expression, 0);
  OperationIndex *const outer = activeIndex;
  activeIndex = &index;
  try {
    DecomposeOperation(0, Q, root, 0);
  } catch (...) {
    activeIndex = outer;
    throw;
  }
  activeIndex = outer;
}

QList<int> DecomposeLines(TQuery &Q, const QStringList &lines, QList<TCompileError> &Errors) {
  OperationIndex index;
  index.Query = &Q;
  // Only complete operations are found; a line that fails leaves none of its own.
  const auto rebuild = [&Q, &index] {
    index.First.clear();
    for (int i = 0; i < Q.Operations.size(); ++i) {
      const TOperation &o = Q.Operations.at(i);
      const QString key = lowerAscii(o.Expression);
      if (o.Alias.isEmpty() && !index.First.contains(key)) index.First.insert(key, i);
    }
  };
  rebuild();
  struct Active {
    OperationIndex *Outer = activeIndex;
    explicit Active(OperationIndex *i) { activeIndex = i; }
    ~Active() { activeIndex = Outer; }
  } active(&index);
  QList<int> roots;
  Errors.clear();
  for (const QString &line : lines) {
    const QString E = Trim(getExpression(line));
    TCompileError error;
    const int found = index.find(E);
    if (found >= 0) {
      roots << found;
      Errors << error;
      continue;
    }
    const int at = int(Q.Operations.size());
    TOperation root;
    root.Id = at;
    root.Level = 0;
    root.Parent = -1;
    root.Expression = E;
    root.Evaluated = false;
    Q.Operations.append(root);
    index.added(E, at);
    try {
      DecomposeOperation(at, Q, root, 0);
      roots << at;
    } catch (const ZelqaError &e) {
      Q.Operations.resize(at);
      rebuild();
      error.Row = 1;
      error.Message = e.message();
      error.Kind = e.kind();
      roots << -1;
    }
    Errors << error;
  }
  return roots;
}

void DecomposeOperation(int AParent, TQuery &Q, TOperation &O, int Level) {
  OperationIndex *const index = indexFor(Q);
  const QString written = O.Expression;
  const QString line = QStringLiteral("R<-") + O.Expression;
  O.Alias = getOperationAlias(line);
  O.Expression = getExpression(line);
  // Only the checked first operands are known to be well formed; an operand
  // the checks skipped may hold no expression once its alias is cut off.
  if (O.Expression.isEmpty()) throw ZelqaError(MISSED_OPERATION_NAME);
  LoadOperationParameters(Q, O);
  for (int position = 0; position < O.Params.size(); ++position) {
    TParam &param = O.Params[position];
    if (isSubOperation(param.Name)) {
      const QString T = trimSpaces(param.Name);
      const int found = index ? index->find(T) : reusableOperation(Q, T);
      if (found >= 0) {
        param.Name = QString::number(found);
      } else {
        if (Level + 1 > MAX_NESTING_DEPTH) throw ZelqaError(NESTING_TOO_DEEP, TErrorKind::Limit);
        TOperation child;
        child.Id = Q.Operations.size();
        child.Level = Level + 1;
        child.Parent = AParent;
        child.Expression = T;
        child.Evaluated = false;
        param.Name = QString::number(child.Id);
        Q.Operations.append(child);
        if (index) index->added(T, child.Id);
        DecomposeOperation(child.Id, Q, child, Level + 1);
      }
      param.ParamType = QStringLiteral("operation");
    } else if (position == 0) {
      param.ParamType = QStringLiteral("relation");
    } else if (position == 1) {
      param.ParamType = secondParameterType(O.Name);
    } else {
      param.ParamType = QStringLiteral("none");
    }
  }
  Q.Operations[AParent] = O;
  if (index) index->completed(written, O, AParent);
}

void LoadOperationParameters(TQuery &Q, TOperation &O) {
  Q_UNUSED(Q);  // part of the step's contract; the parameters need only O
  O.Name = lowerAscii(getOperationName(O.Expression));
  O.Params.clear();
  const QString &text = O.Expression;
  const int last = text.size() - 1;
  int depth = 0;
  QString current;
  auto endParameter = [&]() {
    TParam p;
    p.Name = current;
    p.Relation = 0;
    O.Params.append(p);
    current.clear();
  };
  int quoteEnd = 0;  // quoted text runs up to here
  for (int i = text.indexOf(QLatin1Char('(')) + 1; i <= last; ++i) {
    const QChar c = text.at(i);
    // Quoted text belongs to the parameter whatever it holds; the closing
    // ")" of the expression stays outside a quote left open.
    if (i >= quoteEnd) quoteEnd = std::min(skipQuoted(text, i), last);
    const bool quoted = i < quoteEnd;
    if (!quoted && c == QLatin1Char('(')) ++depth;
    else if (!quoted && c == QLatin1Char(')')) --depth;
    if (i == last) {
      endParameter();
    } else if (!quoted && c == QLatin1Char(',') && depth <= 0) {
      endParameter();
    } else {
      current.append(c);
    }
    processPendingEvents();
    throwIfCancelled();
  }
}

int LocateOperation(const TQuery &Q, const QString &Expression) {
  for (int i = 0; i < Q.Operations.size(); ++i)
    if (sameTextAscii(Q.Operations.at(i).Expression, Expression)) return i;
  return -1;
}

void InitTranslation(TQuery &Q) {
  for (int i = Q.Operations.size() - 1; i >= 0; --i) {
    Q.Operations[i].SQL.clear();
    Q.Operations[i].Hoisted = false;
    Q.Operations[i].AttributesRead = false;
    Q.Operations[i].Attributes.clear();
  }
}

void TranslateQuery(TQuery &Q) {
  InitTranslation(Q);
  for (int i = Q.Operations.size() - 1; i >= 0; --i) TranslateOperation(Q, Q.Operations[i]);
}
