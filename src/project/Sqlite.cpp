#include "Sqlite.h"
#include "Settings.h"

#include <QFileInfo>
#include "core/Hooks.h"

#include <atomic>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

void configureSqlite() {
  // Once SQLite is initialised the setting can no longer change; the first
  // call wins and later ones cost nothing.
  static const bool configured = [] {
    // With URIs on, "file:x?vfs=unix" in ATTACH or VACUUM INTO would write a
    // project's pages past the cipher, and a project path starting with
    // "file:" would name another file than the one checked.
    sqlite3_config(SQLITE_CONFIG_URI, 0);
    sqlite3_initialize();
    return true;
  }();
  (void)configured;
}

namespace {
// SQLite's allocations for a process that uses it from one thread: blocks
// of up to a few pages are kept on a free list of their size when freed
// and given out again. Many small statements allocate and free the same
// few sizes over and over (a page of every scratch b-tree, its cursors,
// the program); this build of SQLite has no lookaside of its own, and the
// C library serves blocks over 1 KiB from its bins, at several times the
// cost. A block's size is kept in the 16 bytes before it.
class TBlockPool {
 public:
  static void *allocate(int n) {
    if (n <= 0) return nullptr;
    const size_t size = blockSize(size_t(n));
    char *block = nullptr;
    if (size <= Largest) {
      Class &c = Classes[size / Grain];
      if (c.First) {
        block = c.First;
        std::memcpy(&c.First, block, sizeof(char *));
        --c.Count;
        Kept -= size;
      }
    }
    if (!block) block = static_cast<char *>(std::malloc(size));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    return block + Header;
  }
  static void release(void *p) {
    if (!p) return;
    char *block = static_cast<char *>(p) - Header;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    if (size <= Largest) {
      Class &c = Classes[size / Grain];
      if (c.Count < MaxFree && Kept + size <= MaxKept) {
        std::memcpy(block, &c.First, sizeof(char *));
        c.First = block;
        ++c.Count;
        Kept += size;
        return;
      }
    }
    std::free(block);
  }
  static void *resize(void *p, int n) {
    if (n <= 0) return nullptr;
    if (n <= usable(p)) return p;
    void *fresh = allocate(n);
    if (!fresh) return nullptr;
    std::memcpy(fresh, p, usable(p));
    release(p);
    return fresh;
  }
  static int usable(void *p) {
    if (!p) return 0;
    size_t size = 0;
    std::memcpy(&size, static_cast<char *>(p) - Header, sizeof size);
    return int(size - Header);
  }
  static int roundUp(int n) { return int(blockSize(size_t(n)) - Header); }
  static int start(void *) { return SQLITE_OK; }
  static void stop(void *) {
    for (Class &c : Classes)
      while (c.First) {
        char *next = nullptr;
        std::memcpy(&next, c.First, sizeof next);
        std::free(c.First);
        c.First = next;
        --c.Count;
      }
    Kept = 0;
  }

 private:
  static constexpr size_t Header = 16;  // keeps the blocks 16-byte aligned, as malloc's are
  static constexpr size_t Grain = 64;
  static constexpr size_t Largest = 8192 + 512;  // a 4 KiB or 8 KiB page with SQLite's header
  static constexpr int MaxFree = 4096;          // blocks kept of each size
  static constexpr size_t MaxKept = 64 << 20;   // bytes kept in all
  static size_t blockSize(size_t n) {
    const size_t size = n + Header;
    return size <= Largest ? (size + Grain - 1) / Grain * Grain : (size + 15) / 16 * 16;
  }
  struct Class {
    char *First;
    int Count;
  };
  static inline Class Classes[Largest / Grain + 1] = {};
  static inline size_t Kept = 0;
};
}  // namespace

bool useSqliteFromOneThread() {
  configureSqlite();
  // Memory in use: something of SQLite's lives (a connection, a statement).
  if (sqlite3_memory_used() > 0 || sqlite3_shutdown() != SQLITE_OK) return false;
  sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
  sqlite3_config(SQLITE_CONFIG_URI, 0);
#if !defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer every block goes to it, to be checked.
  static const sqlite3_mem_methods pool = {&TBlockPool::allocate, &TBlockPool::release, &TBlockPool::resize,
                                           &TBlockPool::usable,   &TBlockPool::roundUp, &TBlockPool::start,
                                           &TBlockPool::stop,     nullptr};
  sqlite3_config(SQLITE_CONFIG_MALLOC, &pool);
#endif
  return sqlite3_initialize() == SQLITE_OK;
}

