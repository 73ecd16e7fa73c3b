#pragma once
// The "Algebraic Tree" page: the workspace's tree of nodes drawn as an
// organisation chart, sideways at first, with its orientation toggle and
// picture export beside it.

#include "OrgChart.h"

class QToolButton;

class TAlgebraTreeView : public TOrgChart {
  Q_OBJECT
 public:
  explicit TAlgebraTreeView(QWidget *parent = nullptr);
  // Draws `roots`, everything expanded; `title` names the exported picture.
  void showTree(const QList<TTreeNode> &roots, const QString &title);
  void toggleOrientation();  // BOrientation
  // BExport: asks where to save the whole tree (PNG, BMP or SVG) and saves it;
  // an unwritable file is reported through Alert.
  void exportPicture();
  // The tab's font of points s: the nodes take max(s - 3, 10).
  void applyFont(const QFont &font);

  QToolButton *BOrientation = nullptr;
  QToolButton *BExport = nullptr;
  // What the last picture export said in the status line.
  QString LastExportMessage;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

 private:
  void fitTree();
  bool pendingFit_ = false;
  QWidget *panel_ = nullptr;
  QString title_;
};
