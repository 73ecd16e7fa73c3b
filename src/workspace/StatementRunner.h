#pragma once
// Runs statements on a workspace's own connection, on the UI thread. A long
// statement is never moved to another thread: the host interrupts it instead
// (the desktop's Cancel, the command line's Ctrl+C) through requestInterrupt(),
// which SQLite notices through its progress handler.

#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <QString>
#include <functional>

// Safe to call from a signal handler: it only stores flags and calls
// sqlite3_interrupt on the connection that is running a statement.
void requestInterrupt();
// Forgets an earlier request; each command that starts work calls it once,
// so a request made between two statements of that work still stops it.
void clearInterrupt();
bool interruptRequested();

// Called every few thousand SQLite instructions while a statement runs, so a
// desktop host can keep its window (and its Cancel button) alive.
void setStatementProgressHook(std::function<void()> hook);

// Installs the progress handler on `db` and makes it the connection that
// requestInterrupt() stops. The workspace calls it once after connecting.
void makeInterruptible(SqliteDatabase &db);
// Drops `db` as the interruptible connection (before it closes).
void releaseInterruptible(SqliteDatabase &db);

// Every row of the first statement of `sql`.
TResultSet runQuery(SqliteDatabase &db, const QString &sql);

// What a run in full yields without holding the rows: the counts and the
// size of getDataSetSize.
struct TRunFigures {
  qint64 Rows = 0;
  int Columns = 0;
  qint64 Size = 0;
};
TRunFigures runCounting(SqliteDatabase &db, const QString &sql);

// Prepares the first statement of `sql` and fetches at most one row.
void runFirstRow(SqliteDatabase &db, const QString &sql);

// The statements of a text, prepared one at a time in order. The text is
// converted once, so a script of thousands of INSERTs costs no more than its
// length.
class TStatementSequence {
 public:
  TStatementSequence(SqliteDatabase &db, const QString &text);
  ~TStatementSequence();
  TStatementSequence(const TStatementSequence &) = delete;
  TStatementSequence &operator=(const TStatementSequence &) = delete;

  // Prepares the next statement, skipping empty ones (only spaces or
  // comments); false at the end of the text. A statement that does not
  // prepare throws ZelqaError with SQLite's message.
  bool next();
  sqlite3_stmt *handle() const { return Stmt; }
  // The statement as written, from the end of the one before to its own end.
  QString segment() const;
  int columnCount() const;
  // Steps to the end, discarding rows.
  void runToEnd();

 private:
  SqliteDatabase &Db;
  QByteArray Utf8;
  int Position = 0;
  int SegmentBegin = 0;
  sqlite3_stmt *Stmt = nullptr;
};
