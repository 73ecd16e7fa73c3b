/*
 * Takes statements of the form Variable<-Operation(p0,p1,...):Alias apart and checks their syntax.
 * The get functions cut out the variable, the expression, the operation name and the parameters.
 * isCorrectOperationSyntaxe tests the frame, then hands the expression to the checker its operator
 * row names, and that checker comes back to it for a nested operand. A failed check returns false
 * with the reason in Erreur and, in many cases, the offending text in the shared `culprit`.
 * Operands are recognised through the query's variables and the installed catalog.
 */
#include "Parser.h"

#include "Catalog.h"
#include "Condition.h"
#include "Hooks.h"
#include "Operators.h"
#include "Tools.h"
#include "TranslateSources.h"

const QString MISSED_VARIABLE_NAME = QStringLiteral("No specified variable ");
const QString MISSED_OPERATION_NAME = QStringLiteral("No specified operation");
// In these messages a word that begins with "$" marks where fillPlaceholder puts the text at
// fault, while "%1" takes a number through arg().
const QString UNKNOWN_OPERATION = QStringLiteral("Unknown operation $operation");
const QString INSUFFICIENT_PARAMETER_COUNT = QStringLiteral("Insufficient number of parameters");
const QString INCORRECT_PARAMETER_COUNT = QStringLiteral("Incorrect number of parameters");
const QString WRONG_FIRST_PARAMETER = QStringLiteral(
    "The First Parameter must be a relation, a variable or an algebraic expression");
const QString WRONG_SECOND_PARAMETER = QStringLiteral(
    "The Second Parameter must be a relation, a variable or an algebraic expression");
const QString INCORRECT_CONDITION = QStringLiteral("Incorrect condition \"$condition\"");
const QString WRONG_AGREGAT = QStringLiteral("Unknown aggregate function \"$agregat\"");
const QString WRONG_RENAMING = QStringLiteral("Incorrect renaming \"$renaming\": write old:new");
const QString NESTING_TOO_DEEP =
    QStringLiteral("The expression is nested too deeply (more than %1 levels)").arg(MAX_NESTING_DEPTH);
const QString EXPRESSION_TOO_LONG =
    QStringLiteral("The expression is too long once its variables are replaced (more than %1 characters)")
        .arg(MAX_EXPRESSION_LENGTH);
const QString QUERY_TOO_LONG =
    QStringLiteral("The query text is too long (more than %1 characters)").arg(MAX_QUERY_TEXT_LENGTH);
const QString UNBALANCED_CLOSING = QStringLiteral("Unbalanced parentheses: a \")\" closes no \"(\"");
const QString UNBALANCED_OPENING = QStringLiteral("Unbalanced parentheses: %1 \")\" missing");
const QString PROJECT_WITHOUT_ATTRIBUTE = QStringLiteral("Project needs at least one attribute after the relation");
const QString EMPTY_PARAMETER =
    QStringLiteral("$operation has an empty parameter: two commas, or a comma before \")\", with nothing between");
const QString AGREGAT_WITHOUT_ATTRIBUTE =
    QStringLiteral("Agregat needs the attribute to aggregate after the function");
const QString EMPTY_ALIAS = QStringLiteral("The name after \":\" is missing in \"$text\"");
const QString CONDITION_EMPTY_SIDE =
    QStringLiteral("The condition \"$condition\" has nothing on one side of && or ||");
const QString CONDITION_MISSING_VALUE =
    QStringLiteral("The condition \"$condition\" compares with nothing on one side");
const QString CONDITION_OPEN_QUOTE = QStringLiteral("The condition \"$condition\" leaves a quote open");
// Reads the operator table during static initialisation. The bars at both ends give the "|a|b|"
// form that isListEntry searches.
const QString OPERATION_LIST = [] {
  QString list = QStringLiteral("|");
  for (const TOperator &o : operatorTable())
    if (o.isLanguageOperation()) list += o.Keyword + QLatin1Char('|');
  return list;
}();
const QString AGREGAT_LIST = QStringLiteral("|sum|avg|count|max|min|");