namespace {
// Before main(), so nothing in the program can initialise SQLite first.
const bool sqliteConfiguredAtLoad = (configureSqlite(), true);


thread_local QString refusalReason;

bool startsCaseless(const char *text, const char *prefix) {
  for (; *text; ++text, ++prefix)
    if (!*prefix || (*text | 0x20) != (*prefix | 0x20)) return false;
  return true;
}

// journal_mode takes the first mode whose name starts with the given text;
// the mode meant when it is one without a journal on disk, else nullptr.
const char *journalGivenUp(const char *value) {
  if (!value) return nullptr;
  for (const char *mode : {"delete", "persist", "off", "truncate", "memory", "wal"}) {
    if (!startsCaseless(value, mode)) continue;
    if (std::strcmp(mode, "off") == 0) return "OFF";
    if (std::strcmp(mode, "memory") == 0) return "MEMORY";
    return nullptr;
  }
  return nullptr;
}

// synchronous reads a number as SQLite does (level + 1, in three bits, 0 as
// 1) or one of its names.
bool givesUpSync(const char *value) {
  if (!value) return false;
  if (*value >= '0' && *value <= '9') {
    const int level = (std::atoi(value) + 1) & 7;
    return level == 0 || level == 1;
  }
  for (const char *off : {"no", "off", "false"})
    if (std::strlen(value) == std::strlen(off) && startsCaseless(value, off)) return true;
  return false;
}

int guardStatement(void *connection, int action, const char *name, const char *value, const char *, const char *) {
  if (action != SQLITE_PRAGMA || !name) return SQLITE_OK;
  // A pragma reached through its table-valued function (pragma_xxx(...))
  // asks here too, when the statement runs.
  const QString refused = connection ? static_cast<const SqliteDatabase *>(connection)->pragmaRefusal() : QString();
  if (!refused.isEmpty()) {
    refusalReason = refused;
    return SQLITE_DENY;
  }
  const char *mode = sqlite3_stricmp(name, "journal_mode") == 0 ? journalGivenUp(value) : nullptr;
  if (mode) {
    refusalReason = QStringLiteral(
        "PRAGMA journal_mode=%1 is refused: without a journal on disk a crash in the middle of a change leaves "
        "the project damaged").arg(QLatin1String(mode));
    return SQLITE_DENY;
  }
  if (sqlite3_stricmp(name, "synchronous") == 0 && givesUpSync(value)) {
    refusalReason = QStringLiteral(
        "PRAGMA synchronous=OFF is refused: a crash of the computer could then leave the project damaged");
    return SQLITE_DENY;
  }
  return SQLITE_OK;
}

// fts3_tokenizer hands out, and with two arguments takes, raw code pointers:
// from SQL text that is a crash or worse.
void refuseFts3Tokenizer(sqlite3_context *context, int, sqlite3_value **) {
  sqlite3_result_error(context, "fts3_tokenizer is disabled", -1);
}

void hardenConnection(sqlite3 *db, SqliteDatabase *owner) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  for (int arguments : {1, 2})
    sqlite3_create_function_v2(db, "fts3_tokenizer", arguments, SQLITE_UTF8, nullptr, refuseFts3Tokenizer, nullptr,
                               nullptr, nullptr);
  sqlite3_set_authorizer(db, guardStatement, owner);
  sqlite3_busy_timeout(db, busyTimeoutMs());
}
}  // namespace

int busyTimeoutMs() { return settingInt(TSetting::BusyTimeoutMs); }

void setBusyTimeoutOverride(int milliseconds) {
  overrideSetting(TSetting::BusyTimeoutMs, milliseconds < 0 ? QVariant() : QVariant(milliseconds));
}

QString projectInUseMessage() { return QStringLiteral("The project is in use by another program; try again"); }

bool isBusyError(sqlite3 *db) {
  const int code = db ? sqlite3_extended_errcode(db) & 0xff : SQLITE_OK;
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

QString sqliteErrorMessage(sqlite3 *db) {
  if (!db) return QString();
  const int code = sqlite3_extended_errcode(db) & 0xff;
  if (code == SQLITE_AUTH && !refusalReason.isEmpty()) return refusalReason;
  const QString message = QString::fromUtf8(sqlite3_errmsg(db));
  // SQLite names the symptom ("unable to open database file" for a journal it
  // cannot make); the user needs the cause.
  const char *file = sqlite3_db_filename(db, "main");
  if (file && *file && (code == SQLITE_CANTOPEN || code == SQLITE_READONLY)) {
    const QFileInfo info(QString::fromUtf8(file));
    if (!QFileInfo(info.absolutePath()).isWritable())
      return QStringLiteral("The folder %1 cannot be written, so the project cannot be changed (%2)")
          .arg(info.absolutePath(), message);
    if (info.exists() && !info.isWritable())
      return QStringLiteral("The project file %1 is read-only (%2)").arg(info.absoluteFilePath(), message);
  }
  return message;
}

TErrorKind sqliteErrorKind(sqlite3 *db) {
  switch (db ? sqlite3_extended_errcode(db) & 0xff : SQLITE_OK) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return TErrorKind::Busy;
    case SQLITE_INTERRUPT: return TErrorKind::Interrupted;
    case SQLITE_AUTH: return TErrorKind::Refused;
    case SQLITE_TOOBIG:
    case SQLITE_NOMEM:
    case SQLITE_FULL: return TErrorKind::Limit;
    default: return TErrorKind::Failed;
  }
}

