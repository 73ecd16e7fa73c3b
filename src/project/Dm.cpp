#include "Dm.h"

#include "CipherVfs.h"
#include "Dialogs.h"
#include "core/Tools.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

TDM DM;

const QString TDM::Tables = QStringLiteral(
    "SELECT name,sql\n"
    "FROM main.sqlite_master\n"
    "WHERE type='table' and name not like 'sqlite_%' and name not like 'zelqa_%'\n"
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
    "  and name like 'zelqa_%'\n"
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

bool TDM::Connect(bool Encrypted) {
  Disconnect();
  LastError.clear();
  try {
    if (Database.isEmpty()) throw ZelqaError(QStringLiteral("No project file is set"));
    // The file is read at once, so that one which is not a project under
    // this key fails here and not half-way through loading it; the project
    // connection reads its schema as it opens.
    if (Encrypted) {
      openProjectConnection(ZDB, Database, false);
    } else {
      ZDB.open(Database, SQLITE_OPEN_READWRITE, nullptr);
      SqliteStatement probe(ZDB, QStringLiteral("PRAGMA schema_version"));
      probe.step();
    }
  } catch (const ZelqaError &e) {
    LastError = e.message();
    ZDB.close();
    return false;
  } catch (const std::exception &e) {
    LastError = QString::fromUtf8(e.what());
    ZDB.close();
    return false;
  }
  return true;
}

void TDM::Disconnect() { ZDB.close(); }

void TDM::CreateEncryptedDatabase(const QString &FileName) {
  Database = FileName;
  // The project connection writes a new file's first page as it opens, so the
  // file is on disk at once, as the project model needs.
  openProjectConnection(ZDB, FileName, true);
  if (!QFileInfo::exists(FileName)) throw ZelqaError(QStringLiteral("Cannot create the file %1").arg(FileName));
}

namespace {
void refuseExisting(const QString &target) {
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
  if (rc != SQLITE_DONE) throw ZelqaError(QString::fromUtf8(sqlite3_errstr(rc)));
}

void removeTarget(const QString &target) {
  QFile::remove(target);
  QFile::remove(target + QStringLiteral("-journal"));
  QFile::remove(target + QStringLiteral("-wal"));
  QFile::remove(target + QStringLiteral("-shm"));
}
}  // namespace

void TDM::EncryptDatabase(const QString &PlainFile, const QString &ProjectFile) {
  Disconnect();
  if (!QFileInfo(PlainFile).isFile()) throw ZelqaError(QStringLiteral("File not found: %1").arg(PlainFile));
  refuseExisting(ProjectFile);
  SqliteDatabase plain;
  plain.open(PlainFile, SQLITE_OPEN_READONLY, nullptr);
  requireReadable(plain);
  try {
    {
      SqliteDatabase project;
      openProjectConnection(project, ProjectFile, true);
      backup(plain, project);
    }
    Database = ProjectFile;
    openProjectConnection(ZDB, ProjectFile, false);
    CheckZelqaTables();
  } catch (...) {
    Disconnect();
    removeTarget(ProjectFile);
    throw;
  }
}

void TDM::DecryptDatabase(const QString &ProjectFile, const QString &PlainFile) {
  Disconnect();
  if (!QFileInfo(ProjectFile).isFile()) throw ZelqaError(QStringLiteral("File not found: %1").arg(ProjectFile));
  refuseExisting(PlainFile);
  SqliteDatabase project;
  openProjectConnection(project, ProjectFile, false);  // reads the schema, as requireReadable would
  try {
    SqliteDatabase plain;
    plain.open(PlainFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    backup(project, plain);
  } catch (...) {
    removeTarget(PlainFile);
    throw;
  }
}

void TDM::CheckZelqaTables() {
  auto exists = [this](const QString &name) {
    SqliteStatement st(ZDB, QCheckZelqaTables);
    while (st.step())
      if (st.text(0) == name) return true;
    return false;
  };
  if (!exists(QStringLiteral("zelqa_queries"))) ZDB.exec(QCreateZelqaQueriesTable);
  if (!exists(QStringLiteral("zelqa_positions"))) ZDB.exec(QCreateZelqaPositionsTable);
}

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
    if (!dm.Connect(true)) throw ZelqaError(dm.lastError());
  }
  ~Session() { dm.Disconnect(); }
};
}  // namespace

bool TDM::UpdateQuery(const QString &Name, const QString &Kind, const QString &Content, bool Update) {
  Session session(*this);
  bool found = false;
  {
    SqliteStatement requetes(ZDB, QZelqaRequetes);
    const int nameColumn = [&] {
      for (int c = 0; c < requetes.columnCount(); ++c)
        if (requetes.columnName(c) == QLatin1String("name")) return c;
      return 1;
    }();
    while (!found && requetes.step()) found = requetes.text(nameColumn) == Name;
  }
  if (found) {
    if (!Update && !Ask(QStringLiteral("A Query with same name already exists. Do you want to update it ?")))
      return false;
    execQ(QStringLiteral("Update zelqa_queries Set content=:content where name=:name"),
          {{QStringLiteral("name"), Name}, {QStringLiteral("content"), Content}});
  } else {
    execQ(QStringLiteral("INSERT INTO zelqa_queries(name,kind,content) VALUES(:name,:kind,:content)"),
          {{QStringLiteral("name"), Name}, {QStringLiteral("kind"), Kind}, {QStringLiteral("content"), Content}});
  }
  return true;
}

void TDM::DeleteQuery(const QString &Name) {
  Session session(*this);
  execQ(QStringLiteral("delete from zelqa_queries where name=:name"), {{QStringLiteral("name"), Name}});
}

void TDM::UpdateTablePositions(const QString &TableName, int Top, int Left, int Height, int Width) {
  Session session(*this);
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
}

QString TDM::getQueryAttributes(const QString &SQL, const QString &Separator) {
  if (!Connect(true)) return QString();
  QString result;
  try {
    SqliteStatement q(ZDB, SQL);
    // Only the column names are wanted: a statement that would change the
    // file is never run for them.
    if (!q.isReadOnly()) throw ZelqaError(QStringLiteral("not a query"));
    q.step();
    for (int c = 0; c < q.columnCount(); ++c) {
      if (!result.isEmpty()) result += Separator;
      result += q.columnName(c);
    }
  } catch (const ZelqaError &) {
    result.clear();
  }
  Disconnect();
  return result;
}

bool TDM::isTable(const QString &name) {
  if (!Connect(true)) return false;
  bool found = false;
  try {
    SqliteStatement tables(ZDB, Tables);
    while (!found && tables.step()) found = sameTextAscii(tables.text(0), name);
  } catch (const ZelqaError &) {
    found = false;
  }
  Disconnect();
  return found;
}