namespace {

// What the failing check pointed at; see lastCheckCulprit().
QString culprit;

// Replaces what an earlier failure left. The checks do not clear it when they succeed, and some
// failures set no culprit, so call clearCheckCulprit() before a check whose culprit will be read.
void blame(const QString &text) { culprit = trimSpaces(text); }

const QChar Open = QLatin1Char('(');
const QChar Close = QLatin1Char(')');
const QChar Comma = QLatin1Char(',');
const QChar Colon = QLatin1Char(':');

// Only the first placeholder is filled: a parameter that itself contains
// "$condition" must come out as written.
QString fillPlaceholder(const QString &message, const QString &placeholder, const QString &value) {
  QString out = message;
  const int at = out.indexOf(placeholder);
  if (at >= 0) out.replace(at, placeholder.size(), value);
  return out;
}

// Exact entry of a "|a|b|" list; a name holding "|" never matches part of it.
bool isListEntry(const QString &list, const QString &name) {
  if (name.isEmpty() || name.contains(QLatin1Char('|'))) return false;
  return list.contains(QLatin1Char('|') + lowerAscii(name) + QLatin1Char('|'));
}

QString beforeFirstColon(const QString &s) {
  const int at = s.indexOf(Colon);
  return at >= 0 ? s.left(at) : s;
}

// The text inside the outer parentheses: from the first "(" to the end, minus
// its first and last character (the whole text when there is no "(").
QString innerText(const QString &Expression, bool trimFirst) {
  const int open = Expression.indexOf(Open);
  QString text = open >= 0 ? Expression.mid(open) : Expression;
  // Blanks after the closing parenthesis go first, so that the last character cut below is the
  // parenthesis itself.
  if (trimFirst) text = trimSpaces(text);
  // Two characters or fewer are at most the parentheses of "Op()" and leave no text.
  if (text.size() <= 2) return QString();
  return text.mid(1, text.size() - 2);
}

enum class Operand { None, Relation, Variable, Nested };

// The order of the tests settles ties: a name that is both a table and a variable counts as a
// relation. Nested says only that the text has the shape of a call; whether the operation exists
// is found out by checkNested.
Operand operandKind(const TQuery &Q, const QString &parameter) {
  const QString P = trimSpaces(parameter);
  if (isRelation(P)) return Operand::Relation;
  if (isVariable(Q, P)) return Operand::Variable;
  if (isOperation(P)) return Operand::Nested;
  return Operand::None;
}

// The full check expects a whole statement, so a variable is put in front. "R<-" is three
// characters and a nested operand has a name of at least one, so its "(" stands at index 4 or
// later, as getExpression requires.
bool checkNested(const TQuery &Q, const QString &parameter, QString &Erreur) {
  return isCorrectOperationSyntaxe(Q, QStringLiteral("R<-") + trimSpaces(parameter), Erreur);
}

// The operand test of parameter `position`: false with `missing` when it is
// no operand; otherwise true, with `nested` set to the parameter when it is a
// nested expression that still has to go through the full checks.
bool hasOperand(const TQuery &Q, const QString &Expression, int position, const QString &missing,
                QString &nested, QString &Erreur) {
  const QString parameter = getParameter(Expression, position);
  const Operand kind = operandKind(Q, parameter);
  if (kind == Operand::None) {
    Erreur = missing;
    blame(parameter);
    return false;
  }
  if (kind == Operand::Nested && nested.isEmpty()) nested = parameter;
  return true;
}

// Both operands of a set operation or a join. Only the first nested one is
// checked further, so `nested` names the first operand when both are.
bool hasTwoOperands(const TQuery &Q, const QString &Expression, QString &nested, QString &Erreur) {
  return hasOperand(Q, Expression, 0, WRONG_FIRST_PARAMETER, nested, Erreur) &&
         hasOperand(Q, Expression, 1, WRONG_SECOND_PARAMETER, nested, Erreur);
}

// Accepts unless a nested operand fails its own checks.
bool checkNestedIfAny(const TQuery &Q, const QString &nested, QString &Erreur) {
  return nested.isEmpty() || checkNested(Q, nested, Erreur);
}


// Every parameter exactly as written, empty ones included (getParameter skips
// those): the text inside the outer parentheses cut at the commas of depth 0
// outside quoted text.
QStringList writtenParameters(const QString &Expression) {
  // "Project(R,,A)" gives "R", "" and "A" here, whereas getParameter(..., 1) gives "A". Checks
  // that look for gaps must therefore use this list.
  const QString text = innerText(Expression, true);
  QStringList out;
  int depth = 0, start = 0;
  for (int i = 0; i < text.size(); ++i) {
    const int quoted = skipQuoted(text, i);
    if (quoted != i) {
      // The loop's own ++i then lands on the first character after the quoted text.
      i = quoted - 1;
      continue;
    }
    const QChar c = text.at(i);
    if (c == Open) ++depth;
    else if (c == Close) --depth;
    else if (c == Comma && depth == 0) {
      out << text.mid(start, i - start);
      start = i + 1;
    }
  }
  // The text after the last comma is a parameter as well, so the list has at least one entry, even
  // for empty parentheses.
  out << text.mid(start);
  return out;
}

// False with Erreur set when a parameter from `from` on is empty, or is an
// attribute whose alias after ":" is empty.
bool hasNoEmptyParameter(const QString &Expression, int from, bool aliases, QString &Erreur) {
  const QStringList params = writtenParameters(Expression);
  for (int i = from; i < params.size(); ++i) {
    const QString p = trimSpaces(params.at(i));
    if (p.isEmpty()) {
      Erreur = fillPlaceholder(EMPTY_PARAMETER, QStringLiteral("$operation"), getOperationName(Expression));
      blame(Expression);
      return false;
    }
    // Project and Agregat ask for this test. Rename does not, because there the colon separates
    // the old name from the new one and splitRenaming judges both sides.
    if (aliases) {
      const int colon = indexOutsideQuotes(p, Colon);
      if (colon >= 0 && trimSpaces(p.mid(colon + 1)).isEmpty()) {
        Erreur = fillPlaceholder(EMPTY_ALIAS, QStringLiteral("$text"), p);
        blame(p);
        return false;
      }
    }
  }
  return true;
}

// An operand written "S:" names no alias.
bool hasNoEmptyAlias(const QString &Expression, int operands, QString &Erreur) {
  // `operands` is the number of leading parameters that are operands: 1 for Project, Restrict,
  // Agregat and Rename, 2 for set operations and joins. Later parameters have their own rules.
  const QStringList params = writtenParameters(Expression);
  for (int i = 0; i < operands && i < params.size(); ++i) {
    const QString p = trimSpaces(params.at(i));
    if (p.endsWith(Close)) continue;  // a nested expression's own alias is read by its check
    const int colon = indexOutsideQuotes(p, Colon);
    if (colon >= 0 && trimSpaces(p.mid(colon + 1)).isEmpty()) {
      Erreur = fillPlaceholder(EMPTY_ALIAS, QStringLiteral("$text"), p);
      blame(p);
      return false;
    }
  }
  return true;
}

// isWellFormedCondition reports only through Erreur, so the culprit is recorded here for the
// checkers.
bool checkConditionForm(const QString &condition, QString &Erreur) {
  if (isWellFormedCondition(condition, Erreur)) return true;
  blame(condition);
  return false;
}

// How many nested checks are running; the checks recurse through
// isCorrectOperationSyntaxe once per level of operand nesting.
int checkDepth = 0;

// Counts one running check and uncounts it on every way out, early returns included. If a return
// missed the decrement, the depth would creep up and later statements would be refused as nested
// too deeply.
struct DepthGuard {
  DepthGuard() { ++checkDepth; }
  ~DepthGuard() { --checkDepth; }
};

}  // namespace

