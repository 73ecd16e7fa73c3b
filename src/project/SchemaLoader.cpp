#include "SchemaLoader.h"

#include "Dm.h"
#include "FieldTypes.h"
#include "Project.h"
#include "ResultSet.h"
#include "core/Tools.h"

#include <QHash>
#include <QStringList>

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
QStringList primaryKeyOf(const QString &tableName) {
  SqliteStatement st(DM.ZDB, QStringLiteral("SELECT name FROM pragma_table_info(:name) WHERE pk > 0 ORDER BY pk"));
  st.bind(QStringLiteral("name"), tableName);
  QStringList names;
  while (st.step()) names << st.text(0);
  return names;
}

// Every index and trigger row of the catalog, by table, in catalog order. The
// per-table statements scan the whole catalog each time, which makes a load
// grow with the square of the number of tables; LoadTables reads them all in
// one scan instead, with the same rows in the same order.
struct CatalogRows {
  bool active = false;
  QHash<QString, QList<TIndex>> indexes;
  QHash<QString, QList<TTrigger>> triggers;  // by table name with ASCII letters lower-cased
};

CatalogRows &preloaded() {
  static CatalogRows rows;
  return rows;
}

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

// The table being loaded: the last one of the model. Reaching it by index
// instead of by a name lookup from the start keeps a load linear in the
// number of tables; a name that is not the last table's is looked up.
TTable *loadedTable(const QString &name) {
  QList<TTable> &tables = CurrentProject.Tables;
  if (!tables.isEmpty() && sameTextAscii(tables.last().Name, name)) return &tables.last();
  const int i = LocateTable(name);
  return i < 0 ? nullptr : &tables[i];
}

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

bool LoadTables() {
  ClearTables();
  QList<QPair<QString, QString>> rows;
  {
    SqliteStatement tables(DM.ZDB, TDM::Tables);
    while (tables.step()) rows.append({tables.text(0), tables.text(1)});
  }
  bool complete = true;
  PreloadScope catalogRows;
  for (const auto &row : rows) {
    AddTable();
    TTable table = getTable(-1);
    table.Name = row.first;
    table.SQL = row.second;
    setTable(table, -1);
    // One table SQLite cannot read (a virtual table of a missing module) keeps
    // what it got; the tables after it still load.
    try {
      LoadColumns(table.Name);
      LoadPrimaryKeys(table.Name);
      LoadForeignKeys(table.Name);
      LoadIndexes(table.Name);
      LoadTriggers(table.Name);
      SetAlgebraic(table.Name);
    } catch (const ZelqaError &) {
      complete = false;
    }
  }
  return complete;
}

void LoadColumns(const QString &TableName) {
  SqliteStatement reader(DM.ZDB, TDM::Table(TableName));
  for (int c = 0; c < reader.columnCount(); ++c) {
    const TFieldTypeInfo info = fieldTypeFromDeclared(reader.columnDeclType(c));
    if (TTable *table = loadedTable(TableName)) table->Columns << makeColumn(reader.columnName(c), info.Type, info.Size);
  }
}

void LoadPrimaryKeys(const QString &TableName) {
  TTable *table = loadedTable(TableName);
  if (!table) return;
  for (const QString &name : primaryKeyOf(TableName)) {
    for (TColumn &column : table->Columns) {
      if (!sameTextAscii(column.Name, name)) continue;
      column.isPrimaryKey = true;
      break;
    }
  }
}

void LoadForeignKeys(const QString &TableName) {
  struct Key {
    QString table;
    QStringList from, to;
    bool omitted = false;  // no referenced column list: the referenced table's primary key
  };
  QList<Key> keys;
  {
    // SQLite numbers a table's foreign keys from the last clause back.
    SqliteStatement st(DM.ZDB, QStringLiteral("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(:name) "
                                              "ORDER BY id DESC, seq"));
    st.bind(QStringLiteral("name"), TableName);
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
    if (TTable *table = loadedTable(TableName)) table->ForeigKeys << fk;
  }
}

void LoadIndexes(const QString &TableName) {
  if (preloaded().active) {
    if (TTable *table = loadedTable(TableName)) table->Indexes << preloaded().indexes.value(TableName);
    return;
  }
  SqliteStatement st(DM.ZDB, TDM::Index);
  st.bind(QStringLiteral("name"), TableName);
  const int typeColumn = columnIndex(st, "type", 0);
  const int nameColumn = columnIndex(st, "name", 1);
  while (st.step()) {
    TIndex index;
    index.Name = st.text(nameColumn).remove(QStringLiteral("sqlite_"));
    index.SQL = index.Name + QLatin1Char('(') + st.text(typeColumn) + QLatin1Char(')');
    if (TTable *table = loadedTable(TableName)) table->Indexes << index;
  }
}

void LoadTriggers(const QString &TableName) {
  if (preloaded().active) {
    if (TTable *table = loadedTable(TableName)) table->Triggers << preloaded().triggers.value(lowerAscii(TableName));
    return;
  }
  SqliteStatement st(DM.ZDB, TDM::Triggers);
  st.bind(QStringLiteral("name"), TableName);
  const int nameColumn = columnIndex(st, "name", 1);
  const int sqlColumn = columnIndex(st, "sql", 4);
  while (st.step()) {
    TTrigger trigger;
    trigger.Name = st.text(nameColumn);
    trigger.SQL = st.text(sqlColumn);
    if (TTable *table = loadedTable(TableName)) table->Triggers << trigger;
  }
}

void SetAlgebraic(const QString &TableName) {
  TTable table = getTable(-1);
  QStringList line;
  for (const TColumn &c : table.Columns) line << c.Name + QLatin1Char(':') + c.DataType;
  const QString lineBreak = QStringLiteral("\r\n");
  QString text = TableName + QLatin1Char('(') + line.join(QLatin1Char(',')) + QLatin1Char(')') + lineBreak;
  for (const TForeignKey &fk : table.ForeigKeys) text += fk.Definition + lineBreak;
  table.Algebraic = text;
  setTable(table, -1);
}

void LoadViews() {
  ClearViews();
  QList<QPair<QString, QString>> rows;
  {
    SqliteStatement views(DM.ZDB, TDM::Views);
    while (views.step()) rows.append({views.text(0), views.text(1)});
  }
  for (const auto &row : rows) {
    AddView();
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
    setView(view, -1);
  }
}

bool LoadRequetes() {
  ClearRequetes();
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
      AddRequete();
      setRequete(requete, -1);
    }
  } catch (const ZelqaError &) {
    return false;
  }
  return true;
}
