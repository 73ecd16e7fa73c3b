#include "Dm.h"

#include "CipherVfs.h"
#include "Dialogs.h"
#include "NewFile.h"
#include "core/Tools.h"

#include <QFile>
#include <QFileInfo>
#include "Settings.h"
#include <sqlite3.h>

TDM DM;

// The program's own tables go by their exact names (SQLite's names ignore
// ASCII case): a pattern would hide the user's Zelqa2024 as well. The same
// holds for SQLite's own prefix, where "_" is no wildcard.
const QString TDM::Tables = QStringLiteral(
    "SELECT name,sql\n"
    "FROM main.sqlite_master\n"
    "WHERE type='table' and substr(lower(name),1,7)<>'sqlite_' and lower(name) not in ('zelqa_queries','zelqa_positions','zelqa_exercises')\n"
    "ORDER By name");

const QString TDM::Views = QStringLiteral(
    "SELECT name,sql FROM main.sqlite_master WHERE type='view'\n"
    "order by name");

const QString TDM::Index = QStringLiteral("SELECT * FROM SQLite_master WHERE type = 'index' AND tbl_name = :name");

// A trigger's tbl_name keeps the spelling of its CREATE TRIGGER statement, which
// may differ in case from the table's own name; SQLite ties them regardless.
const QString TDM::Triggers =
    QStringLiteral("select * from sqlite_master where type = 'trigger' and tbl_name=:name COLLATE NOCASE");

const QString TDM::QCheckZelqaTables = QStringLiteral(
    "SELECT name,sql\n"
    "FROM main.sqlite_master\n"
    "WHERE type='table'\n"
    "  and lower(name) in ('zelqa_queries','zelqa_positions')\n"
    "ORDER By name");

// Stored files depend on these two declarations; they never change.
const QString TDM::QCreateZelqaQueriesTable = QStringLiteral(
    "CREATE TABLE zelqa_queries(\n"
    "  id INTEGER AUTO_INCREMENT primary key,\n"
    "  name varchar(100),\n"
    "  kind varchar(20),\n"
    "  content text\n"
    ");");

const QString TDM::QCreateZelqaPositionsTable = QStringLiteral(
    "CREATE TABLE zelqa_positions(\n"
    "  tablename varchar(100) primary key,\n"
    "  top int,\n"
    "  left int,\n"
    "  height int,\n"
    "  width int\n"
    ");");

const QString TDM::QZelqaRequetes = QStringLiteral(
    "SELECT *\n"
    "FROM Zelqa_Queries\n"
    "ORDER BY name");

const QString TDM::QZelqaPositions = QStringLiteral(
    "SELECT *\n"
    "FROM Zelqa_Positions");

QString TDM::Table(const QString &tableName) {
  return QStringLiteral("SELECT * FROM ") + quoteIdentifier(tableName);
}

TDM::TDM() { setCatalog(this); }

TDM::~TDM() {
  if (catalog() == this) setCatalog(nullptr);
}

bool TDM::KeepConnectionInActions = true;

void TDM::beginAction() { ++Actions; }

void TDM::endAction() {
  if (Actions > 0 && --Actions == 0) ZDB.close();
}

namespace {
// Each statement of the module starts its own budget.
int onModuleTrace(unsigned, void *context, void *, void *) {
  static_cast<TDM *>(context)->startStatementBudget();
  return 0;
}

int onModuleProgress(void *context) { return static_cast<TDM *>(context)->statementOverBudget() ? 1 : 0; }
}  // namespace

int TDM::statementBudgetMs() const {
  if (StatementBudgetOverride >= 0) return StatementBudgetOverride;
  return settingInt(TSetting::ModuleStatementBudgetMs);
}

void TDM::startStatementBudget() { StatementDeadline.setRemainingTime(statementBudgetMs()); }

bool TDM::statementOverBudget() const {
  return StatementDeadline.hasExpired() || interruptRequested() || (CancelRequested && CancelRequested());
}

void TDM::boundStatements() {
  startStatementBudget();
  sqlite3_trace_v2(ZDB.handle(), SQLITE_TRACE_STMT, onModuleTrace, this);
  sqlite3_progress_handler(ZDB.handle(), 1000, onModuleProgress, this);
}

bool TDM::Connect(bool Encrypted) {
  if (Actions > 0 && KeepConnectionInActions && ZDB.isOpen() && KeptEncrypted == Encrypted &&
      KeptDatabase == Database && !Database.isEmpty()) {
    LastError.clear();
    return true;
  }
  ZDB.close();
  LastError.clear();
  LastErrorKind = TErrorKind::Failed;
  ++Opened;
  KeptEncrypted = Encrypted;
  KeptDatabase = Database;
  try {
    if (Database.isEmpty()) throw ZelqaError(QStringLiteral("No project file is set"));
    // The file is read at once, so that one which is not a project under
    // this key fails here and not half-way through loading it; the project
    // connection reads its schema as it opens.
    if (Encrypted) {
      openProjectConnection(ZDB, Database, false);
      boundStatements();
    } else {
      ZDB.open(Database, SQLITE_OPEN_READWRITE, nullptr);
      boundStatements();
      SqliteStatement probe(ZDB, QStringLiteral("PRAGMA schema_version"));
      probe.step();
    }
  } catch (const ZelqaError &e) {
    LastError = e.message();
    LastErrorKind = e.kind();
    ZDB.close();
    return false;
  } catch (const std::exception &e) {
    LastError = QString::fromUtf8(e.what());
    LastErrorKind = TErrorKind::Failed;
    ZDB.close();
    return false;
  }
  return true;
}

