#include "SqlQueryPage.h"

#include "workspace/CodeBlocks.h"
#include "workspace/SqlWorkspace.h"

#include <QTabWidget>

TSqlQueryPage::TSqlQueryPage(QWidget *parent) : TQueryPageBase(std::make_unique<TFQuerySQL>(), parent) {
  setupKind(SQLStyle, sqlCodeBlocks(), 80, false);
  addOperationsMenu(sqlOperationEntries(), false);
  PC->setTabVisible(int(TResultPage::Tree), false);
}