// The reference is to the shared string, which the next failing check overwrites; copy it to keep
// it.
const QString &lastCheckCulprit() { return culprit; }
void clearCheckCulprit() { culprit.clear(); }

bool isAffectationExists(const QString &Expression) {
  return !Expression.isEmpty() && Expression.contains(QLatin1String("<-"));
}

// "Cities <- Union(R,S)" gives "Cities". Text that starts with "<-" gives an empty name, which
// CheckOperationSyntaxe reports as a missing variable.
QString getVariable(const QString &Expression) {
  if (!isAffectationExists(Expression)) return QString();
  return trimSpaces(Expression.left(Expression.indexOf(QLatin1Char('<'))));
}

QString getExpression(const QString &Expression) {
  QString result;
  // A first "(" within the first four characters leaves no room for a
  // variable, "<-" and an operation name.
  if (Expression.contains(QLatin1String("<-")) && Expression.indexOf(Open) >= 4)
    result = Expression.mid(Expression.indexOf(QLatin1Char('<')) + 2);
  // What follows ")" can only be an alias. "R<-Union(A,B):U" leaves "Union(A,B):U" at this point,
  // and the cut at the last colon gives "Union(A,B)". Text with neither a final ")" nor a colon
  // gives an empty result, which the caller sees as a missing operation name.
  if (result.isEmpty() || result.endsWith(Close)) return result;
  const int colon = result.lastIndexOf(Colon);
  if (colon < 0) return QString();
  return trimSpaces(result.left(colon));
}