void TDM::Disconnect() {
  if (Actions > 0 && KeepConnectionInActions) return;
  ZDB.close();
}

namespace {
// Said before any work is done; the final rename checks again.
void refuseExisting(const QString &target) {
  if (QFileInfo(target).isDir()) throw ZelqaError(QStringLiteral("%1 is a folder").arg(target));
  if (QFileInfo::exists(target)) throw ZelqaError(QStringLiteral("The file already exists: %1").arg(target));
}

void requireReadable(SqliteDatabase &db) {
  SqliteStatement probe(db, QStringLiteral("SELECT count(*) FROM main.sqlite_master"));
  probe.step();
}

void backup(SqliteDatabase &from, SqliteDatabase &to) {
  sqlite3_backup *b = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
  if (!b) throw ZelqaError(to.errorMessage());
  const int rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) throw ZelqaError(to.errorMessage().isEmpty() ? QString::fromUtf8(sqlite3_errstr(rc)) : to.errorMessage());
}

bool hasZelqaTable(SqliteDatabase &db, const QString &name) {
  SqliteStatement st(db, TDM::QCheckZelqaTables);
  while (st.step())
    if (st.text(0) == name) return true;
  return false;
}

}  // namespace

void checkZelqaTables(SqliteDatabase &db) {
  const QString queries = QStringLiteral("zelqa_queries"), positions = QStringLiteral("zelqa_positions");
  if (hasZelqaTable(db, queries) && hasZelqaTable(db, positions)) return;
  // Two programs opening a new project at once must not both create them.
  WriteTransaction transaction(db);
  if (!hasZelqaTable(db, queries)) db.exec(TDM::QCreateZelqaQueriesTable);
  if (!hasZelqaTable(db, positions)) db.exec(TDM::QCreateZelqaPositionsTable);
  transaction.commit();
}

void TDM::CreateEncryptedDatabase(const QString &FileName) {
  Disconnect();
  Database = FileName;
  // The project appears with its first page and its system tables, or not
  // at all; an existing file is never taken for the new project.
  createFileAtomically(FileName, [](const QString &temporary) {
    SqliteDatabase db;
    openProjectConnection(db, temporary, true);
    checkZelqaTables(db);
  });
  openProjectConnection(ZDB, FileName, false);
  boundStatements();
}

void TDM::EncryptDatabase(const QString &PlainFile, const QString &ProjectFile) {
  Disconnect();
  if (!QFileInfo::exists(PlainFile)) throw ZelqaError(QStringLiteral("File not found: %1").arg(PlainFile));
  // A FIFO would block the open for ever, and a folder is no database.
  if (!QFileInfo(PlainFile).isFile())
    throw ZelqaError(QStringLiteral("%1 is not a regular file, not an SQLite database").arg(PlainFile));
  refuseExisting(ProjectFile);
  SqliteDatabase plain;
  plain.open(PlainFile, SQLITE_OPEN_READONLY, nullptr);
  requireReadable(plain);
  createFileAtomically(ProjectFile, [&](const QString &temporary) {
    SqliteDatabase project;
    openProjectConnection(project, temporary, true);
    backup(plain, project);
    checkZelqaTables(project);
  });
  Database = ProjectFile;
  openProjectConnection(ZDB, ProjectFile, false);
  boundStatements();
}

