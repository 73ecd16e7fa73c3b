/*
 * Fills a QTreeWidget from CurrentProject and rebuilds it while keeping what was open and
 * selected. LoadProject clears the tree, adds the project as root and calls one builder per group;
 * tables, views and queries are built as detached nodes and inserted together. ReloadProjectTree
 * wraps it: because the old items are destroyed, it notes their state by caption path first and
 * applies it to the new items afterwards. The explorer recognises nodes by their depth and group
 * captions, so both are part of the contract.
 */
#include "ProjectTree.h"

#include "project/Exercises.h"
#include "workspace/ExerciseCheck.h"

#include "project/Project.h"

#include <QIcon>
#include <QHash>
#include <QTreeWidget>

// Resources of a static library must be pulled in by name, outside any namespace.
static void initExplorerResources() { Q_INIT_RESOURCE(explorer); }

namespace {
// Must differ from ExerciseNameRole, since an exercise's node stores both in column 0.
constexpr int ImageRole = Qt::UserRole + 1;

const QIcon &iconFor(int image) {
  // Function statics are set up once, in the order written, so the resources are registered before
  // the first icon names a path in them.
  static const bool loaded = (initExplorerResources(), true);
  Q_UNUSED(loaded);
  static const QIcon project(QStringLiteral(":/zelqa/explorer/project.svg"));
  static const QIcon group(QStringLiteral(":/zelqa/explorer/group.svg"));
  static const QIcon object(QStringLiteral(":/zelqa/explorer/object.svg"));
  static const QIcon entry(QStringLiteral(":/zelqa/explorer/entry.svg"));
  switch (image) {
    case ImageProject: return project;
    case ImageGroup: return group;
    case ImageObject: return object;
    default: return entry;
  }
}

// A node of no tree yet: its picture and role are set without a word to any
// model, and a whole group of them joins its tree in one insertion.
QTreeWidgetItem *makeNode(const QString &caption, int image) {
  auto *node = new QTreeWidgetItem(QStringList{caption});
  node->setIcon(0, iconFor(image));
  node->setData(0, ImageRole, image);
  return node;
}

// Joins the parent at once. Under a parent already in a tree, each call is an insertion of its
// own, which is why the large groups collect nodes from makeNode instead.
QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &caption, int image) {
  QTreeWidgetItem *node = makeNode(caption, image);
  parent->addChild(node);
  return node;
}

// These captions work as keys: the explorer compares them letter for letter, so a change here
// needs the same change there.
QTreeWidgetItem *addGroup(QTreeWidgetItem *parent, const char *caption) {
  return addNode(parent, QString::fromLatin1(caption), ImageGroup);
}

// The kind must match exactly; a query of another kind shows in neither query group. The group is
// added and returned even when it stays empty.
QTreeWidgetItem *addQueryGroup(QTreeWidgetItem *Node, const char *caption, const QString &kind) {
  QTreeWidgetItem *group = addGroup(Node, caption);
  QList<QTreeWidgetItem *> queries;
  for (const TRequete &r : CurrentProject.Requetes)
    if (r.Kind == kind) queries << makeNode(r.Name, ImageObject);
  group->addChildren(queries);
  return group;
}

// A node's identity across rebuilds: the captions from the root down.
QStringList pathOf(const QTreeWidgetItem *node) {
  QStringList path;
  // Prepending while climbing puts the root first. A null node gives an empty path.
  for (; node; node = node->parent()) path.prepend(node->text(0));
  return path;
}

// Whether each node with children was open, by its path.
void collectExpanded(QTreeWidgetItem *node, QStringList &path, QHash<QStringList, bool> &expanded) {
  // One path list serves the whole walk: each call adds its caption and removes it before
  // returning, so the caller gets the list back as it gave it.
  path.append(node->text(0));
  // Siblings with the same caption share a path, and the last one visited decides for them.
  if (node->childCount() > 0) expanded.insert(path, node->isExpanded());
  for (int i = 0; i < node->childCount(); ++i) collectExpanded(node->child(i), path, expanded);
  path.removeLast();
}

