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
  // What the chart shows: for an operation the variable its line assigned (if
  // any), the symbol beside the operation's name and the detail, one a line;
  // empty for a leaf, which shows Text.
  QString Label;
  QString ToolTip;   // the node's full text
  QString Variable;  // the variable whose line the operation is, or empty
  TNodeShape Shape = TNodeShape::Rectangle;
  int Operation = -1;  // index in TQuery::Operations; -1 for a relation leaf
  QList<TTreeNode> Children;
};

// The roots (normally one) of the tree of Q.Operations. The variables are read
// from Q.Query: an operation whose text is the expression of a line, its
// variables replaced, is labelled with that line's variable.
QList<TTreeNode> BuildQueryTree(const TQuery &Q);

// Text and shape of the node of operation `indice`.
void setNodeKind(const TQuery &Q, int indice, TTreeNode &node);
bool HasChilds(const TQuery &Q, int CParent);

QString nodeShapeName(TNodeShape shape);  // "rectangle", "rounded rectangle", "diamond", "ellipse"
