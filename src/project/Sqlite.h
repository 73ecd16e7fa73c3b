#pragma once
// A small RAII layer over the SQLite C API. Every failure throws ZelqaError
// with SQLite's own message; nothing here shows anything.

#include "core/ZelqaError.h"

#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// Steps a raw statement: true while a row is available; an error is thrown
// as ZelqaError with SQLite's message (the statement is reset first).
bool stepStatement(sqlite3_stmt *stmt);

class SqliteDatabase {
 public:
  SqliteDatabase() = default;
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase &) = delete;
  SqliteDatabase &operator=(const SqliteDatabase &) = delete;

  // Opens `path` with sqlite3_open_v2 flags through the named VFS (nullptr:
  // SQLite's default). Closes any earlier connection first.
  void open(const QString &path, int flags, const char *vfsName);
  void close();
  bool isOpen() const { return Db != nullptr; }
  sqlite3 *handle() const { return Db; }

  // Runs every statement of `sql` in order, discarding rows.
  void exec(const QString &sql);
  QString errorMessage() const;
  qint64 changes() const;

 private:
  sqlite3 *Db = nullptr;
};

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
