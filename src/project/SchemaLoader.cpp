#include "SchemaLoader.h"

#include "Dm.h"
#include "FieldTypes.h"
#include "Project.h"
#include "ResultSet.h"
#include "core/Tools.h"

#include <QHash>
#include <QStringList>
#include <memory>
#include <sqlite3.h>

namespace {
int columnIndex(const SqliteStatement &st, const char *name, int fallback) {
  for (int c = 0; c < st.columnCount(); ++c)
    if (st.columnName(c) == QLatin1String(name)) return c;
  return fallback;
}

TColumn makeColumn(const QString &name, TFieldType type, int size) {
  TColumn column;
  column.Name = name;
  column.DataType = DataTypeToStr(type);
  column.Size = size;
  column.Definition = columnDefinition(column.Name, column.DataType, column.Size);
  return column;
}

TColumn nameOnly(const QString &name) {
  TColumn column;
  column.Name = name;
  return column;
}

// The primary-key columns of a table in key order; empty for a missing table
// or one without a declared key.
const QString PRIMARY_KEY_COLUMNS = QStringLiteral("SELECT name FROM pragma_table_info(:name) WHERE pk > 0 ORDER BY pk");
// SQLite numbers a table's foreign keys from the last clause back.
const QString FOREIGN_KEY_COLUMNS = QStringLiteral(
    "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(:name) ORDER BY id DESC, seq");

QStringList primaryKeyOf(const QString &tableName);

// Every index and trigger row of the catalog, by table, in catalog order. The
// per-table statements scan the whole catalog each time, which makes a load
// grow with the square of the number of tables; LoadTables reads them all in
// one scan instead, with the same rows in the same order.
struct CatalogRows {
  bool active = false;
  QHash<QString, QList<TIndex>> indexes;
  QHash<QString, QList<TTrigger>> triggers;  // by table name with ASCII letters lower-cased
  // The per-table catalog statements, prepared once for the whole load and
  // bound to each table's name in turn.
  std::unique_ptr<SqliteStatement> primaryKeys, foreignKeys;
};

CatalogRows &preloaded() {
  static CatalogRows rows;
  return rows;
}

// A per-table statement bound to `tableName`: the load's prepared one, or one
// of its own outside a load. `own` keeps the latter alive.
SqliteStatement &perTable(std::unique_ptr<SqliteStatement> CatalogRows::*cached, const QString &sql,
                          const QString &tableName, std::unique_ptr<SqliteStatement> &own) {
  CatalogRows &rows = preloaded();
  std::unique_ptr<SqliteStatement> &st = rows.active ? rows.*cached : own;
  if (st)
    st->reset();
  else
    st = std::make_unique<SqliteStatement>(DM.ZDB, sql);
  st->bind(QStringLiteral("name"), tableName);
  return *st;
}

QStringList primaryKeyOf(const QString &tableName) {
  std::unique_ptr<SqliteStatement> own;
  SqliteStatement &st = perTable(&CatalogRows::primaryKeys, PRIMARY_KEY_COLUMNS, tableName, own);
  QStringList names;
  while (st.step()) names << st.text(0);
  return names;
}

// A read transaction for the whole load, unless the caller holds one.
class CatalogSnapshot {
 public:
  CatalogSnapshot() {
    sqlite3 *db = DM.ZDB.handle();
    if (db && sqlite3_get_autocommit(db)) {
      DM.ZDB.exec(QStringLiteral("BEGIN"));
      Owned = true;
    }
  }
  ~CatalogSnapshot() {
    if (!Owned || !DM.ZDB.handle() || sqlite3_get_autocommit(DM.ZDB.handle())) return;
    try {
      DM.ZDB.exec(QStringLiteral("COMMIT"));
    } catch (const ZelqaError &) {
    }
  }
  CatalogSnapshot(const CatalogSnapshot &) = delete;
  CatalogSnapshot &operator=(const CatalogSnapshot &) = delete;

