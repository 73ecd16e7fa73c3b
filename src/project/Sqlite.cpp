#include "Sqlite.h"

#include <sqlite3.h>

bool stepStatement(sqlite3_stmt *stmt) {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(stmt)));
  sqlite3_reset(stmt);
  throw ZelqaError(message);
}

SqliteDatabase::~SqliteDatabase() { close(); }

void SqliteDatabase::open(const QString &path, int flags, const char *vfsName) {
  close();
  const QByteArray file = path.toUtf8();
  sqlite3 *db = nullptr;
  const int rc = sqlite3_open_v2(file.constData(), &db, flags, vfsName);
  if (rc != SQLITE_OK) {
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    throw ZelqaError(message);
  }
  sqlite3_extended_result_codes(db, 1);
  Db = db;
}

void SqliteDatabase::close() {
  if (Db) {
    sqlite3_close_v2(Db);
    Db = nullptr;
  }
}

void SqliteDatabase::exec(const QString &sql) {
  if (!Db) throw ZelqaError(QStringLiteral("Database is not connected"));
  char *err = nullptr;
  const int rc = sqlite3_exec(Db, sql.toUtf8().constData(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    const QString message = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_free(err);
    throw ZelqaError(message);
  }
}

QString SqliteDatabase::errorMessage() const {
  return Db ? QString::fromUtf8(sqlite3_errmsg(Db)) : QString();
}

qint64 SqliteDatabase::changes() const { return Db ? sqlite3_changes64(Db) : 0; }

SqliteStatement::SqliteStatement(SqliteDatabase &db, const QString &sql) : Db(db) {
  if (!db.handle()) throw ZelqaError(QStringLiteral("Database is not connected"));
  const QByteArray text = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &Stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(Stmt);
    Stmt = nullptr;
    throw ZelqaError(db.errorMessage());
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
  if (rc != SQLITE_OK) throw ZelqaError(Db.errorMessage());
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