// Text that ends in ")" carries no alias. Otherwise "Student:S" gives "S", and "Student" without a
// colon is returned whole, so a plain name serves as its own alias.
QString getOperationAlias(const QString &Expression) {
  if (Expression.isEmpty() || Expression.endsWith(Close)) return QString();
  const int colon = Expression.lastIndexOf(Colon);
  return trimSpaces(colon >= 0 ? Expression.mid(colon + 1) : Expression);
}

QString getOperationName(const QString &Expression) {
  const int open = Expression.indexOf(Open);
  if (open < 0) return QString();
  return trimSpaces(Expression.left(open));
}

// One more than the commas at depth 0, so never less than 1. "Union(R,Join(S,T))" has the inner
// text "R,Join(S,T)" and gives 2, since the second comma lies at depth 1. Empty parameters are
// counted too: "Project(R,,A)" gives 3.
int getParameterCount(const QString &Expression) {
  if (Expression.isEmpty()) return 1;
  const QString text = innerText(Expression, false);
  int depth = 0, commas = 0;
  // Quoted text is skipped: Restrict(R,A=':-)') has two parameters.
  for (int i = 0; i < text.size(); ++i) {
    const int quoted = skipQuoted(text, i);
    if (quoted != i) {
      i = quoted - 1;
      continue;
    }
    const QChar c = text.at(i);
    if (c == Open) ++depth;
    else if (c == Close) --depth;
    else if (c == Comma && depth == 0) ++commas;
  }
  return commas + 1;
}

// Indice starts at 0, and one past the last parameter gives an empty string. Characters are
// gathered once `counter` has reached Indice, up to the next comma that ends a non-empty text. The
// result keeps its surrounding blanks, so callers trim where that matters.
QString getParameter(const QString &Expression, int Indice) {
  if (Indice >= getParameterCount(Expression)) return QString();
  const QString text = innerText(Expression, true);
  int depth = 0, counter = 0;
  QString collected;
  for (int i = 0; i < text.size(); ++i) {
    const int quoted = skipQuoted(text, i);
    if (quoted != i) {
      // Quoted text is copied whole, quotes included, so commas and parentheses in it cannot end
      // the parameter.
      if (counter >= Indice) collected += QStringView(text).mid(i, quoted - i);
      i = quoted - 1;
      continue;
    }
    const QChar c = text.at(i);
    if (c == Open) ++depth;
    else if (c == Close) --depth;
    // A comma inside parentheses goes to the else branch and stays part of the nested operand.
    if (c == Comma && depth == 0) {
      ++counter;
      // An empty parameter does not end the scan, so asking for one yields
      // the next non-empty parameter.
      if (!collected.isEmpty()) break;
    } else if (counter >= Indice) {
      collected.append(c);
    }
  }
  return collected;
}

