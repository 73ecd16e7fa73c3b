/*
 * Turns the selected node of the project tree into commands. The predicates near the top decide
 * from a node's level and its parent's caption what may be done with it, and the menu, the keys
 * and the commands share them. A show command copies the names it needs, looks the object up in
 * CurrentProject, then opens a tab through host_ and loads text into its page. Edit and rename end
 * in ReloadProjectTree, which destroys the tree's items, so a node pointer taken before it must
 * not be used after it.
 */
#include "ProjectExplorer.h"

#include <QTimer>

#include "core/Tools.h"
#include "core/ZelqaError.h"
#include "project/Dialogs.h"
#include "project/Dm.h"
#include "project/Exercises.h"
#include "project/Project.h"
#include "ui/workbench/Workbench.h"
#include "workspace/ExerciseCheck.h"
#include "workspace/QueryWorkspace.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <functional>

namespace {
// A null node or a root gives an empty string, so a comparison with a category's caption fails
// without a separate test.
QString parentCaption(const QTreeWidgetItem *node) {
  return node && node->parent() ? node->parent()->text(0) : QString();
}

// The levels count from the project at 0: group 1, object 2. Without the level test, the "Columns"
// group (level 3) of a table named "Views" would pass for a view, because its parent's caption is
// "Views".
bool isObjectUnder(const QTreeWidgetItem *node, const char *category) {
  return node && treeLevel(node) == 2 && parentCaption(node) == QLatin1String(category);
}

// Level 4 is for example project, Tables, Orders, Indexes, idx_date. A node that passes has the
// grandparent that owningTable reads without a null check.
bool isEntryUnder(const QTreeWidgetItem *node, const char *group) {
  return node && treeLevel(node) == 4 && parentCaption(node) == QLatin1String(group);
}

// The table a level-4 entry belongs to: its grandparent.
QString owningTable(const QTreeWidgetItem *entry) { return entry->parent()->parent()->text(0); }

// A stored query's name is its key in the project file, letter case included;
// the model's lookup ignores case, so two queries named "q" and "Q" would
// otherwise open the same content.
int locateStoredQuery(const QString &name) {
  for (int i = 0; i < CurrentProject.Requetes.size(); ++i)
    if (CurrentProject.Requetes[i].Name == name) return i;
  // Reached only when no name matches letter for letter; a negative result tells the caller that
  // there is no such query.
  return LocateRequete(name);
}

// No exception leaves an event handler: a failure ends in a message.
void guarded(const std::function<void()> &command) {
  // The command runs before guarded returns, so callers may capture their locals by reference.
  // ZelqaError is caught first, so that its own message is used even where the type is also a
  // std::exception.
  try {
    command();
  } catch (const ZelqaError &e) {
    Alert(e.message());
  } catch (const std::exception &e) {
    Alert(QString::fromUtf8(e.what()));
  }
}

// The families are tried in the given order, and the sans-serif hint guides the choice when none
// is installed.
QFont explorerFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Calibri"), QStringLiteral("Carlito"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  return font;
}
}  // namespace

bool isTableContentNode(const QTreeWidgetItem *Node) { return isObjectUnder(Node, "Tables"); }

// The test for "autoindex" minds letter case and looks anywhere in the name: sqlite_autoindex_T_1
// has no SQL Definition command, idx_T has one. Columns and keys fail because their group is
// neither Triggers nor Indexes.
bool isSQLDefinitionNode(const QTreeWidgetItem *Node) {
  return isObjectUnder(Node, "Tables") || isObjectUnder(Node, "Views") || isEntryUnder(Node, "Triggers") ||
         (isEntryUnder(Node, "Indexes") && !Node->text(0).contains(QLatin1String("autoindex")));
}

// Accepts level 2 under whatever group; MDeleteClick then goes by the group's caption and stops at
// one it doesn't know.
bool isDeletableNode(const QTreeWidgetItem *Node) { return Node && treeLevel(Node) == 2; }

