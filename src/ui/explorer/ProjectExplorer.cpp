#include "ProjectExplorer.h"

#include "project/Project.h"

TProjectExplorer::TProjectExplorer(TWorkbench *host, QWidget *parent) : QTreeWidget(parent), host_(host) {
  setHeaderHidden(true);
}

void LoadProject(QTreeWidget *Tree) {
  Tree->clear();
  if (!CurrentProject.Exists) return;
  auto *root = new QTreeWidgetItem(Tree, {CurrentProject.Name});
  for (const char *group : {"Tables", "Views", "Algebraic Queries", "SQL Queries"})
    new QTreeWidgetItem(root, {QString::fromLatin1(group)});
  root->setExpanded(true);
}
