#pragma once
// A small RAII layer over the SQLite C API. Every failure throws ZelqaError
// with SQLite's own message; nothing here shows anything.

#include "core/ZelqaError.h"

#include <QString>
#include <QByteArray>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// How long a connection waits for another one that holds the project locked
// before its statement fails: the setting "Database/BusyTimeoutMs" (default
// 5000), which a process may override (tests, the command line).
int busyTimeoutMs();
void setBusyTimeoutOverride(int milliseconds);  // negative: back to the setting

// The text of SQLite's last error on `db`; for a statement our guard refused,
// the reason it was refused.
QString sqliteErrorMessage(sqlite3 *db);

// What kind of failure the last error on `db` was, and the error to throw for it.
TErrorKind sqliteErrorKind(sqlite3 *db);
ZelqaError sqliteError(sqlite3 *db);

// The message for a project that another connection holds locked for longer
// than the busy timeout.
QString projectInUseMessage();
// Whether the last error on `db` was a lock held by another connection.
bool isBusyError(sqlite3 *db);

// Steps a raw statement: true while a row is available; an error is thrown
// as ZelqaError with SQLite's message (the statement is reset first).
bool stepStatement(sqlite3_stmt *stmt);

// SQLite's message for a statement that nests deeper than its parser's stack.
bool isParserDepthMessage(const QString &message);

class SqliteDatabase {
 public:
  SqliteDatabase() = default;
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase &) = delete;
  SqliteDatabase &operator=(const SqliteDatabase &) = delete;

  // Opens `path` with sqlite3_open_v2 flags through the named VFS (nullptr:
  // SQLite's default). Closes any earlier connection first. A relative path is
  // made absolute and a name is never read as a URI, so the path names exactly
  // one file. Every connection is hardened against what SQL text could do to
  // the program or the file: defensive mode (no writable_schema edits of the
  // catalog), no fts3_tokenizer, no journal_mode OFF or MEMORY and no
  // synchronous OFF; it waits busyTimeoutMs() for a lock held elsewhere.
  // A connection is used by one thread at a time (another thread may only
  // interrupt it), so it is opened without SQLite's per-connection mutex,
  // unless `flags` ask for SQLITE_OPEN_FULLMUTEX.
  void open(const QString &path, int flags, const char *vfsName);
  // An existing plain SQLite file, read and written through SQLite's own VFS.
  void openPlain(const QString &path);
  void close();
  // Takes over the open connection of `other`, which is left closed; this
  // one's earlier connection is closed first. The hooks another owner set
  // (trace, progress handler) are dropped; the hardening stays, answering to
  // this object's pragma refusal. Open statements of `other` must be gone.
  void takeOver(SqliteDatabase &other);
  bool isOpen() const { return Db != nullptr; }
  sqlite3 *handle() const { return Db; }
  // Whether a transaction that BEGIN started is still open on the connection.
  bool inTransaction() const;

  // Runs every statement of `sql` in order, discarding rows.
  void exec(const QString &sql);
  QString errorMessage() const;
  qint64 changes() const;

  // While not empty, every PRAGMA on this connection is refused with this
  // text, including one reached through its table-valued function inside a
  // SELECT: text a student wrote cannot change the connection.
  void setPragmaRefusal(const QString &reason) { PragmaRefusal = reason; }
  const QString &pragmaRefusal() const { return PragmaRefusal; }

  // The page cache size (in KiB) the connection takes once SQLite has read
  // its schema. PRAGMA cache_size reads the whole schema first, which a
  // connection whose statements name no table (SELECT 1) never needs: on a
  // project of a thousand tables that is most of a short command's time.
  // Each statement prepared here applies it as soon as the schema is read,
  // and is prepared again when its own preparing read it, so that it runs
  // (and a PRAGMA cache_size reports) as on a connection sized at its open.
  void setCacheSizeOnceSchemaRead(int kib) { PendingCacheKiB = kib; }
  // Whether the size was applied by this call.
  bool applyPendingCacheSize();
  // Whether the size still waits, that is SQLite has not read the schema yet.
  bool awaitsSchema() const { return PendingCacheKiB > 0; }

 private:
  sqlite3 *Db = nullptr;
  QString PragmaRefusal;
  int PendingCacheKiB = 0;
};

// Marks the current process's SQLite as never reading file names as URIs. It
// runs before SQLite initialises (when the program loads); call it first
// where something could initialise SQLite earlier.
void configureSqlite();
// Leaves SQLite's own locks out of a process that uses SQLite from one
// thread alone: with many small statements they are a tenth of the work,
// since every allocation takes one. Another thread may still interrupt a
// connection (sqlite3_interrupt takes no lock). SQLite is shut down and
// started again, so no connection may be open; false when it could not be.
bool useSqliteFromOneThread();