 private:
  bool Owned = false;
};

struct PreloadScope {
  PreloadScope() {
    CatalogRows &rows = preloaded();
    rows = CatalogRows();
    SqliteStatement st(DM.ZDB, QStringLiteral("SELECT type, name, tbl_name, sql FROM main.sqlite_master "
                                              "WHERE type = 'index' OR type = 'trigger'"));
    while (st.step()) {
      if (st.text(0) == QLatin1String("index")) {
        TIndex index;
        index.Name = st.text(1).remove(QStringLiteral("sqlite_"));
        index.SQL = index.Name + QStringLiteral("(index)");
        rows.indexes[st.text(2)].append(index);
      } else {
        TTrigger trigger;
        trigger.Name = st.text(1);
        trigger.SQL = st.text(3);
        rows.triggers[lowerAscii(st.text(2))].append(trigger);
      }
    }
    rows.active = true;
  }
  ~PreloadScope() { preloaded() = CatalogRows(); }
};

QString joinNames(const TColumns &columns) {
  QStringList names;
  for (const TColumn &c : columns) names << c.Name;
  return names.join(QLatin1Char(','));
}
}  // namespace

QString columnDefinition(const QString &name, const QString &dataType, int size) {
  QString definition = name + QStringLiteral(": ") + dataType;
  if (size > 0) definition += QLatin1Char('(') + QString::number(size) + QLatin1Char(')');
  return definition;
}

TProject LoadProjectModel() {
  // One read transaction: the model is one state of the file even while
  // another program writes, and the lock and the first page are taken once
  // instead of once per statement.
  const CatalogSnapshot snapshot;
  TProject model;
  LoadTables(model);
  LoadViews(model);
  LoadRequetes(model);
  return model;
}

bool LoadTables(TProject &Model) {
  Model.Tables.clear();
  QList<QPair<QString, QString>> rows;
  {
    SqliteStatement tables(DM.ZDB, TDM::Tables);
    while (tables.step()) rows.append({tables.text(0), tables.text(1)});
  }
  bool complete = true;
  PreloadScope catalogRows;
  Model.Tables.reserve(rows.size());
  for (const auto &row : rows) {
    Model.Tables.append(TTable());
    TTable &table = Model.Tables.last();
    table.Name = row.first;
    table.SQL = row.second;
    // One table SQLite cannot read (a virtual table of a missing module) keeps
    // what it got; the tables after it still load.
    try {
      LoadColumns(table);
      LoadPrimaryKeys(table);
      LoadForeignKeys(table);
      LoadIndexes(table);
      LoadTriggers(table);
      SetAlgebraic(table);
    } catch (const ZelqaError &) {
      complete = false;
    }
  }
  return complete;
}

void LoadColumns(TTable &Table) {
  SqliteStatement reader(DM.ZDB, TDM::Table(Table.Name));
  for (int c = 0; c < reader.columnCount(); ++c) {
    const TFieldTypeInfo info = fieldTypeFromDeclared(reader.columnDeclType(c));
    Table.Columns << makeColumn(reader.columnName(c), info.Type, info.Size);
  }
}

void LoadPrimaryKeys(TTable &Table) {
  // The flag SQLite keeps on each column of its primary key, read from the
  // schema it holds: no statement to prepare per table. pragma_table_info,
  // which reports the same flag, stays for what this cannot answer.
  const QByteArray table = Table.Name.toUtf8();
  bool answered = !Table.Columns.isEmpty();
  QList<bool> flags;
  for (const TColumn &column : Table.Columns) {
    int primaryKey = 0;
    if (sqlite3_table_column_metadata(DM.ZDB.handle(), "main", table.constData(), column.Name.toUtf8().constData(),
                                      nullptr, nullptr, nullptr, &primaryKey, nullptr) != SQLITE_OK) {
      answered = false;
      break;
    }
    flags << (primaryKey != 0);
  }
  if (answered) {
    for (int c = 0; c < Table.Columns.size(); ++c)
      if (flags.at(c)) Table.Columns[c].isPrimaryKey = true;
    return;
  }
  for (const QString &name : primaryKeyOf(Table.Name)) {
    for (TColumn &column : Table.Columns) {
      if (!sameTextAscii(column.Name, name)) continue;
      column.isPrimaryKey = true;
      break;
    }
  }
}

