#pragma once
// The open project's schema model: one process-wide record, CurrentProject,
// replaced as a whole by the life cycle of ProjectFile.h with what the schema
// loader read. It is a snapshot taken at open or reload time; readers go
// through the accessors below, on the UI thread.

#include <QList>
#include <QString>

struct TColumn {
  QString Name;
  QString DataType;  // a field type name ("Integer", "WideString", ...)
  qint32 Size = 0;
  QString Definition;  // "Name: Type" or "Name: Type(Size)"
  bool isPrimaryKey = false;
};
using TColumns = QList<TColumn>;

struct TForeignKey {
  TColumns FromColumns;  // names only
  QString ReferencedTable;
  TColumns ReferencedColumns;  // names only
  QString Definition;  // "(a,b) REFERENCES t(x,y)"
};
using TForeignKeys = QList<TForeignKey>;

struct TIndex {
  QString Name;
  QString SQL;
};
using TIndexes = QList<TIndex>;

struct TTrigger {
  QString Name;
  QString SQL;
};
using TTriggers = QList<TTrigger>;

struct TTable {
  qint32 ID = 0;
  QString Name;
  QString SQL;
  QString Algebraic;
  TColumns Columns;
  TForeignKeys ForeigKeys;
  TTriggers Triggers;
  TIndexes Indexes;
};
using TTables = QList<TTable>;

struct TView {
  QString Name;
  QString SQL;
  TColumns Columns;
};
using TViews = QList<TView>;

struct TRequete {
  QString Name;
  QString Content;
  QString Kind;  // "ALGEBRA" or "SQL"
};
using TRequetes = QList<TRequete>;

struct TProject {
  QString Name;
  QString Path;
  bool Exists = false;
  bool Modified = false;
  TTables Tables;
  TViews Views;
  TRequetes Requetes;
};

extern TProject CurrentProject;

// Lookups compare whole names ignoring ASCII case; the first match wins; -1 when missing.
int LocateTable(const QString &Name);
int LocateView(const QString &Name);
int LocateRequete(const QString &Name);
int LocateTableColumn(const QString &Name, const QString &Column);

int TableCount();
int ViewCount();
int RequeteCount();
int TableColumnCount(const QString &Name);
int TableForeigKeyCount(const QString &Name);
int TableIndexCount(const QString &Name);
int TableTriggerCount(const QString &Name);
int ViewColumnCount(const QString &Name);
// Of the named table's last foreign key; 0 without one.
int TableForeigKeyFromColumnCount(const QString &Name);
int TableForeigKeyReferencedColumnCount(const QString &Name);

// Each appends one empty element; those taking a name do nothing for a missing table or view.
void AddTable();
void AddView();
void AddRequete();
void AddTableColumn(const QString &Name);
void AddViewColumn(const QString &Name);
void AddTableForeigKey(const QString &Name);
void AddTableForeigKeyFromColumn(const QString &Name);
void AddTableForeigKeyReferencedColumn(const QString &Name);
void AddTableIndex(const QString &Name);
void AddTableTrigger(const QString &Name);
void SetTablePrimaryKey(const QString &Name, const QString &ColumnName);

// By index: a negative index means the last element; an empty list gives an
// empty record (getters) or does nothing (setters). The first index of the
// nested accessors selects the table or view by the same rules.
TTable getTable(int indice);
TView getView(int indice);
TRequete getRequete(int indice);
TColumn getTableColumn(int TableIndice, int indice);
TIndex getTableIndex(int TableIndice, int indice);
TForeignKey getTableForeignKey(int TableIndice, int indice);
TTrigger getTableTrigger(int TableIndice, int indice);
TColumn getViewColumn(int ViewIndice, int indice);

void setTable(const TTable &Table, int Indice);
void setView(const TView &View, int indice);
void setRequete(const TRequete &Requete, int Indice);
void setTableColumn(const TColumn &Column, int TableIndice, int indice);
void setTableIndex(const TIndex &Index, int TableIndice, int indice);
void setTableForeignKey(const TForeignKey &FK, int TableIndice, int indice);
void setTableTrigger(const TTrigger &Trigger, int TableIndice, int indice);
void setViewColumn(const TColumn &Column, int ViewIndice, int indice);

// By name: a name that is not found gives the last element (empty record on an
// empty list). Call Locate first when another element must not stand in.
TTable getTable(const QString &Name);
TView getView(const QString &Name);
TRequete getRequete(const QString &Name);

void ClearTables();
void ClearViews();
void ClearRequetes();