ZelqaError sqliteError(sqlite3 *db) { return ZelqaError(sqliteErrorMessage(db), sqliteErrorKind(db)); }

bool stepStatement(sqlite3_stmt *stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const ZelqaError error = sqliteError(sqlite3_db_handle(stmt));
  sqlite3_reset(stmt);
  throw error;
}

bool isParserDepthMessage(const QString &message) { return message == QLatin1String("parser stack overflow"); }

SqliteDatabase::~SqliteDatabase() { close(); }

void SqliteDatabase::open(const QString &path, int flags, const char *vfsName) {
  close();
  configureSqlite();
  const bool special = path.isEmpty() || path == QLatin1String(":memory:");
  const QByteArray file = (special ? path : QFileInfo(path).absoluteFilePath()).toUtf8();
  // The mutex would be taken and released for every step and for every
  // column of every row: a tenth of writing a large result.
  if (!(flags & SQLITE_OPEN_FULLMUTEX)) flags |= SQLITE_OPEN_NOMUTEX;
  sqlite3 *db = nullptr;
  const int rc = sqlite3_open_v2(file.constData(), &db, flags, vfsName);
  if (rc != SQLITE_OK) {
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    throw ZelqaError(message);
  }
  sqlite3_extended_result_codes(db, 1);
  hardenConnection(db, this);
  Db = db;
}

void SqliteDatabase::openPlain(const QString &path) { open(path, SQLITE_OPEN_READWRITE, nullptr); }

bool SqliteDatabase::inTransaction() const { return Db && !sqlite3_get_autocommit(Db); }

void SqliteDatabase::close() {
  PendingCacheKiB = 0;
  if (Db) {
    sqlite3_close_v2(Db);
    Db = nullptr;
  }
}

bool SqliteDatabase::applyPendingCacheSize() {
  if (PendingCacheKiB <= 0 || !Db) return false;
  // The schema's memory is nought until SQLite has read it; it counts every
  // object once read, so it is asked only while the size still waits.
  int used = 0, highest = 0;
  if (sqlite3_db_status(Db, SQLITE_DBSTATUS_SCHEMA_USED, &used, &highest, 0) != SQLITE_OK || used <= 0) return false;
  const QByteArray pragma = "PRAGMA main.cache_size=-" + QByteArray::number(PendingCacheKiB);
  PendingCacheKiB = 0;
  // The program's own setting, not the text of a query: a refusal of the
  // user's pragmas does not stand in its way.
  const QString refusal = PragmaRefusal;
  PragmaRefusal.clear();
  sqlite3_exec(Db, pragma.constData(), nullptr, nullptr, nullptr);
  PragmaRefusal = refusal;
  return true;
}

void SqliteDatabase::takeOver(SqliteDatabase &other) {
  if (&other == this) return;
  close();
  Db = other.Db;
  PendingCacheKiB = other.PendingCacheKiB;
  other.Db = nullptr;
  other.PendingCacheKiB = 0;
  if (!Db) return;
  sqlite3_trace_v2(Db, 0, nullptr, nullptr);
  sqlite3_progress_handler(Db, 0, nullptr, nullptr);
  sqlite3_set_authorizer(Db, guardStatement, this);
}

