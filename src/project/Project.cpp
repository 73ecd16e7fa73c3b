#include "Project.h"

#include "Dm.h"
#include "LongPath.h"
#include "SchemaLoader.h"
#include "core/Tools.h"
#include "core/ZelqaError.h"

#include <QDir>
#include <QFileInfo>

TProject CurrentProject;

namespace {
// The element an index selects: negative means the last one; -1 for an empty
// list. An index past the end selects nothing, so a careless caller gets an
// empty record instead of a crash.
template <typename List>
int pick(const List &list, int index) {
  if (list.isEmpty()) return -1;
  if (index < 0) return int(list.size()) - 1;
  return index < list.size() ? index : -1;
}

template <typename List>
int locate(const List &list, const QString &name) {
  for (int i = 0; i < list.size(); ++i)
    if (sameTextAscii(list.at(i).Name, name)) return i;
  return -1;
}

TTable *tableNamed(const QString &name) {
  const int i = LocateTable(name);
  return i < 0 ? nullptr : &CurrentProject.Tables[i];
}

TView *viewNamed(const QString &name) {
  const int i = LocateView(name);
  return i < 0 ? nullptr : &CurrentProject.Views[i];
}

TTable *tableAt(int index) {
  const int i = pick(CurrentProject.Tables, index);
  return i < 0 ? nullptr : &CurrentProject.Tables[i];
}

TView *viewAt(int index) {
  const int i = pick(CurrentProject.Views, index);
  return i < 0 ? nullptr : &CurrentProject.Views[i];
}

template <typename List>
typename List::value_type getAt(const List &list, int index) {
  const int i = pick(list, index);
  return i < 0 ? typename List::value_type() : list.at(i);
}

template <typename List>
void setAt(List &list, const typename List::value_type &value, int index) {
  const int i = pick(list, index);
  if (i >= 0) list[i] = value;
}

// The project's display name keeps only the characters a name may show.
QString displayName(const QString &fileName) {
  return DeleteSpecChar(fileName.left(qMax(0, int(fileName.size()) - 4)));
}
}  // namespace

int LocateTable(const QString &Name) { return locate(CurrentProject.Tables, Name); }
int LocateView(const QString &Name) { return locate(CurrentProject.Views, Name); }
int LocateRequete(const QString &Name) { return locate(CurrentProject.Requetes, Name); }

int LocateTableColumn(const QString &Name, const QString &Column) {
  const TTable *t = tableNamed(Name);
  return t ? locate(t->Columns, Column) : -1;
}

int TableCount() { return int(CurrentProject.Tables.size()); }
int ViewCount() { return int(CurrentProject.Views.size()); }
int RequeteCount() { return int(CurrentProject.Requetes.size()); }

int TableColumnCount(const QString &Name) {
  const TTable *t = tableNamed(Name);
  return t ? int(t->Columns.size()) : 0;
}

int TableForeigKeyCount(const QString &Name) {
  const TTable *t = tableNamed(Name);
  return t ? int(t->ForeigKeys.size()) : 0;
}

int TableIndexCount(const QString &Name) {
  const TTable *t = tableNamed(Name);
  return t ? int(t->Indexes.size()) : 0;
}

int TableTriggerCount(const QString &Name) {
  const TTable *t = tableNamed(Name);
  return t ? int(t->Triggers.size()) : 0;
}

int ViewColumnCount(const QString &Name) {
  const TView *v = viewNamed(Name);
  return v ? int(v->Columns.size()) : 0;
}

int TableForeigKeyFromColumnCount(const QString &Name) {
  const TTable *t = tableNamed(Name);
  return t && !t->ForeigKeys.isEmpty() ? int(t->ForeigKeys.last().FromColumns.size()) : 0;
}

int TableForeigKeyReferencedColumnCount(const QString &Name) {
  const TTable *t = tableNamed(Name);
  return t && !t->ForeigKeys.isEmpty() ? int(t->ForeigKeys.last().ReferencedColumns.size()) : 0;
}

void AddTable() { CurrentProject.Tables.append(TTable()); }
void AddView() { CurrentProject.Views.append(TView()); }
void AddRequete() { CurrentProject.Requetes.append(TRequete()); }

void AddTableColumn(const QString &Name) {
  if (TTable *t = tableNamed(Name)) t->Columns.append(TColumn());
}

void AddViewColumn(const QString &Name) {
  if (TView *v = viewNamed(Name)) v->Columns.append(TColumn());
}

void AddTableForeigKey(const QString &Name) {
  if (TTable *t = tableNamed(Name)) t->ForeigKeys.append(TForeignKey());
}

void AddTableForeigKeyFromColumn(const QString &Name) {
  TTable *t = tableNamed(Name);
  if (t && !t->ForeigKeys.isEmpty()) t->ForeigKeys.last().FromColumns.append(TColumn());
}

void AddTableForeigKeyReferencedColumn(const QString &Name) {
  TTable *t = tableNamed(Name);
  if (t && !t->ForeigKeys.isEmpty()) t->ForeigKeys.last().ReferencedColumns.append(TColumn());
}

void AddTableIndex(const QString &Name) {
  if (TTable *t = tableNamed(Name)) t->Indexes.append(TIndex());
}