// A test of shape alone: some name, and a "(" before the first ")". "Foo(x)" passes here and is
// refused as unknown by CheckOperationSyntaxe.
bool isOperation(const QString &Expression) {
  const int open = Expression.indexOf(Open);
  const int close = Expression.indexOf(Close);
  return !getOperationName(Expression).isEmpty() && open >= 0 && close >= 0 && open < close;
}

// Asks only whether a comparison sign occurs anywhere, which tells a condition from a bare name.
// Whether both sides are filled is left to isWellFormedCondition.
bool isCondition(const QString &Expression) {
  return Expression.contains(QLatin1Char('=')) || Expression.contains(QLatin1Char('>')) ||
         Expression.contains(QLatin1Char('<'));
}

bool isCorrectOperationName(const QString &OperationName) {
  const TOperator *o = findOperator(OperationName);
  return o && o->isLanguageOperation();
}

// An alias does not hinder the match: "V:A" is looked up as "V".
bool isVariable(const TQuery &Q, const QString &VarName) {
  const QString name = trimSpaces(beforeFirstColon(VarName));
  for (const TVariable &v : Q.Variables)
    if (sameTextAscii(v.Name, name)) return true;
  return false;
}

bool isRelation(const QString &RelationName) {
  TCatalog *c = catalog();
  // With no catalog installed no name is a relation, and only variables and nested expressions can
  // pass as operands.
  if (!c) return false;
  QString table, alias;
  splitRelation(RelationName, table, alias);
  return !table.isEmpty() && c->isTable(table);
}

bool isBalanced(const QString &Expression, QString &Erreur) {
  Erreur.clear();
  int depth = 0;
  bool closedNothing = false;
  QChar quote;
  for (const QChar c : Expression) {
    if (!quote.isNull()) {
      // A doubled quote inside quoted text closes and reopens it at once, so it needs no case of
      // its own.
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == Open) {
      // The scan ends at the first ")" that closes nothing, because a later "(" could bring the
      // count back to zero: ")(" must not pass as balanced.
      ++depth;
    } else if (c == Close && --depth < 0) {
      closedNothing = true;
      break;
    }
  }
  // An open quote hides the rest of the text, parentheses included, so the count says nothing and
  // no parenthesis error is given.
  if (!quote.isNull() && !closedNothing) return true;
  // "Union(Join(A,B)" opens two and closes one, so depth ends at 1 and the message says one ")" is
  // missing.
  if (closedNothing) Erreur = UNBALANCED_CLOSING;
  else if (depth > 0) Erreur = UNBALANCED_OPENING.arg(depth);
  return Erreur.isEmpty();
}

// Tests the frame only, in reading order: variable, operation name, known operation. The
// parameters are left to the operator's own checker.
bool CheckOperationSyntaxe(const QString &Expression, QString &Erreur) {
  Erreur.clear();
  if (getVariable(Expression).isEmpty()) {
    Erreur = MISSED_VARIABLE_NAME;
    return false;
  }
  const QString name = getOperationName(getExpression(Expression));
  if (name.isEmpty()) {
    Erreur = MISSED_OPERATION_NAME;
    return false;
  }
  if (!isCorrectOperationName(name)) {
    Erreur = fillPlaceholder(UNKNOWN_OPERATION, QStringLiteral("$operation"), name);
    blame(name);
    return false;
  }
  return true;
}

