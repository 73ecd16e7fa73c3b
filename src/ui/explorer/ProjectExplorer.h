#pragma once
// The project explorer tree: a view of CurrentProject, rebuilt on request.

#include <QTreeWidget>

class TWorkbench;

class TProjectExplorer : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TProjectExplorer(TWorkbench *host, QWidget *parent = nullptr);

 private:
  TWorkbench *host_;
};

// Rebuilds the whole tree from CurrentProject (empty when no project is open).
void LoadProject(QTreeWidget *Tree);
