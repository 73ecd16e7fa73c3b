#include "Translate.h"

#include "Parser.h"
#include "Tools.h"
#include "TranslateSources.h"
#include "ZelqaError.h"

#include <algorithm>

// The quotient is counted, not built by double negation: each distinct row
// of the first operand is joined to the distinct rows of the second that it
// pairs with, and a candidate stays when its pairs number as many as the
// divisor's rows. Every operand is read a fixed number of times, so the cost
// grows with the rows, not with their product. The LEFT JOIN keeps a
// candidate that pairs with nothing, which is the whole quotient when the
// divisor is empty (zero pairs of zero rows). Values are compared with IS on
// both sides stripped of column affinity, as the other set operations do: a
// NULL pairs with a NULL, an INTEGER 5 not with the TEXT '5'.
TSqlText Division(TQuery &Q, const TOperation &OP) {
  if (OP.Params.size() < 2) throw ZelqaError(INCORRECT_PARAMETER_COUNT);

  // True when every name of S1 occurs in S2, ignoring ASCII case.
  const auto DeltaExists = [](const QStringList &S1, const QStringList &S2) {
    for (const QString &name : S1) {
      bool found = false;
      for (const QString &other : S2) found = found || sameTextAscii(name, other);
      if (!found) return false;
    }
    return true;
  };

  QStringList X, A;
  // Splits S1 into the names S2 lacks (X) and the shared ones (A), both in
  // S1's order and letter case.
  const auto getXAAttributes = [&X, &A](const QStringList &S1, const QStringList &S2) {
    X.clear();
    A.clear();
    for (const QString &name : S1) {
      bool shared = false;
      for (const QString &other : S2) shared = shared || sameTextAscii(name, other);
      (shared ? A : X) << name;
    }
  };

  TStatementNames names(Q, OP);
  const TOperand first = plainOperand(Q, OP.Params.at(0), names);
  const QStringList Delta1 = operandFields(Q, first);
  const TOperand second = plainOperand(Q, OP.Params.at(1), names);
  const QStringList Delta2 = operandFields(Q, second);
  const TSqlText &Table1 = first.Source;
  const TSqlText &Table2 = second.Source;

  if (!DeltaExists(Delta2, Delta1) || (Delta2.isEmpty() && !Delta1.isEmpty())) throw ZelqaError(DIVISION_NOT_INCLUDED);
  getXAAttributes(Delta1, Delta2);
  // Without attributes of its own the quotient would have no columns, which
  // SQL cannot express.
  if (X.isEmpty()) throw ZelqaError(DIVISION_NOTHING_LEFT);

  const auto list = [](const QStringList &names) {
    QStringList quoted;
    for (const QString &n : names) quoted << sqlName(n);
    return quoted.join(QLatin1Char(','));
  };
  // The marker counts the pairs a candidate found; it must not be named like
  // one of the shared attributes it stands beside.
  QString hit = QStringLiteral("Hit");
  for (int n = 1; std::any_of(A.cbegin(), A.cend(), [&hit](const QString &a) { return sameTextAscii(a, hit); }); ++n)
    hit = QStringLiteral("Hit_%1").arg(n);
  QStringList plainA, pairs, candidate;
  for (const QString &n : A) {
    plainA << QLatin1Char('+') + sqlName(n) + QLatin1String(" AS ") + sqlName(n);
    pairs << QLatin1String("+T4.") + sqlName(n) + QLatin1String(" IS T3.") + sqlName(n);
  }
  for (const QString &n : X) candidate << QLatin1String("T4.") + sqlName(n);

  const TSqlText T2 = QLatin1String("SELECT DISTINCT ") + list(A) + QLatin1String(" FROM ") + Table2;
  const TSqlText T3 = QLatin1String("SELECT DISTINCT ") + plainA.join(QLatin1Char(',')) + QLatin1String(",1 AS ") + hit +
                      QLatin1String(" FROM ") + Table2;
  const TSqlText T4 = QLatin1String("SELECT DISTINCT ") + list(Delta1) + QLatin1String(" FROM ") + Table1;
  const TSqlText T7 = QLatin1String("SELECT ") + candidate.join(QLatin1Char(',')) + QLatin1String(" FROM (") + T4 +
                      QLatin1String(") As T4 LEFT JOIN (") + T3 + QLatin1String(") As T3 ON ") +
                      pairs.join(QLatin1String(" AND ")) + QLatin1String(" GROUP BY ") +
                      candidate.join(QLatin1Char(',')) + QLatin1String(" HAVING count(T3.") + hit +
                      QLatin1String(")=(SELECT count(*) FROM (") + T2 + QLatin1String(") As T2)");
  return T7;
}