bool isCorrectOperationSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur) {
  Erreur.clear();
  // Bounds the recursion through nested operands. The outermost check sees 0 and an operand nested
  // k levels down sees k, so MAX_NESTING_DEPTH levels pass and the next is refused. The test
  // precedes the guard, so a refusal leaves the count untouched.
  if (checkDepth > MAX_NESTING_DEPTH) {
    Erreur = NESTING_TOO_DEEP;
    return false;
  }
  DepthGuard guard;
  if (!CheckOperationSyntaxe(Expression, Erreur)) return false;
  const QString X = getExpression(Expression);
  const TOperator *o = findOperator(getOperationName(X));
  return !o || !o->Check || o->Check(Q, X, Erreur);
}

bool isCorrectProjectSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur) {
  Erreur.clear();
  if (getParameterCount(Expression) <= 1) {
    Erreur = INSUFFICIENT_PARAMETER_COUNT;
    blame(Expression);
    return false;
  }
  QString nested;
  if (!hasOperand(Q, Expression, 0, WRONG_FIRST_PARAMETER, nested, Erreur) || !checkNestedIfAny(Q, nested, Erreur))
    return false;
  const QStringList params = writtenParameters(Expression);
  bool anyAttribute = false;
  // "Project(R,)" counts two parameters and passes the first test, yet names no attribute. Finding
  // that here gives a more fitting message than the one for an empty parameter, which remains for
  // cases such as "Project(R,,A)".
  for (int i = 1; i < params.size(); ++i) anyAttribute = anyAttribute || !trimSpaces(params.at(i)).isEmpty();
  if (!anyAttribute) {
    Erreur = PROJECT_WITHOUT_ATTRIBUTE;
    blame(Expression);
    return false;
  }
  return hasNoEmptyAlias(Expression, 1, Erreur) && hasNoEmptyParameter(Expression, 1, true, Erreur);
}

bool isCorrectRestrictSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur) {
  Erreur.clear();
  // Exactly two, so a comma at depth 0 outside quotes in the condition is refused:
  // Restrict(R,A=1,B=2) has three parameters.
  if (getParameterCount(Expression) != 2) {
    Erreur = INCORRECT_PARAMETER_COUNT;
    blame(Expression);
    return false;
  }
  const QString condition = getParameter(Expression, 1);
  if (!isCondition(condition)) {
    Erreur = fillPlaceholder(INCORRECT_CONDITION, QStringLiteral("$condition"), condition);
    blame(condition);
    return false;
  }
  QString nested;
  return hasOperand(Q, Expression, 0, WRONG_FIRST_PARAMETER, nested, Erreur) && checkNestedIfAny(Q, nested, Erreur) &&
         hasNoEmptyAlias(Expression, 1, Erreur) && checkConditionForm(condition, Erreur);
}

// Also serves Product and Division. Whether the attributes of the operands fit together is not
// examined here; Division tests that while it translates.
bool isCorrectSetOperationSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur) {
  Erreur.clear();
  if (getParameterCount(Expression) != 2) {
    Erreur = INCORRECT_PARAMETER_COUNT;
    blame(Expression);
    return false;
  }
  QString nested;
  return hasTwoOperands(Q, Expression, nested, Erreur) && checkNestedIfAny(Q, nested, Erreur) &&
         hasNoEmptyAlias(Expression, 2, Erreur);
}

bool isCorrectAgregatSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur) {
  Erreur.clear();
  const int n = getParameterCount(Expression);
  if (n < 3) {
    Erreur = INSUFFICIENT_PARAMETER_COUNT;
    blame(Expression);
    return false;
  }
  // The function is second from the end however many grouping attributes precede it: with four
  // parameters it has index 2.
  const QString function = getParameter(Expression, n - 2);
  QString nested;
  if (!hasOperand(Q, Expression, 0, WRONG_FIRST_PARAMETER, nested, Erreur)) return false;
  if (!isListEntry(AGREGAT_LIST, function)) {
    Erreur = fillPlaceholder(WRONG_AGREGAT, QStringLiteral("$agregat"), function);
    blame(function);
    return false;
  }
  if (!checkNestedIfAny(Q, nested, Erreur) || !hasNoEmptyAlias(Expression, 1, Erreur)) return false;
  const QStringList params = writtenParameters(Expression);
  // last() is valid because writtenParameters returns at least one entry. "Agregat(R,count,)"
  // counts three parameters and gets as far as this test with an empty last one.
  if (trimSpaces(params.last()).isEmpty()) {
    Erreur = AGREGAT_WITHOUT_ATTRIBUTE;
    blame(Expression);
    return false;
  }
  return hasNoEmptyParameter(Expression, 1, true, Erreur);
}

