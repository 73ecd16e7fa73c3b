/*
 * Finds, reads and changes the elements of the open project's lists, all held in CurrentProject. A
 * call names its element by text or by index: names go through locate, indexes through pick, and
 * the nested lists are then reached by a pointer to their owner. Getters hand out copies, so a
 * change made to one reaches the project only through the matching setter. An element that cannot
 * be found yields an empty record, a zero count or no action, never an error.
 */
#include "Project.h"

#include "core/Tools.h"

TProject CurrentProject;

namespace {
// The element an index selects: negative means the last one; -1 for an empty
// list. An index past the end selects nothing, so a careless caller gets an
// empty record instead of a crash.
template <typename List>
int pick(const List &list, int index) {
  // Tested first, since the last index of an empty list would come out as -1 by luck of the
  // subtraction only.
  if (list.isEmpty()) return -1;
  if (index < 0) return int(list.size()) - 1;
  // With three elements, -1 gives 2, 2 gives 2 and 3 gives -1.
  return index < list.size() ? index : -1;
}

// A linear scan in list order, so of two names that differ only in ASCII case the earlier one is
// found.
template <typename List>
int locate(const List &list, const QString &name) {
  for (int i = 0; i < list.size(); ++i)
    if (sameTextAscii(list.at(i).Name, name)) return i;
  return -1;
}

// The pointer leads into the list itself, so writes through it change the project. Adding to,
// replacing or clearing the table list can leave it dangling; use it at once and don't keep it.
TTable *tableNamed(const QString &name) {
  const int i = LocateTable(name);
  return i < 0 ? nullptr : &CurrentProject.Tables[i];
}

TView *viewNamed(const QString &name) {
  const int i = LocateView(name);
  return i < 0 ? nullptr : &CurrentProject.Views[i];
}

// Unlike tableNamed, a negative index here selects the last table, so null means an empty list or
// an index past the end.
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

// An index past the end drops the value silently: the list never grows here, so an element has to
// be appended before it can be set.
template <typename List>
void setAt(List &list, const typename List::value_type &value, int index) {
  const int i = pick(list, index);
  if (i >= 0) list[i] = value;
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

namespace {
// The nested lists are reached by member, so every rule about a missing table
// or view lives in one place.
template <typename Owner, typename List>
int countIn(const Owner *owner, List Owner::*list) {
  return owner ? int((owner->*list).size()) : 0;
}

template <typename Owner, typename List>
void appendTo(Owner *owner, List Owner::*list) {
  if (owner) (owner->*list).append(typename List::value_type());
}

// Foreign keys have no name to look up, so the column lists of a key are reached only while it is
// the table's last one. Add the key, then its columns, before adding the next key.
int countInLastKey(const QString &name, TColumns TForeignKey::*list) {
  const TTable *t = tableNamed(name);
  return t && !t->ForeigKeys.isEmpty() ? int((t->ForeigKeys.last().*list).size()) : 0;
}

void appendToLastKey(const QString &name, TColumns TForeignKey::*list) {
  TTable *t = tableNamed(name);
  if (t && !t->ForeigKeys.isEmpty()) (t->ForeigKeys.last().*list).append(TColumn());
}

// Two steps may fail, the owner and then the index within its list; both give the same empty
// record, so a caller can't tell them apart.
template <typename Owner, typename List>
typename List::value_type getIn(const Owner *owner, List Owner::*list, int index) {
  return owner ? getAt(owner->*list, index) : typename List::value_type();
}

template <typename Owner, typename List>
void setIn(Owner *owner, List Owner::*list, const typename List::value_type &value, int index) {
  if (owner) setAt(owner->*list, value, index);
}
}  // namespace

int TableColumnCount(const QString &Name) { return countIn(tableNamed(Name), &TTable::Columns); }
int TableForeigKeyCount(const QString &Name) { return countIn(tableNamed(Name), &TTable::ForeigKeys); }
int TableIndexCount(const QString &Name) { return countIn(tableNamed(Name), &TTable::Indexes); }
int TableTriggerCount(const QString &Name) { return countIn(tableNamed(Name), &TTable::Triggers); }
int ViewColumnCount(const QString &Name) { return countIn(viewNamed(Name), &TView::Columns); }
int TableForeigKeyFromColumnCount(const QString &Name) { return countInLastKey(Name, &TForeignKey::FromColumns); }
int TableForeigKeyReferencedColumnCount(const QString &Name) {
  return countInLastKey(Name, &TForeignKey::ReferencedColumns);
}

// The new element has an empty name, so the calls that take a table's name can't find it under its
// real one yet. Setting it with index -1 right after the append fills it in.
void AddTable() { CurrentProject.Tables.append(TTable()); }
void AddView() { CurrentProject.Views.append(TView()); }
void AddRequete() { CurrentProject.Requetes.append(TRequete()); }
void AddTableColumn(const QString &Name) { appendTo(tableNamed(Name), &TTable::Columns); }
void AddViewColumn(const QString &Name) { appendTo(viewNamed(Name), &TView::Columns); }
void AddTableForeigKey(const QString &Name) { appendTo(tableNamed(Name), &TTable::ForeigKeys); }
void AddTableForeigKeyFromColumn(const QString &Name) { appendToLastKey(Name, &TForeignKey::FromColumns); }
void AddTableForeigKeyReferencedColumn(const QString &Name) { appendToLastKey(Name, &TForeignKey::ReferencedColumns); }
void AddTableIndex(const QString &Name) { appendTo(tableNamed(Name), &TTable::Indexes); }
void AddTableTrigger(const QString &Name) { appendTo(tableNamed(Name), &TTable::Triggers); }

void SetTablePrimaryKey(const QString &Name, const QString &ColumnName) {
  const int c = LocateTableColumn(Name, ColumnName);
  // A column index of 0 or more proves that the table was found, so the pointer needs no test.
  // Flags on other columns stay, so a key of two columns takes two calls.
  if (c >= 0) tableNamed(Name)->Columns[c].isPrimaryKey = true;
}

TTable getTable(int indice) { return getAt(CurrentProject.Tables, indice); }
TView getView(int indice) { return getAt(CurrentProject.Views, indice); }
TRequete getRequete(int indice) { return getAt(CurrentProject.Requetes, indice); }

// Both indexes follow pick's rule: -1 and -1 read the last column of the last table.
TColumn getTableColumn(int TableIndice, int indice) { return getIn(tableAt(TableIndice), &TTable::Columns, indice); }
TIndex getTableIndex(int TableIndice, int indice) { return getIn(tableAt(TableIndice), &TTable::Indexes, indice); }
TForeignKey getTableForeignKey(int TableIndice, int indice) {
  return getIn(tableAt(TableIndice), &TTable::ForeigKeys, indice);
}
TTrigger getTableTrigger(int TableIndice, int indice) { return getIn(tableAt(TableIndice), &TTable::Triggers, indice); }
TColumn getViewColumn(int ViewIndice, int indice) { return getIn(viewAt(ViewIndice), &TView::Columns, indice); }

// The whole record is replaced, nested lists included; to change one field, get the record, edit
// the copy and set it back.
void setTable(const TTable &Table, int Indice) { setAt(CurrentProject.Tables, Table, Indice); }
void setView(const TView &View, int indice) { setAt(CurrentProject.Views, View, indice); }
void setRequete(const TRequete &Requete, int Indice) { setAt(CurrentProject.Requetes, Requete, Indice); }

void setTableColumn(const TColumn &Column, int TableIndice, int indice) {
  setIn(tableAt(TableIndice), &TTable::Columns, Column, indice);
}
void setTableIndex(const TIndex &Index, int TableIndice, int indice) {
  setIn(tableAt(TableIndice), &TTable::Indexes, Index, indice);
}
void setTableForeignKey(const TForeignKey &FK, int TableIndice, int indice) {
  setIn(tableAt(TableIndice), &TTable::ForeigKeys, FK, indice);
}
void setTableTrigger(const TTrigger &Trigger, int TableIndice, int indice) {
  setIn(tableAt(TableIndice), &TTable::Triggers, Trigger, indice);
}
void setViewColumn(const TColumn &Column, int ViewIndice, int indice) {
  setIn(viewAt(ViewIndice), &TView::Columns, Column, indice);
}

// A failed lookup passes -1 on, which the index form reads as the last element: among three
// tables, an unknown name returns the one at index 2.
TTable getTable(const QString &Name) { return getTable(LocateTable(Name)); }
TView getView(const QString &Name) { return getView(LocateView(Name)); }
TRequete getRequete(const QString &Name) { return getRequete(LocateRequete(Name)); }

// Only the list is emptied; the project's name, path and flags keep their values.
void ClearTables() { CurrentProject.Tables.clear(); }
void ClearViews() { CurrentProject.Views.clear(); }
void ClearRequetes() { CurrentProject.Requetes.clear(); }