bool isStoredQueryNode(const QTreeWidgetItem *Node) {
  return isObjectUnder(Node, "Algebraic Queries") || isObjectUnder(Node, "SQL Queries");
}

// The host may be null: the commands that need it return at once, and the tree still shows the
// project.
TProjectExplorer::TProjectExplorer(TWorkbench *host, QWidget *parent) : QTreeWidget(parent), host_(host) {
  setObjectName(QStringLiteral("DBExplorer"));
  setAccessibleName(QStringLiteral("Project Explorer"));
  setHeaderHidden(true);
  setColumnCount(1);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  // Long key definitions are read whole, with a scroll bar, not cut short.
  setTextElideMode(Qt::ElideNone);
  // The only column is also the last one. Stretched, it would follow the width of the viewport
  // instead of that of its contents.
  header()->setStretchLastSection(false);
  // The width follows the shown nodes, measured once per fill and once per
  // expand or collapse: a header that sizes itself to its contents measures
  // again at every layout while a tree of a thousand tables is being built.
  header()->setSectionResizeMode(0, QHeaderView::Interactive);
  // Restoring a reloaded tree expands many nodes at once: one refit for all.
  const auto refit = [this] {
    // The flag folds a burst into one refit: fifty nodes expanded before control returns to the
    // event loop queue one timer, not fifty.
    if (widthPending_) return;
    widthPending_ = true;
    QTimer::singleShot(0, this, [this] {
      // Cleared when the timer fires, so that the next expand or collapse can queue a refit again.
      widthPending_ = false;
      resizeColumnToContents(0);
    });
  };
  connect(this, &QTreeWidget::itemExpanded, this, refit);
  connect(this, &QTreeWidget::itemCollapsed, this, refit);
  setFont(explorerFont());
  // The selected node stays marked while the user types in a query tab.
  QPalette p = palette();
  p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
  p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(p);

  // The menu belongs to this widget and the actions to the menu, so none of them is deleted by
  // hand. PopupMenuPopup chooses which ones show.
  popupMenu_ = new QMenu(this);
  tableContent_ = popupMenu_->addAction(QStringLiteral("Table Content"), this, &TProjectExplorer::ShowTableContent);
  popupMenu_->addSeparator();
  algebraicSchema_ =
      popupMenu_->addAction(QStringLiteral("Algebraic Schema"), this, &TProjectExplorer::ShowAlgebraicDefinition);
  sqlDefinition_ = popupMenu_->addAction(QStringLiteral("SQL Definition"), this, &TProjectExplorer::ShowSQLDefinition);
  popupMenu_->addSeparator();
  // Delete stands apart from the items that only show: after its own
  // separator, with a picture of its own, and it asks naming what it drops.
  editExercise_ = popupMenu_->addAction(QStringLiteral("Edit"), this, &TProjectExplorer::EditExercise);
  renameExercise_ = popupMenu_->addAction(QStringLiteral("Rename"), this, &TProjectExplorer::RenameExercise);
  delete_ = popupMenu_->addAction(QIcon(QStringLiteral(":/zelqa/explorer/delete.svg")), QStringLiteral("Delete"), this,
                                  &TProjectExplorer::MDeleteClick);
  // The clicked item is not passed on: DBExplorerDblClick works on the current item, as it does
  // when a key calls it.
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { DBExplorerDblClick(); });
}

void TProjectExplorer::mousePressEvent(QMouseEvent *event) {
  // A right click selects the node under the pointer before the menu opens.
  if (event->button() == Qt::RightButton)
    if (QTreeWidgetItem *node = itemAt(event->position().toPoint())) setCurrentItem(node);
  QTreeWidget::mousePressEvent(event);
}