// Nodes that are new since keep what LoadProject gave them.
void restoreExpanded(QTreeWidgetItem *node, const QHash<QStringList, bool> &expanded, QStringList &path) {
  path.append(node->text(0));
  const auto was = expanded.constFind(path);
  if (node->childCount() > 0 && was != expanded.constEnd()) node->setExpanded(*was);
  for (int i = 0; i < node->childCount(); ++i) restoreExpanded(node->child(i), expanded, path);
  path.removeLast();
}
}  // namespace

// Gives -1 for a null node and for one that never got a picture number.
int treeImage(const QTreeWidgetItem *Node) {
  const QVariant image = Node ? Node->data(0, ImageRole) : QVariant();
  return image.isValid() ? image.toInt() : -1;
}

// Counts the steps up to the root: null gives -1, the project 0, a group 1, a table 2, its
// "Columns" group 3 and a column 4.
int treeLevel(const QTreeWidgetItem *Node) {
  int level = -1;
  for (; Node; Node = Node->parent()) ++level;
  return level;
}

// Returns null when the exercises cannot be read or there are none, so a caller must not use the
// result unchecked.
QTreeWidgetItem *LoadExercises(QTreeWidget *Tree, QTreeWidgetItem *Node) {
  Q_UNUSED(Tree);
  QList<TExercise> exercises;
  try {
    exercises = projectExercises();
  } catch (const ZelqaError &) {
    return nullptr;  // the project's other groups are still worth showing
  }
  // Shown only for a project that has exercises.
  if (exercises.isEmpty()) return nullptr;
  auto *group = new QTreeWidgetItem(Node, {QStringLiteral("Exercises")});
  group->setIcon(0, iconFor(ImageGroup));
  group->setData(0, ImageRole, int(ImageGroup));
  for (const TExercise &e : exercises) {
    const TExerciseState state = exerciseState(CurrentProject.Path, e.Name);
    // The caption is the name, two spaces and the state in brackets. It changes with the state, so
    // the bare name is stored beside it for the commands.
    auto *item = new QTreeWidgetItem(group, {e.Name + QStringLiteral("  (") + exerciseStateName(state) + QLatin1Char(')')});
    item->setData(0, ExerciseNameRole, e.Name);
    item->setIcon(0, iconFor(ImageObject));
    item->setData(0, ImageRole, int(ImageObject));
  }
  group->setExpanded(true);
  return group;
}

void LoadProject(QTreeWidget *Tree) {
  Tree->clear();
  // The tree is cleared before this test, so without a project it ends up empty.
  if (!CurrentProject.Exists) return;
  auto *root = new QTreeWidgetItem(Tree, {CurrentProject.Name});
  root->setIcon(0, iconFor(ImageProject));
  root->setData(0, ImageRole, int(ImageProject));
  root->setExpanded(true);
  QTreeWidgetItem *tables = LoadTables(Tree, root);
  tables->setExpanded(true);
  LoadViews(Tree, root);
  LoadAlgebraicRequete(Tree, root);
  // The result can be used directly because a query group is returned even with no queries in it.
  LoadSQLRequete(Tree, root)->setExpanded(true);
  LoadExercises(Tree, root);
  // A first selection; ReloadProjectTree replaces it when it finds the old one again.
  Tree->setCurrentItem(tables);
  Tree->scrollToItem(tables);
  Tree->resizeColumnToContents(0);
}