void TDM::DecryptDatabase(const QString &ProjectFile, const QString &PlainFile) {
  Disconnect();
  if (!QFileInfo::exists(ProjectFile)) throw ZelqaError(QStringLiteral("File not found: %1").arg(ProjectFile));
  refuseNonProjectFile(ProjectFile);
  SqliteDatabase project;
  refuseExisting(PlainFile);
  openProjectConnection(project, ProjectFile, false);  // reads the schema, as requireReadable would
  createFileAtomically(PlainFile, [&](const QString &temporary) {
    SqliteDatabase plain;
    plain.open(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    backup(project, plain);
  });
}

void TDM::CheckZelqaTables() { checkZelqaTables(ZDB); }

void TDM::execQ(const QString &sql, const QVariantMap &params) {
  SqliteStatement q(ZDB, sql);
  for (auto it = params.cbegin(); it != params.cend(); ++it) q.bind(it.key(), it.value());
  while (q.step()) {
  }
}

namespace {
// Disconnects on every way out, so a failed statement holds no file open.
struct Session {
  TDM &dm;
  explicit Session(TDM &m) : dm(m) {
    if (!dm.Connect(true)) throw ZelqaError(dm.lastError(), dm.lastErrorKind());
  }
  ~Session() { dm.Disconnect(); }
};
}  // namespace

bool TDM::UpdateQuery(const QString &Name, const QString &Kind, const QString &Content, bool Update) {
  Session session(*this);
  const auto stored = [this, &Name] {
    SqliteStatement requetes(ZDB, QZelqaRequetes);
    const int nameColumn = [&] {
      for (int c = 0; c < requetes.columnCount(); ++c)
        if (requetes.columnName(c) == QLatin1String("name")) return c;
      return 1;
    }();
    while (requetes.step())
      if (requetes.text(nameColumn) == Name) return true;
    return false;
  };
  // The question is asked before the write lock is taken, so no other
  // program waits on a dialog; the search is repeated under the lock.
  if (stored() && !Update &&
      !Ask(QStringLiteral("A Query with same name already exists. Do you want to update it ?")))
    return false;
  WriteTransaction transaction(ZDB);
  if (stored()) {
    execQ(QStringLiteral("Update zelqa_queries Set content=:content where name=:name"),
          {{QStringLiteral("name"), Name}, {QStringLiteral("content"), Content}});
  } else {
    execQ(QStringLiteral("INSERT INTO zelqa_queries(name,kind,content) VALUES(:name,:kind,:content)"),
          {{QStringLiteral("name"), Name}, {QStringLiteral("kind"), Kind}, {QStringLiteral("content"), Content}});
  }
  transaction.commit();
  return true;
}

void TDM::DeleteQuery(const QString &Name) {
  Session session(*this);
  execQ(QStringLiteral("delete from zelqa_queries where name=:name"), {{QStringLiteral("name"), Name}});
}

void TDM::UpdateTablePositions(const QString &TableName, int Top, int Left, int Height, int Width) {
  Session session(*this);
  WriteTransaction transaction(ZDB);
  bool found = false;
  {
    SqliteStatement positions(ZDB, QZelqaPositions);
    while (!found && positions.step()) found = positions.text(0) == TableName;
  }
  const QVariantMap values{{QStringLiteral("tablename"), TableName}, {QStringLiteral("top"), Top},
                           {QStringLiteral("left"), Left}, {QStringLiteral("height"), Height},
                           {QStringLiteral("width"), Width}};
  if (found)
    execQ(QStringLiteral("UPDATE zelqa_positions SET \"top\"=:top, \"left\"=:left, \"height\"=:height, "
                         "\"width\"=:width WHERE tablename=:tablename"),
          values);
  else
    execQ(QStringLiteral("INSERT INTO zelqa_positions(tablename,\"top\",\"left\",\"height\",\"width\") "
                         "VALUES(:tablename,:top,:left,:height,:width)"),
          values);
  transaction.commit();
}

namespace {
// The statement's column names, one separator between each two.
QString columnNames(const SqliteStatement &q, const QString &separator) {
  QString names;
  for (int c = 0; c < q.columnCount(); ++c) {
    if (c) names += separator;
    names += q.columnName(c);
  }
  return names;
}
}  // namespace

QString TDM::getQueryAttributes(const QString &SQL, const QString &Separator) {
  if (!Connect(true)) return QString();
  QString result;
  try {
    SqliteStatement q(ZDB, SQL);
    // Only the column names are wanted: a statement that would change the
    // file is never run for them.
    if (!q.isReadOnly()) throw ZelqaError(QStringLiteral("not a query"));
    // Run for its first row so that one failing when run yields nothing; one
    // that outlasts the module's budget (an endless view) is stopped, and
    // its names are still those of the prepared statement.
    try {
      q.step();
    } catch (const ZelqaError &) {
      if ((sqlite3_errcode(ZDB.handle()) & 0xff) != SQLITE_INTERRUPT) throw;
    }
    result = columnNames(q, Separator);
  } catch (const ZelqaError &) {
    result.clear();
  }
  Disconnect();
  return result;
}

QString TDM::getStatementAttributes(const QString &SQL, const QString &Separator) {
  if (!Connect(true)) return QString();
  const QString result = queryColumnNames(ZDB, SQL, Separator, false);
  Disconnect();
  return result;
}

bool TDM::exceedsParserDepth(const QString &sql) {
  if (!Connect(true)) return false;
  const bool tooDeep = ::exceedsParserDepth(ZDB, sql);
  Disconnect();
  return tooDeep;
}

QStringList TDM::relationNames(bool views) {
  QStringList names;
  if (!Connect(true)) return names;
  try {
    SqliteStatement list(ZDB, views ? Views : Tables);
    while (list.step()) names << list.text(0);
  } catch (const ZelqaError &) {
    // Suggestions are a help, never a second error.
  }
  Disconnect();
  return names;
}

bool TDM::isTable(const QString &name) {
  // A project that cannot be read (locked by another program, damaged) is the
  // user's problem to hear about; answering "not a table" would turn it into a
  // syntax error of a correct query.
  if (!Connect(true)) throw ZelqaError(LastError, LastErrorKind);
  bool found = false;
  try {
    SqliteStatement tables(ZDB, Tables);
    while (!found && tables.step()) found = sameTextAscii(tables.text(0), name);
  } catch (...) {
    Disconnect();
    throw;
  }
  Disconnect();
  return found;
}
