#pragma once
// The algebraic tree of a decomposed query as plain data: one node per
// operation, with the relations it reads as leaves. The tab draws it as an
// organisation chart.

#include "core/Operators.h"
#include "core/Structures.h"

#include <QList>
#include <QString>

struct TTreeNode {
  QString Text;  // "Id: name" + CR + detail for an operation; the relation as written for a leaf
  TNodeShape Shape = TNodeShape::Rectangle;
  int Operation = -1;  // index in TQuery::Operations; -1 for a relation leaf
  QList<TTreeNode> Children;
};

// The roots (normally one) of the tree of Q.Operations.
QList<TTreeNode> BuildQueryTree(const TQuery &Q);

// Text and shape of the node of operation `indice`.
void setNodeKind(const TQuery &Q, int indice, TTreeNode &node);
bool HasChilds(const TQuery &Q, int CParent);

QString nodeShapeName(TNodeShape shape);  // "rectangle", "rounded rectangle", "diamond", "ellipse"
