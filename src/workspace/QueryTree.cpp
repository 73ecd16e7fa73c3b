#include "QueryTree.h"

#include <QSet>
#include <QStringList>

namespace {
bool isRelationParam(const TOperation &op, int n) {
  return n < op.Params.size() && op.Params.at(n).ParamType == QLatin1String("relation");
}

TTreeNode relationLeaf(const QString &text) {
  TTreeNode leaf;
  leaf.Text = text;
  leaf.Shape = TNodeShape::Rectangle;
  return leaf;
}

// `visited` keeps a damaged parent chain from recursing for ever.
void AddChilds(const TQuery &Q, QList<TTreeNode> &into, int AParent, QSet<int> &visited) {
  for (int i = 0; i < Q.Operations.size(); ++i) {
    const TOperation &op = Q.Operations.at(i);
    if (op.Parent != AParent || visited.contains(i)) continue;
    visited.insert(i);
    TTreeNode node;
    setNodeKind(Q, i, node);
    if (HasChilds(Q, i)) AddChilds(Q, node.Children, i, visited);
    if (isRelationParam(op, 0)) node.Children << relationLeaf(op.Params.at(0).Name);
    const TOperator *o = findOperator(op.Name);
    const bool readsOneRelation = o && !o->hasTwoOperands();
    if (!readsOneRelation && isRelationParam(op, 1)) node.Children << relationLeaf(op.Params.at(1).Name);
    into << node;
  }
}
}  // namespace

bool HasChilds(const TQuery &Q, int CParent) {
  for (const TOperation &op : Q.Operations)
    if (op.Parent == CParent) return true;
  return false;
}

void setNodeKind(const TQuery &Q, int indice, TTreeNode &node) {
  const TOperation &op = Q.Operations.at(indice);
  const TOperator *o = findOperator(op.Name);
  const QString detail = o && o->TreeDetail ? o->TreeDetail(op) : QString();
  node.Text = QString::number(op.Id) + QLatin1String(": ") + op.Name + QChar(0x000D) + detail;
  node.Shape = o ? o->TreeShape : TNodeShape::Ellipse;
  node.Operation = indice;
}

QList<TTreeNode> BuildQueryTree(const TQuery &Q) {
  QList<TTreeNode> roots;
  QSet<int> visited;
  AddChilds(Q, roots, -1, visited);
  return roots;
}

QString nodeShapeName(TNodeShape shape) {
  switch (shape) {
    case TNodeShape::Rectangle: return QStringLiteral("rectangle");
    case TNodeShape::RoundedRectangle: return QStringLiteral("rounded rectangle");
    case TNodeShape::Diamond: return QStringLiteral("diamond");
    case TNodeShape::Ellipse: return QStringLiteral("ellipse");
  }
  return QString();
}
