#pragma once
// Comparing the rows of two queries, as a teacher compares a submission with
// a reference: as sets when the reference is algebraic (the algebra's
// relations have no duplicates), as multisets when it is SQL (which keeps
// them). Columns are matched by name, in any order; NULL equals NULL; a
// number equals the same number whether SQLite holds it as an integer or as
// a real, and reals are compared to 15 significant digits, as SQLite prints
// them, so that two ways of computing an average agree.

#include "project/Sqlite.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3_stmt;

// A query's rows as compared. Each cell is typed as SQLite holds it: a null
// QVariant for NULL, qint64, double, QString, or QByteArray for a blob.
struct TCompareRows {
  QStringList Columns;
  QList<QVariantList> Rows;
};

// Results are held cell by cell to compare them; beyond this many cells, or
// this many bytes (each cell counted with its payload and its overhead), a
// result is refused with a message rather than filling the memory.
constexpr qint64 MaxCompareCells = 4000000;
constexpr qint64 MaxCompareBytes = qint64(256) << 20;

// "the query used too much memory": a result over the byte cap, or a query
// that SQLite stopped at the memory or value-length limit.
QString memoryLimitMessage();

// Every row of the first statement of `sql` on `db`. When `tables` is given,
// it receives tablesRead() of the statement. Errors as ZelqaError.
TCompareRows readCompareRows(SqliteDatabase &db, const QString &sql, QStringList *tables = nullptr);
// Every row of a prepared statement that has not been stepped yet (a
// statement that ran before must be reset first).
TCompareRows readCompareRows(sqlite3_stmt *stmt, qint64 maxCells = MaxCompareCells, qint64 maxBytes = MaxCompareBytes);

// The tables of the main database that the first statement of `sql` reads,
// in the order the statement opens them, from its bytecode (EXPLAIN): a view
// stands for the tables it reads, an index for its table. The statement is
// prepared, never run. Errors as ZelqaError.
QStringList tablesRead(SqliteDatabase &db, const QString &sql);

enum class TCompareMode { Sets, Multisets };
// "sets" or "multisets".
QString compareModeName(TCompareMode mode);

enum class TVerdict { Equal, Different, NotComparable, Fails };
// "equal", "different", "not comparable", "fails".
QString verdictName(TVerdict verdict);

struct TComparison {
  TVerdict Verdict = TVerdict::Equal;
  QString Reason;       // why the two are not comparable
  QStringList Columns;  // the reference's columns: the order of the cells below
  // Rows of the reference that the submission lacks, and the submission's rows
  // that the reference lacks (its cells put in the reference's column order).
  // As multisets a row missing twice is listed twice.
  QList<QVariantList> Missing;
  QList<QVariantList> Extra;
};

TComparison compareResults(const TCompareRows &reference, const TCompareRows &submission, TCompareMode mode);

// A row whose number of copies differs between the two results, as a
// multiset comparison sees it: "Smith: 2 in the reference, 1 in yours".
struct TCountedRow {
  QVariantList Row;  // in the reference's column order
  qint64 Reference = 0, Submission = 0;
};
// Each distinct row of `difference` (compareResults of the two as
// multisets), the missing ones first, with its number of copies in each.
QList<TCountedRow> countedDifferences(const TCompareRows &reference, const TComparison &difference);

// A cell as a report shows it: NULL as "NULL", numbers as SQLite prints them.
QString cellText(const QVariant &cell);
