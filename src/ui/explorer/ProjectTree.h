#pragma once
// The explorer tree's builders: a view of CurrentProject, rebuilt on request.
// Nodes carry a caption and an image index only; the commands find the model
// record again by the node's level, caption and parent's caption.

#include <QString>
#include <Qt>

class QTreeWidget;
class QTreeWidgetItem;

// The image list of the tree: each node uses the same image when selected.
enum TTreeImage { ImageProject = 0, ImageGroup = 1, ImageObject = 2, ImageEntry = 5 };

// The image index a builder gave the node (-1 for a node that none made).
int treeImage(const QTreeWidgetItem *Node);
// The root is level 0.
int treeLevel(const QTreeWidgetItem *Node);

// Rebuilds the whole tree from CurrentProject (empty when no project is open),
// expands "Tables" and "SQL Queries" and selects "Tables".
void LoadProject(QTreeWidget *Tree);
// The same, then gives every node that was there before (found by its path of
// captions) the expansion it had, and selects the node that was selected, or
// its closest remaining ancestor.
void ReloadProjectTree(QTreeWidget *Tree);

// Each group builder adds its group under Node (the root) and returns it; the
// object builders add one node under Node (the group) and return it; the entry
// builders fill Node (a group of the table or view). The builders that take a
// name do nothing, and return nullptr, when the name is not in the model.
QTreeWidgetItem *LoadTables(QTreeWidget *Tree, QTreeWidgetItem *Node);
QTreeWidgetItem *LoadTable(const QString &Name, QTreeWidget *Tree, QTreeWidgetItem *Node);
void LoadTableColumns(const QString &Name, QTreeWidget *Tree, QTreeWidgetItem *Node);
void LoadTablePrimaryKeys(const QString &Name, QTreeWidget *Tree, QTreeWidgetItem *Node);
void LoadTableForeigKeys(const QString &Name, QTreeWidget *Tree, QTreeWidgetItem *Node);
void LoadTableIndexes(const QString &Name, QTreeWidget *Tree, QTreeWidgetItem *Node);
void LoadTableTriggers(const QString &Name, QTreeWidget *Tree, QTreeWidgetItem *Node);

QTreeWidgetItem *LoadViews(QTreeWidget *Tree, QTreeWidgetItem *Node);
QTreeWidgetItem *LoadView(const QString &Name, QTreeWidget *Tree, QTreeWidgetItem *Node);
void LoadViewColumns(const QString &Name, QTreeWidget *Tree, QTreeWidgetItem *Node);

// The Exercises group, each node captioned with its name and the user's
// state; the name alone is under ExerciseNameRole. Nothing when the project
// has no exercises.
constexpr int ExerciseNameRole = Qt::UserRole + 20;
QTreeWidgetItem *LoadExercises(QTreeWidget *Tree, QTreeWidgetItem *Node);

QTreeWidgetItem *LoadAlgebraicRequete(QTreeWidget *Tree, QTreeWidgetItem *Node);
QTreeWidgetItem *LoadSQLRequete(QTreeWidget *Tree, QTreeWidgetItem *Node);
QTreeWidgetItem *LoadRequete(const QString &Name, QTreeWidget *Tree, QTreeWidgetItem *Node);
