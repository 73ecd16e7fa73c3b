#include "Translate.h"

#include "Parser.h"
#include "Tools.h"
#include "TranslateSources.h"
#include "ZelqaError.h"

// The quotient is built as a double negation: a candidate of the first
// operand stays unless some row of the second operand is missing from its
// pairs. Pairs are compared attribute by attribute with IS, so NULLs match
// NULLs and values that merely concatenate alike stay apart.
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
  const auto sameRow = [](const QString &inner, const QString &outer, const QStringList &names) {
    QStringList pairs;
    for (const QString &n : names)
      pairs << inner + QLatin1Char('.') + sqlName(n) + QLatin1String(" IS ") + outer + QLatin1Char('.') + sqlName(n);
    return pairs.join(QLatin1String(" AND "));
  };

  const TSqlText T1 = QLatin1String("SELECT DISTINCT ") + list(X) + QLatin1String(" FROM ") + Table1;
  const TSqlText T2 = QLatin1String("SELECT DISTINCT ") + list(A) + QLatin1String(" FROM ") + Table2;
  const TSqlText T3 = QLatin1String("SELECT * FROM (") + T1 + QLatin1String(") As T1 CROSS JOIN (") + T2 +
                     QLatin1String(") As T2");
  const TSqlText T4 = QLatin1String("SELECT DISTINCT ") + list(Delta1) + QLatin1String(" FROM ") + Table1;
  const TSqlText T5 = QLatin1String("SELECT * FROM (") + T3 + QLatin1String(") As T3 WHERE NOT EXISTS (SELECT 1 FROM (") +
                     T4 + QLatin1String(") As T4 WHERE ") + sameRow(QStringLiteral("T4"), QStringLiteral("T3"), Delta1) +
                     QLatin1Char(')');
  const TSqlText T6 = QLatin1String("SELECT DISTINCT ") + list(X) + QLatin1String(" FROM (") + T5 + QLatin1String(") As T5");
  const TSqlText T7 = QLatin1String("SELECT * FROM (") + T1 + QLatin1String(") As T1 WHERE NOT EXISTS (SELECT 1 FROM (") +
                     T6 + QLatin1String(") As T6 WHERE ") + sameRow(QStringLiteral("T6"), QStringLiteral("T1"), X) +
                     QLatin1Char(')');
  return T7;
}