void AddTableTrigger(const QString &Name) {
  if (TTable *t = tableNamed(Name)) t->Triggers.append(TTrigger());
}

void SetTablePrimaryKey(const QString &Name, const QString &ColumnName) {
  const int c = LocateTableColumn(Name, ColumnName);
  if (c >= 0) tableNamed(Name)->Columns[c].isPrimaryKey = true;
}

TTable getTable(int indice) { return getAt(CurrentProject.Tables, indice); }
TView getView(int indice) { return getAt(CurrentProject.Views, indice); }
TRequete getRequete(int indice) { return getAt(CurrentProject.Requetes, indice); }

TColumn getTableColumn(int TableIndice, int indice) {
  const TTable *t = tableAt(TableIndice);
  return t ? getAt(t->Columns, indice) : TColumn();
}

TIndex getTableIndex(int TableIndice, int indice) {
  const TTable *t = tableAt(TableIndice);
  return t ? getAt(t->Indexes, indice) : TIndex();
}

TForeignKey getTableForeignKey(int TableIndice, int indice) {
  const TTable *t = tableAt(TableIndice);
  return t ? getAt(t->ForeigKeys, indice) : TForeignKey();
}

TTrigger getTableTrigger(int TableIndice, int indice) {
  const TTable *t = tableAt(TableIndice);
  return t ? getAt(t->Triggers, indice) : TTrigger();
}

TColumn getViewColumn(int ViewIndice, int indice) {
  const TView *v = viewAt(ViewIndice);
  return v ? getAt(v->Columns, indice) : TColumn();
}

void setTable(const TTable &Table, int Indice) { setAt(CurrentProject.Tables, Table, Indice); }
void setView(const TView &View, int indice) { setAt(CurrentProject.Views, View, indice); }
void setRequete(const TRequete &Requete, int Indice) { setAt(CurrentProject.Requetes, Requete, Indice); }

void setTableColumn(const TColumn &Column, int TableIndice, int indice) {
  if (TTable *t = tableAt(TableIndice)) setAt(t->Columns, Column, indice);
}

void setTableIndex(const TIndex &Index, int TableIndice, int indice) {
  if (TTable *t = tableAt(TableIndice)) setAt(t->Indexes, Index, indice);
}

void setTableForeignKey(const TForeignKey &FK, int TableIndice, int indice) {
  if (TTable *t = tableAt(TableIndice)) setAt(t->ForeigKeys, FK, indice);
}

void setTableTrigger(const TTrigger &Trigger, int TableIndice, int indice) {
  if (TTable *t = tableAt(TableIndice)) setAt(t->Triggers, Trigger, indice);
}

void setViewColumn(const TColumn &Column, int ViewIndice, int indice) {
  if (TView *v = viewAt(ViewIndice)) setAt(v->Columns, Column, indice);
}

TTable getTable(const QString &Name) { return getTable(LocateTable(Name)); }
TView getView(const QString &Name) { return getView(LocateView(Name)); }
TRequete getRequete(const QString &Name) { return getRequete(LocateRequete(Name)); }

void ClearTables() { CurrentProject.Tables.clear(); }
void ClearViews() { CurrentProject.Views.clear(); }
void ClearRequetes() { CurrentProject.Requetes.clear(); }

bool OpenProject(const QString &Path) {
  const QFileInfo info(Path);
  // Throws for a missing file; the caller sees it.
  const QString file = LongPathName(QDir::toNativeSeparators(info.path() + QLatin1Char('/')) + info.fileName());

  DM.Disconnect();
  DM.setDatabase(file);
  if (!DM.Connect(true)) return false;

  CurrentProject.Name = displayName(info.fileName());
  CurrentProject.Path = Path;
  CurrentProject.Modified = false;
  CurrentProject.Exists = true;
  try {
    DM.CheckZelqaTables();
    LoadTables();
    LoadViews();
    LoadRequetes();
  } catch (const ZelqaError &e) {
    DM.setLastError(e.message());
    DM.Disconnect();
    return false;
  } catch (const std::exception &e) {
    DM.setLastError(QString::fromUtf8(e.what()));
    DM.Disconnect();
    return false;
  }
  DM.Disconnect();
  return true;
}

bool ReloadProject() {
  if (!DM.Connect(true)) return false;
  try {
    LoadTables();
    LoadViews();
    LoadRequetes();
  } catch (...) {
    DM.Disconnect();
    throw;
  }
  DM.Disconnect();
  return true;
}

bool CreateProject(const QString &Path) {
  try {
    DM.Disconnect();
    DM.CreateEncryptedDatabase(Path);
    OpenProject(Path);
  } catch (const ZelqaError &e) {
    DM.setLastError(e.message());
    DM.Disconnect();
    return false;
  } catch (const std::exception &e) {
    DM.setLastError(QString::fromUtf8(e.what()));
    DM.Disconnect();
    return false;
  }
  return true;
}

bool CloseProject() {
  CurrentProject.Exists = false;
  CurrentProject.Path.clear();
  CurrentProject.Modified = false;
  ClearTables();
  ClearViews();
  ClearRequetes();
  return true;
}
