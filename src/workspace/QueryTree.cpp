#include "QueryTree.h"

#include <QSet>
#include <QStringList>

namespace {
QString paramText(const TOperation &op, int n) { return n < op.Params.size() ? op.Params.at(n).Name : QString(); }

bool isRelationParam(const TOperation &op, int n) {
  return n < op.Params.size() && op.Params.at(n).ParamType == QLatin1String("relation");
}

QString joined(const TOperation &op, int from, int to) {
  QStringList parts;
  for (int i = from; i <= to && i < op.Params.size(); ++i) parts << op.Params.at(i).Name;
  return parts.join(QLatin1Char(','));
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
    const bool readsOneRelation = op.Name == QLatin1String("restrict") || op.Name == QLatin1String("project") ||
                                  op.Name == QLatin1String("agregat");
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
  const int n = int(op.Params.size());
  QString detail;
  TNodeShape shape = TNodeShape::Ellipse;
  if (op.Name == QLatin1String("restrict")) {
    shape = TNodeShape::Diamond;
    detail = paramText(op, 1);
  } else if (op.Name == QLatin1String("project")) {
    shape = TNodeShape::RoundedRectangle;
    detail = joined(op, 1, n - 1);
  } else if (op.Name == QLatin1String("agregat")) {
    shape = TNodeShape::Rectangle;
    if (n == 3)
      detail = paramText(op, 1) + QLatin1Char('(') + paramText(op, 2) + QLatin1Char(')');
    else if (n > 3)
      detail = joined(op, 1, n - 3) + QLatin1String(" : ") + paramText(op, n - 2) + QLatin1Char('(') +
               paramText(op, n - 1) + QLatin1Char(')');
  } else if (op.Name == QLatin1String("join") || op.Name == QLatin1String("sjoin") || op.Name == QLatin1String("xjoin")) {
    shape = TNodeShape::Rectangle;
    if (n == 3) detail = paramText(op, 2);
  }
  node.Text = QString::number(op.Id) + QLatin1String(": ") + op.Name + QChar(0x000D) + detail;
  node.Shape = shape;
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
