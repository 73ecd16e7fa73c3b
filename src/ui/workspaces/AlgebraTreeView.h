#pragma once
// The "Algebraic Tree" page: the workspace's tree of nodes drawn as an
// organisation chart, with its orientation toggle and picture export.

#include "workspace/QueryTree.h"

#include <QGraphicsView>

class TAlgebraTreeView : public QGraphicsView {
  Q_OBJECT
 public:
  explicit TAlgebraTreeView(QWidget *parent = nullptr);
  // Draws `roots`; `title` names the exported picture.
  void showTree(const QList<TTreeNode> &roots, const QString &title);
  void toggleOrientation();  // BOrientation
  void exportPicture();      // BExport
};