bool isCorrectJoinSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur) {
  Erreur.clear();
  const int n = getParameterCount(Expression);
  // Two parameters make a natural join, a third is the condition.
  if (n != 2 && n != 3) {
    Erreur = INCORRECT_PARAMETER_COUNT;
    blame(Expression);
    return false;
  }
  QString nested;
  if (!hasTwoOperands(Q, Expression, nested, Erreur)) return false;
  // Once an operand is nested, its checks decide and the condition is not
  // examined for a comparison; a condition the database cannot read at all
  // is refused either way.
  if (!nested.isEmpty() && !checkNested(Q, nested, Erreur)) return false;
  if (!hasNoEmptyAlias(Expression, 2, Erreur)) return false;
  if (n == 3) {
    const QString condition = getParameter(Expression, 2);
    if (nested.isEmpty() && !isCondition(condition)) {
      Erreur = fillPlaceholder(INCORRECT_CONDITION, QStringLiteral("$condition"), condition);
      blame(condition);
      return false;
    }
    // An empty condition comes this far only when an operand is nested; with plain operands the
    // test above has already refused it.
    if (trimSpaces(writtenParameters(Expression).value(2)).isEmpty()) {
      Erreur = fillPlaceholder(INCORRECT_CONDITION, QStringLiteral("$condition"), QString());
      blame(Expression);
      return false;
    }
    if (isCondition(condition) && !checkConditionForm(condition, Erreur)) return false;
  }
  return true;
}

bool isCorrectRenameSyntaxe(const TQuery &Q, const QString &Expression, QString &Erreur) {
  Erreur.clear();
  const int n = getParameterCount(Expression);
  if (n < 2) {
    Erreur = INSUFFICIENT_PARAMETER_COUNT;
    return false;
  }
  QString nested;
  if (!hasOperand(Q, Expression, 0, WRONG_FIRST_PARAMETER, nested, Erreur)) return false;
  // Empty parameters must be refused before the loop: getParameter skips them, so its indices
  // would no longer match the written ones.
  if (!hasNoEmptyAlias(Expression, 1, Erreur) || !hasNoEmptyParameter(Expression, 1, false, Erreur)) return false;
  for (int i = 1; i < n; ++i) {
    const QString renaming = getParameter(Expression, i);
    QString oldName, newName;
    if (!splitRenaming(renaming, oldName, newName)) {
      Erreur = fillPlaceholder(WRONG_RENAMING, QStringLiteral("$renaming"), renaming);
      return false;
    }
  }
  // The nested operand is checked last, so a faulty renaming is reported before an error inside
  // the operand.
  return checkNestedIfAny(Q, nested, Erreur);
}