void LoadForeignKeys(TTable &Table) {
  struct Key {
    QString table;
    QStringList from, to;
    bool omitted = false;  // no referenced column list: the referenced table's primary key
  };
  QList<Key> keys;
  {
    std::unique_ptr<SqliteStatement> own;
    SqliteStatement &st = perTable(&CatalogRows::foreignKeys, FOREIGN_KEY_COLUMNS, Table.Name, own);
    qint64 current = -1;
    while (st.step()) {
      const qint64 id = st.value(0).toLongLong();
      if (keys.isEmpty() || id != current) {
        keys.append(Key());
        keys.last().table = st.text(1);
        current = id;
      }
      keys.last().from << st.text(2);
      if (st.isNull(3))
        keys.last().omitted = true;
      else
        keys.last().to << st.text(3);
    }
  }
  for (Key &key : keys) {
    if (key.omitted) key.to = primaryKeyOf(key.table);
    TForeignKey fk;
    fk.ReferencedTable = lowerAscii(key.table);
    for (const QString &c : key.from) fk.FromColumns << nameOnly(lowerAscii(c));
    for (const QString &c : key.to) fk.ReferencedColumns << nameOnly(lowerAscii(c));
    fk.Definition = QLatin1Char('(') + joinNames(fk.FromColumns) + QStringLiteral(") REFERENCES ") + fk.ReferencedTable +
                    QLatin1Char('(') + joinNames(fk.ReferencedColumns) + QLatin1Char(')');
    Table.ForeigKeys << fk;
  }
}

void LoadIndexes(TTable &Table) {
  if (preloaded().active) {
    Table.Indexes << preloaded().indexes.value(Table.Name);
    return;
  }
  SqliteStatement st(DM.ZDB, TDM::Index);
  st.bind(QStringLiteral("name"), Table.Name);
  const int typeColumn = columnIndex(st, "type", 0);
  const int nameColumn = columnIndex(st, "name", 1);
  while (st.step()) {
    TIndex index;
    index.Name = st.text(nameColumn).remove(QStringLiteral("sqlite_"));
    index.SQL = index.Name + QLatin1Char('(') + st.text(typeColumn) + QLatin1Char(')');
    Table.Indexes << index;
  }
}

void LoadTriggers(TTable &Table) {
  if (preloaded().active) {
    Table.Triggers << preloaded().triggers.value(lowerAscii(Table.Name));
    return;
  }
  SqliteStatement st(DM.ZDB, TDM::Triggers);
  st.bind(QStringLiteral("name"), Table.Name);
  const int nameColumn = columnIndex(st, "name", 1);
  const int sqlColumn = columnIndex(st, "sql", 4);
  while (st.step()) {
    TTrigger trigger;
    trigger.Name = st.text(nameColumn);
    trigger.SQL = st.text(sqlColumn);
    Table.Triggers << trigger;
  }
}

void SetAlgebraic(TTable &Table) {
  QStringList line;
  for (const TColumn &c : Table.Columns) line << c.Name + QLatin1Char(':') + c.DataType;
  const QString lineBreak = QStringLiteral("\r\n");
  QString text = Table.Name + QLatin1Char('(') + line.join(QLatin1Char(',')) + QLatin1Char(')') + lineBreak;
  for (const TForeignKey &fk : Table.ForeigKeys) text += fk.Definition + lineBreak;
  Table.Algebraic = text;
}

void LoadViews(TProject &Model) {
  Model.Views.clear();
  QList<QPair<QString, QString>> rows;
  {
    SqliteStatement views(DM.ZDB, TDM::Views);
    while (views.step()) rows.append({views.text(0), views.text(1)});
  }
  for (const auto &row : rows) {
    TView view;
    view.Name = row.first;
    view.SQL = row.second;
    // The columns come from the prepared statement: an open runs no user
    // SQL, so a view that never ends (or takes an hour) cannot hang it. A
    // column without a declared type reads as one of a table would. A view
    // that names a dropped table does not prepare; it shows without columns
    // rather than making the whole project impossible to open.
    try {
      SqliteStatement q(DM.ZDB, QStringLiteral("SELECT * FROM ") + quoteIdentifier(view.Name) + QStringLiteral(" LIMIT 1"));
      for (int c = 0; c < q.columnCount(); ++c) {
        const TFieldTypeInfo info = fieldTypeFromDeclared(q.columnDeclType(c));
        view.Columns << makeColumn(q.columnName(c), info.Type, info.Size);
      }
    } catch (const ZelqaError &) {
      view.Columns.clear();
    }
    Model.Views << view;
  }
}

bool LoadRequetes(TProject &Model) {
  Model.Requetes.clear();
  try {
    SqliteStatement st(DM.ZDB, TDM::QZelqaRequetes);
    const int nameColumn = columnIndex(st, "name", 1);
    const int kindColumn = columnIndex(st, "kind", 2);
    const int contentColumn = columnIndex(st, "content", 3);
    while (st.step()) {
      TRequete requete;
      requete.Name = st.text(nameColumn);
      requete.Kind = st.text(kindColumn);
      requete.Content = st.text(contentColumn);
      Model.Requetes << requete;
    }
  } catch (const ZelqaError &) {
    return false;
  }
  return true;
}
