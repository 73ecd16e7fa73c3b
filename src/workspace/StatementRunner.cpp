/*
 * Runs SQL on a SQLite connection, for its rows, its figures, its first row alone or as a script
 * taken statement by statement, and lets a long run be stopped. A stop request is one process-wide
 * flag, which the progress handler set on a connection reads while a statement runs there. The
 * flag stays set until it is cleared, so a stop left over from an earlier run would end the next
 * one too.
 */
#include "StatementRunner.h"

#include <atomic>
#include <sqlite3.h>

namespace {
std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag is set from a signal handler");

std::function<void()> &progressHook() {
  static std::function<void()> hook;
  return hook;
}

// SQLite calls this every ProgressInterval virtual-machine instructions of a
// running statement; a non-zero answer ends the statement with "interrupted".
constexpr int ProgressInterval = 4096;

int onProgress(void *connection) {
  // The hook runs inside the running statement and may itself request the stop, so the flag is
  // read again after it and a stop takes effect in this same call.
  if (!interruptFlag.load(std::memory_order_relaxed) && progressHook()) progressHook()();
  if (!interruptFlag.load(std::memory_order_relaxed)) return 0;
  sqlite3_interrupt(static_cast<sqlite3 *>(connection));
  return 1;
}

int decimalLength(sqlite3_int64 v) {
  int n = v < 0 ? 2 : 1;
  // Negated as unsigned, because the smallest 64-bit integer has no positive counterpart. For
  // -120, n starts at 2 for the sign and one digit, and u goes 120, 12, 1, which gives 4.
  sqlite3_uint64 u = v < 0 ? sqlite3_uint64(0) - sqlite3_uint64(v) : sqlite3_uint64(v);
  while (u >= 10) {
    u /= 10;
    ++n;
  }
  return n;
}
}  // namespace

void requestInterrupt() { interruptFlag.store(true, std::memory_order_relaxed); }
void clearInterrupt() { interruptFlag.store(false, std::memory_order_relaxed); }
bool interruptRequested() { return interruptFlag.load(std::memory_order_relaxed); }

void setStatementProgressHook(std::function<void()> hook) { progressHook() = std::move(hook); }

void makeInterruptible(SqliteDatabase &db) {
  if (db.handle()) sqlite3_progress_handler(db.handle(), ProgressInterval, onProgress, db.handle());
}

void releaseInterruptible(SqliteDatabase &db) {
  if (db.handle()) sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
}

TResultSet runQuery(SqliteDatabase &db, const QString &sql) {
  SqliteStatement st(db, sql);
  return TResultSet::fromStatement(st);
}

TRunFigures runCounting(SqliteDatabase &db, const QString &sql) {
  SqliteStatement st(db, sql);
  TRunFigures figures;
  figures.Columns = st.columnCount();
  sqlite3_stmt *h = st.handle();
  while (st.step()) {
    ++figures.Rows;
    for (int c = 0; c < figures.Columns; ++c) {
      switch (sqlite3_column_type(h, c)) {
        case SQLITE_NULL: break;
        // An integer's text is its decimal digits; no need to have SQLite write them.
        case SQLITE_INTEGER: figures.Size += 8 * decimalLength(sqlite3_column_int64(h, c)); break;
        // A BLOB is bytes, not text: each byte counts once.
        case SQLITE_BLOB: figures.Size += 8 * qint64(sqlite3_column_bytes(h, c)); break;
        default: {
          const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(h, c));
          // The text is fetched before its byte count: SQLite may convert the value, a REAL for
          // example, and the count must be that of the converted text.
          figures.Size += 8 * utf16Length(text, sqlite3_column_bytes(h, c));
        }
      }
    }
  }
  return figures;
}

void runFirstRow(SqliteDatabase &db, const QString &sql) {
  SqliteStatement st(db, sql);
  st.step();
}

TStatementSequence::TStatementSequence(SqliteDatabase &db, const QString &text) : Db(db), Utf8(text.toUtf8()) {
  if (!db.handle()) throw ZelqaError(QStringLiteral("Database is not connected"));
}

TStatementSequence::~TStatementSequence() { sqlite3_finalize(Stmt); }

bool TStatementSequence::next() {
  // Ends the statement of the call before, so a handle taken from it is dead from here on.
  sqlite3_finalize(Stmt);
  Stmt = nullptr;
  while (Position < Utf8.size()) {
    const char *begin = Utf8.constData() + Position;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(Db.handle(), begin, int(Utf8.size() - Position), &Stmt, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(Stmt);
      Stmt = nullptr;
      throw ZelqaError(Db.errorMessage());
    }
    // Offsets count UTF-8 bytes and move only after a successful prepare. In "SELECT 1; SELECT 2"
    // the first segment is bytes 0 to 9 and the second starts at 9, with its leading space. A
    // piece holding only blanks or comments prepares to no statement, and the loop goes on to the
    // next.
    SegmentBegin = Position;
    Position = tail ? int(tail - Utf8.constData()) : int(Utf8.size());
    if (Stmt) return true;
    if (tail == begin) break;  // nothing consumed: the rest is empty
  }
  return false;
}

QString TStatementSequence::segment() const {
  return QString::fromUtf8(Utf8.constData() + SegmentBegin, Position - SegmentBegin);
}

int TStatementSequence::columnCount() const { return Stmt ? sqlite3_column_count(Stmt) : 0; }

void TStatementSequence::runToEnd() {
  while (Stmt && stepStatement(Stmt)) {
  }
}
