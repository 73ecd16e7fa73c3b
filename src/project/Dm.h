#pragma once
// The database module: the system's own connection to the open project file,
// the fixed statements that read its catalog, and the two system tables kept in
// every project. Every operation connects at its start and disconnects at its
// end, so between operations no connection is open. UI thread only; operations
// never overlap.

#include "Sqlite.h"
#include "core/Catalog.h"

#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <QVariantMap>

class TDM : public TCatalog {
 public:
  TDM();
  ~TDM() override;

  // The connection ZDB. Other modules may run statements on it between
  // Connect and Disconnect (the loader, the explorer's delete commands).
  SqliteDatabase ZDB;

  // The catalog statements, exactly as they are run.
  static const QString Tables;
  static const QString Views;
  static const QString Index;     // :name = table name
  static const QString Triggers;  // :name = table name
  static const QString QCheckZelqaTables;
  static const QString QCreateZelqaQueriesTable;
  static const QString QCreateZelqaPositionsTable;
  static const QString QZelqaRequetes;
  static const QString QZelqaPositions;
  // Reads one table by name: every column, in declared order.
  static QString Table(const QString &tableName);

  void setDatabase(const QString &fileName) { Database = fileName; }
  const QString &database() const { return Database; }

  // Closes any open connection, then opens the project file (which must
  // exist). False on any failure; lastError() keeps the reason for callers
  // that can show it.
  bool Connect(bool Encrypted);
  void Disconnect();
  bool isConnected() const { return ZDB.isOpen(); }

  // Creates the encrypted project file with its system tables and leaves the
  // connection open. The file appears whole or not at all, and an existing
  // file is refused. Throws on failure.
  void CreateEncryptedDatabase(const QString &FileName);
  // Copies the plain SQLite file `PlainFile` into the new project `ProjectFile`
  // under the project key. Refuses an existing target; nothing appears under
  // the target's name unless the copy is whole. Throws on failure.
  void EncryptDatabase(const QString &PlainFile, const QString &ProjectFile);
  // The reverse: a decrypted plain copy of a project, for use elsewhere.
  void DecryptDatabase(const QString &ProjectFile, const QString &PlainFile);

  // Creates zelqa_queries and zelqa_positions when missing; needs the connection open.
  void CheckZelqaTables();

  // Stores a named query. When one of that name exists and Update is false,
  // asks first; No stores nothing. Returns whether something was stored.
  bool UpdateQuery(const QString &Name, const QString &Kind, const QString &Content, bool Update);
  void DeleteQuery(const QString &Name);
  void UpdateTablePositions(const QString &TableName, int Top, int Left, int Height, int Width);
  // Column names of the statement's result joined by Separator; empty when it cannot run.
  QString getQueryAttributes(const QString &SQL, const QString &Separator) override;
  // The names of the prepared statement, which is never run.
  QString getStatementAttributes(const QString &SQL, const QString &Separator) override;

  // Runs a statement on ZDB with named values bound (names without ":").
  void execQ(const QString &sql, const QVariantMap &params = {});

  // TCatalog, for the algebra checks. isTable throws the database's error
  // when the project cannot be read, so a lock held elsewhere is not reported
  // as "not a relation".
  bool isTable(const QString &name) override;
  QStringList relationNames(bool views) override;
  bool exceedsParserDepth(const QString &sql) override;

  // The module's own statements are stopped when one runs longer than the
  // budget (the setting "Database/ModuleStatementBudgetMs", default 5000), at
  // the user's Cancel (requestInterrupt) or when CancelRequested answers true.
  std::function<bool()> CancelRequested;
  int StatementBudgetOverride = -1;  // milliseconds; negative: the setting
  int statementBudgetMs() const;
  void startStatementBudget();
  bool statementOverBudget() const;

  const QString &lastError() const { return LastError; }
  TErrorKind lastErrorKind() const { return LastErrorKind; }

  // One user action (a Compile, an Execute, a command-line run) may ask the
  // module for hundreds of lookups; within it the connection opened by the
  // first Connect stays open and the action's end closes it. Between actions
  // the module holds no connection, as before. Use TDMAction.
  void beginAction();
  void endAction();
  // Every connection the module opened on the project file, for the benchmarks.
  qint64 connectionsOpened() const { return Opened; }
  // Off, every Connect opens the file again (the old behaviour, measured by the benchmarks).
  static bool KeepConnectionInActions;
  void setLastError(const QString &message, TErrorKind kind = TErrorKind::Failed) {
    LastError = message;
    LastErrorKind = kind;
  }

 private:
  void boundStatements();

  QString Database;
  QString LastError;
  TErrorKind LastErrorKind = TErrorKind::Failed;
  int Actions = 0;
  bool KeptEncrypted = false;
  QString KeptDatabase;
  qint64 Opened = 0;
  QDeadlineTimer StatementDeadline;
};

extern TDM DM;

// One user action on DM, as a scope; actions nest.
class TDMAction {
 public:
  TDMAction() { DM.beginAction(); }
  ~TDMAction() { DM.endAction(); }
  TDMAction(const TDMAction &) = delete;
  TDMAction &operator=(const TDMAction &) = delete;
};

// Creates zelqa_queries and zelqa_positions on `db` when missing, in one write
// transaction.
void checkZelqaTables(SqliteDatabase &db);
