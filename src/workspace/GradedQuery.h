#pragma once
// Running a reference or a submission for grading: an algebraic query goes
// through the algebraic tab's own Compile (so its errors read "Row N: ..." as
// in the tab) and translation; an SQL text must be one query, run as typed.
// Everything runs on one read-only connection to the open project, so no
// submission can change the project, under a time limit per query.

#include "AlgebraWorkspace.h"
#include "Counterexample.h"
#include "ResultCompare.h"

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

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

// Why a run failed, for a report that a program reads.
enum class TFailReason {
  None,
  Compile,     // the query's own error: syntax, an unknown name, an error of SQLite
  TimeLimit,   // stopped by its time limit
  Refused,     // not one query (a write, a PRAGMA, several statements)
  Memory,      // it used more memory than a submission may
  Crashed,     // it stopped the grader's process
  Unreadable,  // the file could not be read as text
  Interrupted  // the user stopped the batch
};
// "compile", "time limit", "refused", "memory", "crashed", "unreadable", "interrupted"; "" for None.
QString failReasonName(TFailReason reason);

struct TQueryRun {
  bool Ok = false;
  bool TimedOut = false;
  TFailReason Reason = TFailReason::None;
  QStringList Messages;  // why it failed
  QString SQL;           // the statement whose rows are the result
  QStringList Tables;    // the project's tables that it reads
  TCompareRows Result;
  qint64 Ms = 0;
};

// The message of a query stopped by its time limit.
QString timeLimitMessage(qint64 limitMs);
// The message of a text that is not one query.
QString onlyQueryMessage();
// Seconds as a report writes them: "10", "2.5".
QString secondsText(qint64 ms);

// What one submission may use beside its time (and the result's cap of
// ResultCompare.h): the longest value SQLite may build, and the memory
// SQLite may allocate beyond what it held when the run started. A value of
// the longest length takes a fraction of a second to make, so the time
// limit holds within that.
constexpr int MaxValueBytes = 100000000;
constexpr qint64 MaxSubmissionHeapBytes = qint64(768) << 20;

// Applies the value-length limit to a connection that runs submissions.
void limitSubmissionConnection(SqliteDatabase &db);

// While alive, SQLite's allocations in this process may grow by at most
// MaxSubmissionHeapBytes over what they were at the start (a process-wide
// limit of SQLite's; the previous limit comes back at the end).
class TSubmissionHeapLimit {
 public:
  TSubmissionHeapLimit();
  ~TSubmissionHeapLimit();
  TSubmissionHeapLimit(const TSubmissionHeapLimit &) = delete;
  TSubmissionHeapLimit &operator=(const TSubmissionHeapLimit &) = delete;

 private:
  qint64 Previous = 0;
};

// Whether a failure's message says the query ran out of the memory allowed.
bool isMemoryFailure(const QString &message);

// A session grades submissions against references on one connection: opened
// read-only at the file level, with the limits above, every PRAGMA refused
// while a query runs, and nothing a query may run can change the connection
// for the next one. The desktop and the command line both grade through it;
// run() and gradeSubmission() (Grading.h) block until done and are stopped
// early by requestInterrupt() (the desktop's Stop, Ctrl+C).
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
  // The limit covers the compilation, the run and reading the rows back; a
  // run that ends past it counts as stopped. Never throws for a fault of the
  // query: a failure is the run's Messages and Reason.
  TQueryRun run(const TGradedQuery &query, qint64 limitMs);

  // The generated database of `seed` (GeneratedDatabase.h), made on first
  // use and kept for the session, since every submission of a batch is
  // compared on the same ones. Errors as ZelqaError.
  SqliteDatabase &generatedDatabase(quint64 seed);
  // The rows `sql` (a reference's statement) gave on the generated database
  // of `seed`, when kept; nothing a submission runs changes that database,
  // so every submission of a batch is compared against the same rows.
  const TCompareRows *keptGeneratedRows(quint64 seed, const QString &sql) const;
  void keepGeneratedRows(quint64 seed, const QString &sql, const TCompareRows &rows);
  // The reference's results on the databases the counterexample searches
  // of this session try.
  TReferenceRuns &referenceRuns() { return ReferenceRuns; }
  TSearchCopies &searchCopies() { return SearchCopies; }

 private:
  void runAlgebra(const TGradedQuery &query, TQueryRun &out);
  void runSql(const TGradedQuery &query, TQueryRun &out);
  TFQueryAlgebra Algebra;
  std::map<quint64, std::unique_ptr<SqliteDatabase>> Generated;
  std::map<std::pair<quint64, QString>, TCompareRows> GeneratedRows;
  TReferenceRuns ReferenceRuns;
  // Last: its copies hold statements on the connections above.
  TSearchCopies SearchCopies;
};
