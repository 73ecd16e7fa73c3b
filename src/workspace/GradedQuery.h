#pragma once
// Running a reference or a submission for grading: an algebraic query goes
// through the algebraic tab's own Compile (so its errors read "Row N: ..." as
// in the tab) and translation; an SQL text must be one query, run as typed.
// Everything runs on one read-only connection to the open project, so no
// submission can change the project, under a time limit per query.

#include "AlgebraWorkspace.h"
#include "ResultCompare.h"

#include <QString>
#include <QStringList>

enum class TQueryKind { Algebra, Sql };

// The kind of a query file by its suffix (".raq", ".sql", any letter case);
// false for another suffix.
bool queryKindOfFile(const QString &path, TQueryKind &kind);
// The kind of a stored query ("ALGEBRA" or "SQL"); false for another kind.
bool queryKindOfStored(const QString &storedKind, TQueryKind &kind);

struct TGradedQuery {
  QString Name;  // the file name or the stored query's name
  TQueryKind Kind = TQueryKind::Algebra;
  QString Text;
};

struct TQueryRun {
  bool Ok = false;
  bool TimedOut = false;
  QStringList Messages;  // why it failed
  QString SQL;           // the statement whose rows are the result
  QStringList Tables;    // the project's tables that it reads
  TCompareRows Result;
  qint64 Ms = 0;
};

// The message of a query stopped by its time limit.
QString timeLimitMessage(qint64 limitMs);
// Seconds as a report writes them: "10", "2.5".
QString secondsText(qint64 ms);

class TGradingSession {
 public:
  TGradingSession() = default;
  TGradingSession(const TGradingSession &) = delete;
  TGradingSession &operator=(const TGradingSession &) = delete;

  // Opens the session's connection on the open project (CurrentProject),
  // read-only. Errors as ZelqaError.
  void connect();
  SqliteDatabase &connection() { return Algebra.connection(); }

  // Runs `query` on the whole project; `limitMs` <= 0 means no time limit.
  // Never throws for a fault of the query: a failure is the run's Messages.
  TQueryRun run(const TGradedQuery &query, qint64 limitMs);

 private:
  void runAlgebra(const TGradedQuery &query, TQueryRun &out);
  void runSql(const TGradedQuery &query, TQueryRun &out);
  TFQueryAlgebra Algebra;
};