// Delete counts only with no modifier at all, so Shift+Delete goes on to the base class. Return
// and Enter are taken only on a stored query or an exercise; on other nodes the tree handles them.
void TProjectExplorer::keyPressEvent(QKeyEvent *event) {
  const QTreeWidgetItem *node = currentItem();
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && isDeletableNode(node)) {
    MDeleteClick();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (isStoredQueryNode(node) || isObjectUnder(node, "Exercises"))) {
    DBExplorerDblClick();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void TProjectExplorer::contextMenuEvent(QContextMenuEvent *event) {
  if (event->reason() == QContextMenuEvent::Mouse)
    if (QTreeWidgetItem *node = itemAt(event->pos())) setCurrentItem(node);
  // A click on the empty area selects nothing, so the menu then serves the node that was current
  // before; with no current node there is no menu.
  if (!currentItem()) return;
  PopupMenuPopup();
  // A menu asked for by the keyboard has no useful pointer position, so it opens at the lower left
  // corner of the node. The rectangle is in viewport coordinates, hence the mapping through
  // viewport().
  const QRect r = visualItemRect(currentItem());
  const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                 : viewport()->mapToGlobal(r.bottomLeft());
  popupMenu_->popup(at);
}

// Uses the same predicates as the commands, so an item that shows is one whose command accepts the
// node. A rule changed for one changes for both. With no current node the items keep their last
// visibility.
void TProjectExplorer::PopupMenuPopup() {
  const QTreeWidgetItem *node = currentItem();
  if (!node) return;
  tableContent_->setVisible(isTableContentNode(node));
  algebraicSchema_->setVisible(isTableContentNode(node));
  sqlDefinition_->setVisible(isSQLDefinitionNode(node));
  delete_->setVisible(isDeletableNode(node));
  editExercise_->setVisible(isObjectUnder(node, "Exercises"));
  renameExercise_->setVisible(isObjectUnder(node, "Exercises"));
}

void TProjectExplorer::EditExercise() {
  const QTreeWidgetItem *node = currentItem();
  if (!isObjectUnder(node, "Exercises")) return;
  // The caption also carries the exercise's state, so the plain name comes from ExerciseNameRole.
  const QString name = node->data(0, ExerciseNameRole).toString();
  guarded([&] {
    // The prompt works on this local copy, so a cancelled dialog leaves the project as it was.
    TExercise exercise;
    if (!findProjectExercise(name, exercise)) return;
    if (!dialogs().PromptText(QStringLiteral("Edit Exercise"), QStringLiteral("What the student is asked :"),
                              exercise.Statement))
      return;
    storeProjectExercise(exercise, true);
    ReloadProjectTree(this);
  });
}

void TProjectExplorer::RenameExercise() {
  const QTreeWidgetItem *node = currentItem();
  if (!isObjectUnder(node, "Exercises")) return;
  const QString name = node->data(0, ExerciseNameRole).toString();
  // Holds the present name when the prompt opens and the answer after it; name keeps the old one
  // for the lookup and the closing of tabs.
  QString to = name;
  if (!dialogs().PromptText(QStringLiteral("Rename Exercise"), QStringLiteral("Exercise name :"), to)) return;
  to = to.trimmed();
  guarded([&] {
    if (!renameExercise(name, to)) {
      Alert(QStringLiteral("An exercise named %1 already exists").arg(to));
      return;
    }
    // Tabs are found by name, so those under the old name are closed. An answer that differs only
    // by surrounding spaces equals the old name after trimming and closes nothing.
    if (host_ && to != name) host_->CloseTabs(name);
    ReloadProjectTree(this);
  });
}

void TProjectExplorer::ShowTableContent() {
  if (!host_) return;  // a tree without a main window only shows
  const QTreeWidgetItem *node = currentItem();
  if (!isTableContentNode(node)) return;
  const QString T = node->text(0);
  guarded([&] {
    TQueryPage *page = host_->NewQuerySQL(T + QStringLiteral("_Content"));
    if (!page) return;
    // The order matters: the workspace gets its text first, the page then shows it, and only then
    // is it run.
    page->workspace().loadTableContent(T);
    page->showLoadedText();
    page->Executer();
  });
}

// The text is looked up before a tab is opened, so an object that is no longer in the model opens
// no empty tab.
void TProjectExplorer::ShowSQLDefinition() {
  if (!host_) return;
  const QTreeWidgetItem *node = currentItem();
  if (!isSQLDefinitionNode(node)) return;
  const QString name = node->text(0);
  QString caption, text;
  bool found = false;
  if (isObjectUnder(node, "Tables")) {
    const int t = LocateTable(name);
    if ((found = t >= 0)) {
      caption = QStringLiteral("Table_") + name + QStringLiteral("_SQL");
      text = CurrentProject.Tables[t].SQL;
    }
  } else if (isObjectUnder(node, "Views")) {
    const int v = LocateView(name);
    if ((found = v >= 0)) {
      caption = QStringLiteral("View_") + name + QStringLiteral("_SQL");
      text = CurrentProject.Views[v].SQL;
    }
  } else {
    // What remains is a trigger or an index, as isSQLDefinitionNode has let nothing else through.
    // It is searched only within its own table, and the first match wins.
    const int t = LocateTable(owningTable(node));
    const bool trigger = isEntryUnder(node, "Triggers");
    if (t >= 0) {
      const TTable &table = CurrentProject.Tables[t];
      if (trigger) {
        for (const TTrigger &g : table.Triggers)
          if (!found && sameTextAscii(g.Name, name)) found = true, text = g.SQL;
      } else {
        for (const TIndex &i : table.Indexes)
          if (!found && sameTextAscii(i.Name, name)) found = true, text = i.SQL;
      }
    }
    // The prefix tells the kinds apart: trigger "audit" gives Trigger_audit_SQL, and an index of
    // that name gives Index_audit_SQL.
    caption = (trigger ? QStringLiteral("Trigger_") : QStringLiteral("Index_")) + name + QStringLiteral("_SQL");
  }
  if (!found) return;
  guarded([&] {
    if (TQueryPage *page = host_->NewQuerySQL(caption)) {
      page->workspace().loadDefinition(text);
      page->showLoadedText();
    }
  });
}

// Only tables pass, by the same rule as Table Content. Table "Orders" opens as
// Table_Orders_Algebra.
void TProjectExplorer::ShowAlgebraicDefinition() {
  if (!host_) return;
  const QTreeWidgetItem *node = currentItem();
  if (!isTableContentNode(node)) return;
  const QString T = node->text(0);
  const int t = LocateTable(T);
  if (t < 0) return;
  const QString text = CurrentProject.Tables[t].Algebraic;
  guarded([&] {
    if (TQueryPage *page = host_->NewQueryAlgebra(QStringLiteral("Table_") + T + QStringLiteral("_Algebra"))) {
      page->workspace().loadDefinition(text);
      page->showLoadedText();
    }
  });
}

void TProjectExplorer::openExercise(const QString &name) {
  // Calling an empty std::function throws, so with no handler set the request is dropped quietly.
  if (OpenExercise) guarded([&] { OpenExercise(name); });
}

void TProjectExplorer::DBExplorerDblClick() {
  if (!host_) return;
  const QTreeWidgetItem *node = currentItem();
  if (isObjectUnder(node, "Exercises")) {
    openExercise(node->data(0, ExerciseNameRole).toString());
    return;
  }
  if (!isStoredQueryNode(node)) return;
  const QString name = node->text(0);
  const int r = locateStoredQuery(name);
  if (r < 0) return;
  // A copy, not a reference, so it stays usable even if the list of queries changes while the tab
  // is being opened.
  const TRequete requete = CurrentProject.Requetes[r];
  guarded([&] {
    // One tab per name: when it exists, nothing is loaded again over what it holds.
    if (host_->TabExists(name)) return;
    // Kinds other than "ALGEBRA" open in an SQL page.
    TQueryPage *page = requete.Kind == QLatin1String("ALGEBRA") ? host_->NewQueryAlgebra(name)
                                                                : host_->NewQuerySQL(name);
    if (!page) return;
    page->workspace().loadStoredQuery(name, requete.Content);
    page->showLoadedText();
    host_->setCurrentCaption(name);
  });
}

void TProjectExplorer::MDeleteClick() {
  if (!host_) return;
  QTreeWidgetItem *node = currentItem();
  if (!isDeletableNode(node)) return;
  const QString category = parentCaption(node);
  // The question names what goes, so a slip of the selection cannot drop the wrong table.
  QString what;
  if (category == QLatin1String("Tables"))
    what = QStringLiteral("the table");
  else if (category == QLatin1String("Views"))
    what = QStringLiteral("the view");
  else if (category == QLatin1String("Algebraic Queries"))
    what = QStringLiteral("the algebraic query");
  else if (category == QLatin1String("SQL Queries"))
    what = QStringLiteral("the SQL query");
  else if (category == QLatin1String("Exercises"))
    what = QStringLiteral("the exercise");
  else
    return;
  const QString shown = category == QLatin1String("Exercises") ? node->data(0, ExerciseNameRole).toString() : node->text(0);
  // The two-argument form of arg fills both places in one pass, so a name that itself contains
  // "%1" comes out unchanged.
  if (!Ask(QStringLiteral("Do you want to delete %1 %2 ?").arg(what, shown))) return;
  // After a success the node may already be deleted, so nothing below may touch it. After a
  // failure the message has been shown and the model needs no reload.
  if (!deleteNode(node)) return;
  // The model would otherwise keep offering the deleted object to the
  // diagram, the content command and the workspaces' name lookups.
  guarded([&] { host_->ReloadProject(); });
}

// Expects a level-2 node whose group MDeleteClick has recognised: the last SQL branch takes what
// is neither a table nor a view for a stored query. Returns true only when the object itself is
// gone.
bool TProjectExplorer::deleteNode(QTreeWidgetItem *node) {
  const QString category = parentCaption(node);
  const QString name = node->text(0);
  const bool query = isStoredQueryNode(node);
  if (category == QLatin1String("Exercises")) {
    const QString exercise = node->data(0, ExerciseNameRole).toString();
    try {
      removeExercise(exercise);
    } catch (const ZelqaError &e) {
      dialogs().ShowError(e.message());
      return false;
    }
    // The exercise is already removed here, so trouble in closing its tabs gives a message but
    // still counts as a deletion. Its node stays in the tree until the reload.
    guarded([&] { host_->CloseTabs(exercise); });
    return true;
  }
  if (!DM.Connect(true)) {
    dialogs().ShowError(DM.lastError());
    return false;
  }
  try {
    // An identifier cannot be a bound parameter, so table and view names go through
    // quoteIdentifier; the query's name is a value and is bound.
    if (category == QLatin1String("Tables"))
      DM.execQ(QStringLiteral("DROP TABLE ") + quoteIdentifier(name));
    else if (category == QLatin1String("Views"))
      DM.execQ(QStringLiteral("DROP VIEW ") + quoteIdentifier(name));
    else
      DM.execQ(QStringLiteral("delete from zelqa_queries where name=:name"), {{QStringLiteral("name"), name}});
  } catch (const ZelqaError &e) {
    // Disconnects before the message, so the connection is not held while the dialog waits for the
    // user.
    DM.Disconnect();
    dialogs().ShowError(e.message());
    return false;
  }
  DM.Disconnect();
  if (query) guarded([&] { host_->CloseTabs(name); });
  // Deleting the item also takes it and its children out of the tree. The names used above are
  // copies, so they don't depend on it.
  delete node;
  return true;
}
