#include "AlgebraTreeView.h"

TAlgebraTreeView::TAlgebraTreeView(QWidget *parent) : QGraphicsView(parent) {}
void TAlgebraTreeView::showTree(const QList<TTreeNode> &, const QString &) {}
void TAlgebraTreeView::toggleOrientation() {}
void TAlgebraTreeView::exportPicture() {}