void ReloadProjectTree(QTreeWidget *Tree) {
  QHash<QStringList, bool> expanded;
  QStringList path;
  for (int i = 0; i < Tree->topLevelItemCount(); ++i) collectExpanded(Tree->topLevelItem(i), path, expanded);
  // Taken before LoadProject, which deletes the current item. With nothing selected the path is
  // empty, and the "Tables" node chosen by LoadProject stays current.
  const QStringList selected = pathOf(Tree->currentItem());
  LoadProject(Tree);
  // The path is empty again after the collecting walk, so it can serve here too.
  for (int i = 0; i < Tree->topLevelItemCount(); ++i) restoreExpanded(Tree->topLevelItem(i), expanded, path);
  // The selection goes back to the same node, or to what is left of its path.
  QTreeWidgetItem *target = nullptr;
  for (int i = 0; i < Tree->topLevelItemCount() && !selected.isEmpty(); ++i)
    if (Tree->topLevelItem(i)->text(0) == selected.first()) target = Tree->topLevelItem(i);
  // Goes down one caption at a time and stops at the first that is missing: for project, Tables,
  // Orders, Columns with Orders dropped, the selection ends on Tables.
  for (int depth = 1; target && depth < selected.size(); ++depth) {
    QTreeWidgetItem *next = nullptr;
    for (int i = 0; i < target->childCount() && !next; ++i)
      if (target->child(i)->text(0) == selected[depth]) next = target->child(i);
    if (!next) break;
    target = next;
  }
  if (target) {
    Tree->setCurrentItem(target);
    Tree->scrollToItem(target);
  }
  // LoadProject measured the column before the old nodes were opened again, so it is measured once
  // more.
  Tree->resizeColumnToContents(0);
}

// The group builders hand each record to the node builders directly: a tree
// of a thousand tables is built without a name lookup per node.
namespace {
// Shows the column's whole definition, not just its name.
void tableColumns(const TTable &t, QTreeWidgetItem *Node) {
  for (const TColumn &c : t.Columns) addNode(Node, c.Definition, ImageEntry);
}
// Key columns appear a second time here, besides their place under "Columns"; a table without a
// key leaves the group empty.
void tablePrimaryKeys(const TTable &t, QTreeWidgetItem *Node) {
  for (const TColumn &c : t.Columns)
    if (c.isPrimaryKey) addNode(Node, c.Definition, ImageEntry);
}
void tableForeignKeys(const TTable &t, QTreeWidgetItem *Node) {
  for (const TForeignKey &fk : t.ForeigKeys) addNode(Node, fk.Definition, ImageEntry);
}
// Indexes and triggers show their bare names, because the explorer looks them up in the table by
// this caption.
void tableIndexes(const TTable &t, QTreeWidgetItem *Node) {
  for (const TIndex &i : t.Indexes) addNode(Node, i.Name, ImageEntry);
}
void tableTriggers(const TTable &t, QTreeWidgetItem *Node) {
  for (const TTrigger &g : t.Triggers) addNode(Node, g.Name, ImageEntry);
}
// The node of a table with everything under it, in no tree yet.
QTreeWidgetItem *detachedTableNode(const TTable &t) {
  QTreeWidgetItem *table = makeNode(t.Name, ImageObject);
  tableColumns(t, addGroup(table, "Columns"));
  tablePrimaryKeys(t, addGroup(table, "Primary Key"));
  tableForeignKeys(t, addGroup(table, "Foreign Keys"));
  tableIndexes(t, addGroup(table, "Indexes"));
  tableTriggers(t, addGroup(table, "Triggers"));
  return table;
}
QTreeWidgetItem *tableNode(const TTable &t, QTreeWidgetItem *Node) {
  QTreeWidgetItem *table = detachedTableNode(t);
  Node->addChild(table);
  return table;
}
void viewColumns(const TView &v, QTreeWidgetItem *Node) {
  for (const TColumn &c : v.Columns) addNode(Node, c.Definition, ImageEntry);
}
QTreeWidgetItem *detachedViewNode(const TView &v) {
  QTreeWidgetItem *view = makeNode(v.Name, ImageObject);
  viewColumns(v, addGroup(view, "Columns"));
  return view;
}
QTreeWidgetItem *viewNode(const TView &v, QTreeWidgetItem *Node) {
  QTreeWidgetItem *view = detachedViewNode(v);
  Node->addChild(view);
  return view;
}
// The pointer leads into CurrentProject.Tables and holds only until that list changes, so use it
// at once and don't keep it.
const TTable *tableNamed(const QString &Name) {
  const int t = LocateTable(Name);
  return t < 0 ? nullptr : &CurrentProject.Tables[t];
}
const TView *viewNamed(const QString &Name) {
  const int v = LocateView(Name);
  return v < 0 ? nullptr : &CurrentProject.Views[v];
}
}  // namespace