class SqliteStatement {
 public:
  // Prepares the first statement of `sql`; the rest of the text is ignored.
  SqliteStatement(SqliteDatabase &db, const QString &sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement &) = delete;
  SqliteStatement &operator=(const SqliteStatement &) = delete;

  // `name` without its ":" prefix. A parameter the statement lacks is an error.
  void bind(const QString &name, const QVariant &value);
  // True while a row is available.
  bool step();
  void reset();

  bool isEmpty() const { return Stmt == nullptr; }  // the text held only spaces or comments
  int columnCount() const;
  QString columnName(int column) const;
  QString columnDeclType(int column) const;
  bool isNull(int column) const;
  QString text(int column) const;
  QVariant value(int column) const;
  bool isReadOnly() const;
  sqlite3_stmt *handle() const { return Stmt; }

 private:
  SqliteDatabase &Db;
  sqlite3_stmt *Stmt = nullptr;
};

// --- Running statements on the UI thread. A long statement is never moved to
// another thread: the host interrupts it instead (the desktop's Cancel, the
// command line's Ctrl+C) through requestInterrupt(), which SQLite notices
// through its progress handler. While a statement runs, the progress handler
// lets pending events run through the engine's one hook (core/Hooks.h).

// Safe to call from a signal handler: it only stores a flag, which the
// progress handler of the running statement and the pipeline's checks read.
void requestInterrupt();
// Forgets an earlier request; each command that starts work calls it once,
// so a request made between two statements of that work still stops it.
void clearInterrupt();
bool interruptRequested();

// Installs the progress handler on `db` and makes it the connection that
// requestInterrupt() stops. The workspace calls it once after connecting.
void makeInterruptible(SqliteDatabase &db);
// Drops `db` as the interruptible connection (before it closes).
void releaseInterruptible(SqliteDatabase &db);

// True while `db` is inside a transaction that a statement opened (BEGIN).
bool isInTransaction(const SqliteDatabase &db);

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
  // No statement follows this one in the text (only spaces or comments do).
  bool isLast() const;
  // The statement is an EXPLAIN, whose rows are a plan already.
  bool isExplain() const;
  // Steps to the end, discarding rows.
  void runToEnd();
  // After next() threw: the byte in the text's UTF-8 where SQLite places the
  // error, or -1 when it names no place.
  int errorByte() const { return ErrorByte; }

 private:
  SqliteDatabase &Db;
  QByteArray Utf8;
  int Position = 0;
  int SegmentBegin = 0;
  int ErrorByte = -1;
  sqlite3_stmt *Stmt = nullptr;
};

// Where SQLite placed the last error on `db`: a byte offset into the text
// given to the statement that failed to prepare, or -1 when it names none.
int sqliteErrorOffset(sqlite3 *db);
// Whether `utf8` ends with a complete statement (a ";" outside quotes,
// comments and trigger bodies).
bool isCompleteSql(const QByteArray &utf8);

// Holds the write lock from the first read of a read-then-write, so another
// connection cannot slip its change in between; rolls back unless committed.
// A project another program still writes to after the busy timeout reads as
// "in use", since nothing is wrong with it and the same write succeeds later.
class WriteTransaction {
 public:
  explicit WriteTransaction(SqliteDatabase &db);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction &) = delete;
  WriteTransaction &operator=(const WriteTransaction &) = delete;
  void commit();

 private:
  SqliteDatabase &Db;
  bool Open = true;
};

// The column names of `sql` on `db`, one separator between each two; empty
// when it is not a query or does not prepare, and with `run` when its first
// step fails (a statement that fails when it runs has no names).
QString queryColumnNames(SqliteDatabase &db, const QString &sql, const QString &separator, bool run);

// True when `db` refuses `sql` only because it nests deeper than the
// parser's stack holds. A statement of few nested parentheses is not
// prepared to tell: the nesting SQLite 3.40 overflows on takes twelve
// levels of sub-queries, and at six a condition needs some fifty unary
// operators in a row to overflow it.
bool exceedsParserDepth(SqliteDatabase &db, const QString &sql);

// A number of `db`'s main database read with a PRAGMA (schema_version,
// data_version), whatever PRAGMAs the connection refuses to queries; -1
// when it cannot be read.
qint64 pragmaNumber(SqliteDatabase &db, const char *pragma);