void SqliteDatabase::exec(const QString &sql) {
  if (!Db) throw ZelqaError(QStringLiteral("Database is not connected"));
  char *err = nullptr;
  const int rc = sqlite3_exec(Db, sql.toUtf8().constData(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    const QString message = (rc & 0xff) == SQLITE_AUTH ? sqliteErrorMessage(Db)
                            : err                      ? QString::fromUtf8(err)
                                                       : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(err);
    throw ZelqaError(message, sqliteErrorKind(Db));
  }
}

QString SqliteDatabase::errorMessage() const { return sqliteErrorMessage(Db); }

qint64 SqliteDatabase::changes() const { return Db ? sqlite3_changes64(Db) : 0; }

SqliteStatement::SqliteStatement(SqliteDatabase &db, const QString &sql) : Db(db) {
  if (!db.handle()) throw ZelqaError(QStringLiteral("Database is not connected"));
  const QByteArray text = sql.toUtf8();
  for (;;) {
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &Stmt, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(Stmt);
      Stmt = nullptr;
      throw sqliteError(db.handle());
    }
    if (!db.applyPendingCacheSize()) break;
    sqlite3_finalize(Stmt);
    Stmt = nullptr;
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(Stmt); }

void SqliteStatement::bind(const QString &name, const QVariant &value) {
  if (!Stmt) throw ZelqaError(QStringLiteral("No statement to bind ") + name);
  const QByteArray key = (QStringLiteral(":") + name).toUtf8();
  const int index = sqlite3_bind_parameter_index(Stmt, key.constData());
  if (index == 0) throw ZelqaError(QStringLiteral("Parameter '%1' not found").arg(name));
  int rc = SQLITE_OK;
  if (value.isNull()) {
    rc = sqlite3_bind_null(Stmt, index);
  } else {
    switch (value.typeId()) {
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::Bool:
        rc = sqlite3_bind_int64(Stmt, index, value.toLongLong());
        break;
      case QMetaType::Double:
        rc = sqlite3_bind_double(Stmt, index, value.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        rc = sqlite3_bind_blob64(Stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
      }
      default: {
        const QByteArray utf8 = value.toString().toUtf8();
        rc = sqlite3_bind_text64(Stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
    }
  }
  if (rc != SQLITE_OK) throw sqliteError(Db.handle());
}

bool SqliteStatement::step() { return Stmt && stepStatement(Stmt); }

void SqliteStatement::reset() {
  if (Stmt) sqlite3_reset(Stmt);
}

int SqliteStatement::columnCount() const { return Stmt ? sqlite3_column_count(Stmt) : 0; }

QString SqliteStatement::columnName(int column) const {
  return QString::fromUtf8(sqlite3_column_name(Stmt, column));
}

QString SqliteStatement::columnDeclType(int column) const {
  const char *type = sqlite3_column_decltype(Stmt, column);
  return type ? QString::fromUtf8(type) : QString();
}

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(Stmt, column) == SQLITE_NULL; }

QString SqliteStatement::text(int column) const {
  const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(Stmt, column));
  return data ? QString::fromUtf8(data, sqlite3_column_bytes(Stmt, column)) : QString();
}

QVariant SqliteStatement::value(int column) const {
  switch (sqlite3_column_type(Stmt, column)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(Stmt, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(Stmt, column));
    case SQLITE_BLOB: {
      const auto *data = static_cast<const char *>(sqlite3_column_blob(Stmt, column));
      return QVariant(QByteArray(data, sqlite3_column_bytes(Stmt, column)));
    }
    case SQLITE_NULL: return QVariant();
    default: return QVariant(text(column));
  }
}

bool SqliteStatement::isReadOnly() const { return !Stmt || sqlite3_stmt_readonly(Stmt) != 0; }

namespace {
std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag is set from a signal handler");

// SQLite calls this every ProgressInterval virtual-machine instructions of a
// running statement; a non-zero answer ends the statement with "interrupted".
constexpr int ProgressInterval = 4096;

int onProgress(void *connection) {
  // The one "let pending events run" hook of the engine, so that a desktop
  // host keeps its window (and its Cancel button) alive.
  if (!interruptFlag.load(std::memory_order_relaxed)) processPendingEvents();
  if (!interruptFlag.load(std::memory_order_relaxed)) return 0;
  sqlite3_interrupt(static_cast<sqlite3 *>(connection));
  return 1;
}

}  // namespace

// The pipeline's checks between its steps answer to the same Cancel as the
// statements, in every host.
const bool cancelCheckInstalled = (setCancelCheck([] { return interruptRequested(); }), true);

void requestInterrupt() { interruptFlag.store(true, std::memory_order_relaxed); }
void clearInterrupt() { interruptFlag.store(false, std::memory_order_relaxed); }
bool interruptRequested() { return interruptFlag.load(std::memory_order_relaxed); }

void makeInterruptible(SqliteDatabase &db) {
  if (db.handle()) sqlite3_progress_handler(db.handle(), ProgressInterval, onProgress, db.handle());
}

void releaseInterruptible(SqliteDatabase &db) {
  if (db.handle()) sqlite3_progress_handler(db.handle(), 0, nullptr, nullptr);
}


TStatementSequence::TStatementSequence(SqliteDatabase &db, const QString &text) : Db(db), Utf8(text.toUtf8()) {
  if (!db.handle()) throw ZelqaError(QStringLiteral("Database is not connected"));
}

TStatementSequence::~TStatementSequence() { sqlite3_finalize(Stmt); }

bool TStatementSequence::next() {
  sqlite3_finalize(Stmt);
  Stmt = nullptr;
  ErrorByte = -1;
  while (Position < Utf8.size()) {
    const char *begin = Utf8.constData() + Position;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(Db.handle(), begin, int(Utf8.size() - Position), &Stmt, &tail);
    if (rc != SQLITE_OK) {
      const int offset = sqliteErrorOffset(Db.handle());
      ErrorByte = offset >= 0 ? Position + offset : -1;
      const ZelqaError error = sqliteError(Db.handle());
      sqlite3_finalize(Stmt);
      Stmt = nullptr;
      throw error;
    }
    if (Db.applyPendingCacheSize()) {
      sqlite3_finalize(Stmt);
      Stmt = nullptr;
      continue;  // the same statement again, now under the cache size
    }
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

bool TStatementSequence::isLast() const {
  // The rest holds another statement when it prepares to one, or fails to
  // prepare (it may need what this one creates).
  const char *rest = Utf8.constData() + Position;
  int left = int(Utf8.size() - Position);
  while (left > 0) {
    sqlite3_stmt *probe = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(Db.handle(), rest, left, &probe, &tail);
    sqlite3_finalize(probe);
    if (rc != SQLITE_OK || probe) return false;
    if (!tail || tail == rest) break;
    left -= int(tail - rest);
    rest = tail;
  }
  return true;
}

bool TStatementSequence::isExplain() const { return Stmt && sqlite3_stmt_isexplain(Stmt) != 0; }

int sqliteErrorOffset(sqlite3 *db) {
#if SQLITE_VERSION_NUMBER >= 3038000
  return db ? sqlite3_error_offset(db) : -1;
#else
  Q_UNUSED(db);
  return -1;
#endif
}

bool isCompleteSql(const QByteArray &utf8) { return sqlite3_complete(utf8.constData()) != 0; }

bool isInTransaction(const SqliteDatabase &db) { return db.handle() && sqlite3_get_autocommit(db.handle()) == 0; }

void TStatementSequence::runToEnd() {
  while (Stmt && stepStatement(Stmt)) {
  }
}

WriteTransaction::WriteTransaction(SqliteDatabase &db) : Db(db) {
  try {
    Db.exec(QStringLiteral("BEGIN IMMEDIATE"));
  } catch (const ZelqaError &) {
    if (isBusyError(Db.handle())) throw ZelqaError(projectInUseMessage(), TErrorKind::Busy);
    throw;
  }
}

WriteTransaction::~WriteTransaction() {
  if (!Open) return;
  try {
    Db.exec(QStringLiteral("ROLLBACK"));
  } catch (const ZelqaError &) {
  }
}

void WriteTransaction::commit() {
  Db.exec(QStringLiteral("COMMIT"));
  Open = false;
}

QString queryColumnNames(SqliteDatabase &db, const QString &sql, const QString &separator, bool run) {
  QString names;
  try {
    SqliteStatement q(db, sql);
    if (!q.isReadOnly()) return QString();
    if (run) q.step();
    for (int c = 0; c < q.columnCount(); ++c) {
      if (c) names += separator;
      names += q.columnName(c);
    }
  } catch (const ZelqaError &) {
    names.clear();
  }
  return names;
}

bool exceedsParserDepth(SqliteDatabase &db, const QString &sql) {
  // Parentheses inside quotes count too: that only prepares more often.
  constexpr int SafeDepth = 6;
  int depth = 0, deepest = 0;
  for (const QChar c : sql) {
    if (c == QLatin1Char('(')) deepest = qMax(deepest, ++depth);
    else if (c == QLatin1Char(')')) --depth;
  }
  if (deepest <= SafeDepth) return false;
  try {
    SqliteStatement prepared(db, sql);
  } catch (const ZelqaError &e) {
    return isParserDepthMessage(e.message());
  }
  return false;
}

qint64 pragmaNumber(SqliteDatabase &db, const char *pragma) {
  // The program's own question, not a query's.
  const QString refusal = db.pragmaRefusal();
  db.setPragmaRefusal(QString());
  qint64 value = -1;
  try {
    SqliteStatement st(db, QStringLiteral("PRAGMA main.") + QLatin1String(pragma));
    if (st.step() && !st.isNull(0)) value = st.value(0).toLongLong();
  } catch (const ZelqaError &) {
    value = -1;
  }
  db.setPragmaRefusal(refusal);
  return value;
}