bool isWellFormedCondition(const QString &Condition, QString &Erreur) {
  Erreur.clear();
  // A quote left open swallows the rest of the statement.
  QChar quote;
  for (const QChar c : Condition) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    }
  }
  if (!quote.isNull()) {
    Erreur = fillPlaceholder(CONDITION_OPEN_QUOTE, QStringLiteral("$condition"), Condition);
    return false;
  }
  // The parts between && and || outside quotes, each a comparison or a word.
  QStringList parts;
  int start = 0;
  for (int i = 0; i < Condition.size(); ++i) {
    const int quoted = skipQuoted(Condition, i);
    if (quoted != i) {
      i = quoted - 1;
      continue;
    }
    const QStringView two = QStringView(Condition).mid(i, 2);
    if (two == QLatin1String("&&") || two == QLatin1String("||")) {
      parts << Condition.mid(start, i - start);
      start = i + 2;
      // Together with the loop's ++i this steps over both characters of the operator.
      ++i;
    }
  }
  // The tail counts as a part even when it is empty, so "A=1 &&" is found to lack its second side.
  parts << Condition.mid(start);
  const auto isComparisonChar = [](QChar c) {
    return c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!');
  };
  for (const QString &raw : parts) {
    // A working copy, stripped only to look at its two ends. A ")" that belongs to a function call
    // may go as well, which does not matter for these tests.
    QString part = raw.trimmed();
    // Parentheses around a part do not make it a side of its own.
    while (part.startsWith(Open)) part = part.mid(1).trimmed();
    while (part.endsWith(Close)) part.chop(1), part = part.trimmed();
    if (part.isEmpty()) {
      Erreur = fillPlaceholder(CONDITION_EMPTY_SIDE, QStringLiteral("$condition"), Condition);
      return false;
    }
    // A part that begins or ends with one of these characters lacks a value on that side. In
    // "(A=1) && (B<)" the second part is stripped to "B<" and refused. "!" is in the set for a
    // part that begins with "!=".
    if (isComparisonChar(part.front()) || isComparisonChar(part.back())) {
      Erreur = fillPlaceholder(CONDITION_MISSING_VALUE, QStringLiteral("$condition"), Condition);
      return false;
    }
  }
  return true;
}

// Without a stored alias, or with an index out of range, the name is "O" and a number from 0 to
// 9998. It is drawn anew at each call and two draws can coincide, so a caller that needs the same
// name twice must keep it.
QString getAlias(const TQuery &Q, int OperationIndice) {
  if (OperationIndice >= 0 && OperationIndice < Q.Operations.size() &&
      !Q.Operations.at(OperationIndice).Alias.isEmpty())
    return Q.Operations.at(OperationIndice).Alias;
  return QLatin1Char('O') + QString::number(randomBelow(9999));
}

QString getCondition(const QString &Condition) { return nocaseCondition(Condition); }

QString getRelationFields(const QString &R, const QString &Separator) {
  TCatalog *c = catalog();
  if (!c) return QString();
  // Names that SQL cannot read plain (a keyword, a space) go quoted.
  QString table, alias;
  splitRelation(R, table, alias);
  QString source = sqlName(table);
  if (!alias.isEmpty()) source += QLatin1String(" As ") + sqlName(alias);
  // Only the column names are wanted, so one row is enough. "Student:S" is asked as a SELECT from
  // Student under the alias S.
  return c->getStatementAttributes(QLatin1String("SELECT * FROM ") + source + QLatin1String(" LIMIT 1"),
                                   Separator);
}

// O.SQL must already hold the translated statement, in a form that still takes a LIMIT clause at
// its end.
QString getOperationFields(const TOperation &O, const QString &Separator) {
  TCatalog *c = catalog();
  if (!c) return QString();
  return c->getStatementAttributes(O.SQL + QLatin1String(" LIMIT 1"), Separator);
}

namespace {
// A name as the user may write it: plain, or in double quotes with "" for a quote.
QString unquotedName(const QString &name) {
  const QString t = trimSpaces(name);
  // The length test keeps a lone double quote from being taken as both the opening and the closing
  // one. The quoted form "a""b" gives a"b.
  if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"')))
    return t.mid(1, t.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
  return t;
}
}  // namespace

// Splits at the first colon outside quotes: StudentName:Name gives StudentName and Name, and
// "a:b":c gives a:b and c. On false the two names are not to be used, since one of them may be
// filled when the other side is empty.
bool splitRenaming(const QString &Renaming, QString &OldName, QString &NewName) {
  OldName.clear();
  NewName.clear();
  QChar quote;
  for (int i = 0; i < Renaming.size(); ++i) {
    const QChar c = Renaming.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
    } else if (c == Colon) {
      OldName = unquotedName(Renaming.left(i));
      NewName = unquotedName(Renaming.mid(i + 1));
      return !OldName.isEmpty() && !NewName.isEmpty();
    }
  }
  return false;
}
