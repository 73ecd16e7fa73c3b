/*
 * Sets up the query tab for SQL and adds a command that runs a single statement or the selected
 * text. The command hands positions in the editor to the workspace, whose work runs inside
 * executeWith.
 */
#include "SqlQueryPage.h"

#include "QueryEditor.h"

#include "workspace/CodeBlocks.h"
#include "workspace/SqlWorkspace.h"

#include <QAction>
#include <QTabWidget>

TSqlQueryPage::TSqlQueryPage(QWidget *parent) : TQueryPageBase(std::make_unique<TFQuerySQL>(), parent) {
  setupKind(SQLStyle, sqlCodeBlocks(), 80, false);
  addOperationsMenu(sqlOperationEntries(), false);
  QueryEditor->setEmptyHint(QStringLiteral(
      "F5 Execute \u00b7 Ctrl+Return the statement under the caret \u00b7 F4 check every statement \u00b7 "
      "Ctrl+Space completion \u00b7 HELP \u2192 Help: the language guide"));
  PC->setTabVisible(int(TResultPage::Tree), false);
  // The tab's own keys: they act wherever the focus is inside the tab.
  RunStatementAction = new QAction(QStringLiteral("Execute Statement"), this);
  RunStatementAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                                    QKeySequence(Qt::SHIFT | Qt::Key_F5)});
  RunStatementAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(RunStatementAction);
  connect(RunStatementAction, &QAction::triggered, this, &TSqlQueryPage::ExecuteStatement);
}

void TSqlQueryPage::ExecuteStatement() {
  // A start during a run is dropped, so the workspace is not entered twice.
  if (isRunning()) return;
  syncToWorkspace();
  // Without a selection both ends stay at the caret; a selection replaces both.
  TCaret from = QueryEditor->caret(), to = from;
  if (QueryEditor->hasSelectedText()) QueryEditor->getSelection(&from.Line, &from.Column, &to.Line, &to.Column);
  // The cast holds because the constructor hands the base a TFQuerySQL.
  auto &sql = static_cast<TFQuerySQL &>(*Ws);
  executeWith([&] { return sql.executeStatement(from, to); });
}
