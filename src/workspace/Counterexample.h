#pragma once
// The smallest counterexample: when a submission's rows differ from the
// reference's on the project, a subset of the project's rows, taken from the
// tables the two queries read (and the rows those reference, so that every
// declared foreign key holds), on which they still differ, and from which no
// single row (with the rows that reference it) can be removed without making
// them agree (1-minimal). Where it is cheap, an exhaustive pass over the
// databases of one and two rows proves it the smallest, or finds a smaller one.
//
// The search works on a copy of those tables in an in-memory SQLite database
// (the project's rows are never written to disk unencrypted) and is delta
// debugging over the copied rows: try to keep only one of n chunks, then to
// drop one of them, largest chunks first (n = 2), and split finer (n doubles)
// when neither keeps the difference; every trial deletes rows inside a
// savepoint that is kept when the two still differ and rolled back when they
// agree. When n reaches the number of rows left and no single row can go,
// the rows left are 1-minimal. Removing a row removes the rows that reference
// it too. Both queries are prepared once per search and reset per trial. A
// large copy also gets indexes in the order its conditions compare (without
// case) where a query's plan uses them; the results shown are read without
// them. The search stops at its time limit with the smallest counterexample
// found so far.

#include "ResultCompare.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct TCounterexampleTable {
  QString Name;
  QStringList Columns;
  QList<QVariantList> Rows;
  // Not read by either query: copied only because rows that are read
  // reference it, so that the counterexample keeps the foreign keys.
  bool Referenced = false;
};

struct TCounterexample {
  bool Found = false;    // a database on which the two differ was built
  bool Minimal = false;  // the search ended: no single row can be removed
  // The exhaustive pass proved that no database of fewer rows (keeping the
  // constraints) makes the two differ.
  bool Smallest = false;
  // Every declared foreign key holds on it: a row is kept only with the rows
  // it references (primary keys, UNIQUE and NOT NULL hold on any subset).
  bool ConstraintsKept = false;
  // Why there is none, or that the time ran out before the search ended.
  QString Note;
  // Every table either query reads (and those their rows reference), with
  // the rows left in it, in name order.
  QList<TCounterexampleTable> Tables;
  TCompareRows Reference, Submission;  // both results on it
  TComparison Difference;              // the reference's against the submission's, on it
  qint64 StartRows = 0;                // rows of those tables in the project
  int Tests = 0;                       // runs of the two queries
  qint64 Ms = 0;
  qint64 rowCount() const;
};

// The reference's results on the databases the searches try, kept across
// the searches of a grading session: every submission is compared against
// the same reference, and many databases come back for each (the first
// trials of delta debugging, the one- and two-row databases of the
// exhaustive pass). A result is known by a digest of everything that makes
// it: the reference's statement, the schema and every cell of the
// database; so a kept result is the one a run would give, whatever changed
// in the project meanwhile.
class TReferenceRuns {
 public:
  // Results are kept for one reference at a time: another one's forget
  // the earlier (a desktop check translates its reference anew each time).
  void useFor(const QString &referenceSql);
  const TCompareRows *find(const QByteArray &digest) const;
  void keep(const QByteArray &digest, const TCompareRows &rows);

 private:
  QString Sql;
  QHash<QByteArray, TCompareRows> Results;
  qint64 Cells = 0;
};

// The copies the searches of a session work on, kept from one search to
// the next: every submission is compared against the same reference, so
// most searches copy the same tables of the same database, and making the
// copy (its schema, its rows, the statements on them) cost about as much
// as a search of a small project. A search leaves its copy whole, so the
// next one finds what a fresh copy would hold. A copy serves again only
// while its database's rows and schema are as they were when it was made;
// a few copies, of a bounded number of rows, are kept. clear() them before
// the connection they were made from closes.
class TSearchCopies {
 public:
  TSearchCopies();
  ~TSearchCopies();
  TSearchCopies(const TSearchCopies &) = delete;
  TSearchCopies &operator=(const TSearchCopies &) = delete;
  void clear();

  struct TImpl;
  TImpl &impl() { return *Impl; }

 private:
  std::unique_ptr<TImpl> Impl;
};

struct TCounterexampleSearch {
  QString ReferenceSql, SubmissionSql;
  QStringList Tables;  // the project's tables that either query reads
  // Those the submission reads: within a search its rows on a database are
  // kept by what these tables hold there. None: it runs on every database.
  QStringList SubmissionTables;
  TCompareMode Mode = TCompareMode::Sets;
  qint64 LimitMs = 0;  // <= 0: no limit; covers the copy, the search and reading the rows back
  // Both results on the whole project, where they differ: the counterexample
  // when the time is up before a smaller one is found.
  TCompareRows ReferenceRows, SubmissionRows;
  // Keep the declared foreign keys while shrinking; without, any subset
  // of the rows read is a candidate (rows may reference rows left out).
  bool KeepConstraints = true;
  // After delta debugging, try every database made of one or two rows of
  // the tables read (each with the rows it references), while the time
  // lasts, to prove the result smallest or find a smaller one.
  bool TrySmallest = true;
  // Keep the kind of difference the whole rows show: while the submission
  // has rows the reference lacks, a smaller database must still show such a
  // row, and while it only lacks rows, one still lacking; otherwise a row
  // too many can shrink into a row missing (a division's empty divisor), and
  // the small database no longer shows the fault a student was told of.
  bool KeepDifferenceKind = false;
  // Where the reference's results are kept across searches; none: each
  // search runs it on every database it tries.
  TReferenceRuns *ReferenceRuns = nullptr;
  // Where copies are kept across searches; none: each search makes its own.
  TSearchCopies *Copies = nullptr;
};

// `project` is a connection to the project file (read only is enough), or
// to any database of the same schema (a generated one). Never throws: a
// copy that cannot be built is a Note. requestInterrupt() stops it with the
// smallest counterexample found so far.
TCounterexample findCounterexample(SqliteDatabase &project, const TCounterexampleSearch &search);

// "no smaller counterexample found in T s", T the limit in seconds.
QString searchTimeNote(qint64 limitMs);
// What a counterexample guarantees, for a report: "smallest: ...",
// "1-minimal: ...", or the note of a search that did not end.
QString counterexampleGuarantee(const TCounterexample &cx);