// The finished tables enter the group in one addChildren call, so the tree is told once and not
// once per table.
QTreeWidgetItem *LoadTables(QTreeWidget *, QTreeWidgetItem *Node) {
  QTreeWidgetItem *group = addGroup(Node, "Tables");
  QList<QTreeWidgetItem *> tables;
  tables.reserve(CurrentProject.Tables.size());
  for (const TTable &t : CurrentProject.Tables) tables << detachedTableNode(t);
  group->addChildren(tables);
  return group;
}

// Adds a single table under Node, or adds nothing and returns null when the name is unknown.
QTreeWidgetItem *LoadTable(const QString &Name, QTreeWidget *, QTreeWidgetItem *Node) {
  const TTable *t = tableNamed(Name);
  return t ? tableNode(*t, Node) : nullptr;
}

// The entries go straight under Node, with no "Columns" group made here, so the caller passes the
// group itself. An unknown name adds nothing; the other per-table loaders work alike.
void LoadTableColumns(const QString &Name, QTreeWidget *, QTreeWidgetItem *Node) {
  if (const TTable *t = tableNamed(Name)) tableColumns(*t, Node);
}

void LoadTablePrimaryKeys(const QString &Name, QTreeWidget *, QTreeWidgetItem *Node) {
  if (const TTable *t = tableNamed(Name)) tablePrimaryKeys(*t, Node);
}

void LoadTableForeigKeys(const QString &Name, QTreeWidget *, QTreeWidgetItem *Node) {
  if (const TTable *t = tableNamed(Name)) tableForeignKeys(*t, Node);
}

void LoadTableIndexes(const QString &Name, QTreeWidget *, QTreeWidgetItem *Node) {
  if (const TTable *t = tableNamed(Name)) tableIndexes(*t, Node);
}

void LoadTableTriggers(const QString &Name, QTreeWidget *, QTreeWidgetItem *Node) {
  if (const TTable *t = tableNamed(Name)) tableTriggers(*t, Node);
}

// Built like the tables, but a view has only a "Columns" group.
QTreeWidgetItem *LoadViews(QTreeWidget *, QTreeWidgetItem *Node) {
  QTreeWidgetItem *group = addGroup(Node, "Views");
  QList<QTreeWidgetItem *> views;
  views.reserve(CurrentProject.Views.size());
  for (const TView &v : CurrentProject.Views) views << detachedViewNode(v);
  group->addChildren(views);
  return group;
}

QTreeWidgetItem *LoadView(const QString &Name, QTreeWidget *, QTreeWidgetItem *Node) {
  const TView *v = viewNamed(Name);
  return v ? viewNode(*v, Node) : nullptr;
}

void LoadViewColumns(const QString &Name, QTreeWidget *, QTreeWidgetItem *Node) {
  if (const TView *v = viewNamed(Name)) viewColumns(*v, Node);
}

// The kind here is the one the explorer tests to choose an algebra page, so the two strings must
// stay equal.
QTreeWidgetItem *LoadAlgebraicRequete(QTreeWidget *, QTreeWidgetItem *Node) {
  return addQueryGroup(Node, "Algebraic Queries", QStringLiteral("ALGEBRA"));
}

QTreeWidgetItem *LoadSQLRequete(QTreeWidget *, QTreeWidgetItem *Node) {
  return addQueryGroup(Node, "SQL Queries", QStringLiteral("SQL"));
}

// The model serves only to check that the query exists; the caption is the name as the caller
// spelled it.
QTreeWidgetItem *LoadRequete(const QString &Name, QTreeWidget *, QTreeWidgetItem *Node) {
  if (LocateRequete(Name) < 0) return nullptr;
  return addNode(Node, Name, ImageObject);
}
