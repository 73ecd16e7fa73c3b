#pragma once
// The project explorer: the tree of the open project in the main window's
// left panel, its context menu and its commands on tables, views, triggers,
// indexes and stored queries. The commands open and close tabs only through
// TWorkbench, so the explorer can be driven without the main window.

#include "ProjectTree.h"

#include <QTreeWidget>
#include <functional>

class QAction;
class QMenu;
class TWorkbench;

class TProjectExplorer : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TProjectExplorer(TWorkbench *host, QWidget *parent = nullptr);

  // The context menu: "Table Content", a separator, "Algebraic Schema",
  // "SQL Definition", a separator, "Delete".
  QMenu *PopupMenu() const { return popupMenu_; }
  QAction *MShowTableContent() const { return tableContent_; }
  QAction *MShowAlgebraicSchema() const { return algebraicSchema_; }
  QAction *MShowSQLDefinition() const { return sqlDefinition_; }
  QAction *MDelete() const { return delete_; }

  // Sets the items' visibility for the selected node, as the menu does when it opens.
  void PopupMenuPopup();

  // The commands on the selected node. Each checks again that the node is one
  // it acts on and does nothing otherwise.
  void ShowTableContent();
  void ShowSQLDefinition();
  void ShowAlgebraicDefinition();
  void MDeleteClick();
  void DBExplorerDblClick();
  // Opens the exercise's tab: the statement, an empty editor and Check.
  void openExercise(const QString &name);
  // The shell's way to open an exercise's tab (the explorer builds no query page).
  std::function<void(const QString &)> OpenExercise;

 protected:
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  // Delete deletes the selected object (after its question); Return opens a stored query.
  void keyPressEvent(QKeyEvent *event) override;

 private:
  bool deleteNode(QTreeWidgetItem *node);

  TWorkbench *host_;
  bool widthPending_ = false;  // a refit of the column is queued
  QMenu *popupMenu_;
  QAction *tableContent_;
  QAction *algebraicSchema_;
  QAction *sqlDefinition_;
  QAction *delete_;
};

// What a command may do with a node, by its level, caption and parent's caption.
bool isTableContentNode(const QTreeWidgetItem *Node);   // also the Algebraic Schema rule
bool isSQLDefinitionNode(const QTreeWidgetItem *Node);
bool isDeletableNode(const QTreeWidgetItem *Node);
bool isStoredQueryNode(const QTreeWidgetItem *Node);
