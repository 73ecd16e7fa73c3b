#pragma once
// The student's own query on a counterexample alone. The rows the search
// found become a database of their own, in memory: the project's tables,
// indexes and views (so the query's text runs unchanged) holding those rows
// and no other. The query, or any node of its tree, runs there as it runs in
// its tab, and even the names the algebra looks up while it compiles are
// answered by that database: nothing of it runs on the project, and no row of
// the project can mix in. Each run starts from a fresh copy, so what one run
// did to the rows never reaches the next.
//
// Runs block until done and are stopped by requestInterrupt(), as any run of
// a tab. The reference plays no part here: the expected result is the rows
// the check kept, never its text.

#include "Counterexample.h"
#include "GradedQuery.h"
#include "QueryTree.h"
#include "StepRows.h"

#include <memory>

class TFQueryAlgebra;

// Builds the counterexample `cx` in `db` (open and empty, in memory) with the
// schema of `project`, a connection to the project (or a database of the same
// schema) that is only read for its schema. Errors as ZelqaError.
void buildCounterexampleDatabase(SqliteDatabase &project, const TCounterexample &cx, SqliteDatabase &db);

// "On the counterexample — " + label: rows that are the counterexample's, not the project's.
QString counterexampleCaption(const QString &label);

class TCounterexampleRun {
 public:
  TCounterexampleRun();
  ~TCounterexampleRun();
  TCounterexampleRun(const TCounterexampleRun &) = delete;
  TCounterexampleRun &operator=(const TCounterexampleRun &) = delete;

  // Runs `answer`, a query of `kind`, on a fresh copy of `cx`; the rows come
  // under the caption of "your query", or fail with the answer's messages
  // ("Row N: ..." for algebra, as its tab words them). An SQL text must be
  // one query, as for a check.
  TStepRows run(SqliteDatabase &project, const TCounterexample &cx, TQueryKind kind, const QString &answer);
  // The tree of the last algebraic run that succeeded; empty for SQL.
  QList<TTreeNode> tree() const;
  // The rows of the node at `path` of tree() (child indexes from its root),
  // on the same copy as the run.
  TStepRows nodeRows(const QList<int> &path);

 private:
  std::unique_ptr<TFQueryAlgebra> Algebra;
  SqliteDatabase Sql;
  bool AlgebraRan = false;
};
