#pragma once
// The smallest counterexample: when a submission's rows differ from the
// reference's on the project, a subset of the project's rows, taken only from
// the tables the two queries read, on which they still differ, and from
// which no single row can be removed without making them agree (1-minimal).
//
// The search works on a copy of those tables in an in-memory SQLite database
// (the project's rows are never written to disk unencrypted) and is delta
// debugging over the copied rows: try to keep only one of n chunks, then to
// drop one of them, largest chunks first (n = 2), and split finer (n doubles)
// when neither keeps the difference; every trial deletes rows inside a
// savepoint that is kept when the two still differ and rolled back when they
// agree. When n reaches the number of rows left and no single row can go,
// the rows left are 1-minimal. The search stops at its time limit with the
// smallest counterexample found so far.

#include "ResultCompare.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TCounterexampleTable {
  QString Name;
  QStringList Columns;
  QList<QVariantList> Rows;
};

struct TCounterexample {
  bool Found = false;    // a database on which the two differ was built
  bool Minimal = false;  // the search ended: no single row can be removed
  // Why there is none, or that the time ran out before the search ended.
  QString Note;
  // Every table either query reads, with the rows left in it.
  QList<TCounterexampleTable> Tables;
  TCompareRows Reference, Submission;  // both results on it
  qint64 StartRows = 0;                // rows of those tables in the project
  int Tests = 0;                       // runs of the two queries
  qint64 Ms = 0;
  qint64 rowCount() const;
};

struct TCounterexampleSearch {
  QString ReferenceSql, SubmissionSql;
  QStringList Tables;  // the project's tables that either query reads
  TCompareMode Mode = TCompareMode::Sets;
  qint64 LimitMs = 0;  // <= 0: no limit
  // Both results on the whole project, where they differ: the counterexample
  // when the time is up before a smaller one is found.
  TCompareRows ReferenceRows, SubmissionRows;
};

// `project` is a connection to the project file (read only is enough).
// Never throws: a copy that cannot be built is a Note.
TCounterexample findCounterexample(SqliteDatabase &project, const TCounterexampleSearch &search);

// "no smaller counterexample found in T s", T the limit in seconds.
QString searchTimeNote(qint64 limitMs);
