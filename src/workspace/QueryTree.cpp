/*
 * Turns the flat list of operations, where each names its parent by index, into nested nodes.
 * BuildQueryTree first maps the expression of each line to its variable, then AddChilds descends
 * from parent -1, scanning the whole list again at each level. A node is complete, children
 * included, before it is appended to its parent's list.
 */
#include "QueryTree.h"

#include "core/Parser.h"
#include "core/Requete.h"
#include "core/Tools.h"
#include "core/ZelqaError.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace {
bool isRelationParam(const TOperation &op, int n) {
  return n < op.Params.size() && op.Params.at(n).ParamType == QLatin1String("relation");
}

TTreeNode relationLeaf(const QString &text) {
  TTreeNode leaf;
  leaf.Text = text;
  leaf.ToolTip = text;
  leaf.Shape = TNodeShape::Rectangle;
  return leaf;
}

// The variable of each line by its expression (ASCII lower case), variables
// replaced as the decomposition saw them; the first line wins.
using TVariableNames = QHash<QString, QString>;

TVariableNames variableNames(const TQuery &Q) {
  TVariableNames names;
  if (!Q.Query) return names;
  // A copy, because the substitution works on the list it is given and the query's own lines must
  // stay as they are.
  QStringList lines = *Q.Query;
  try {
    ReplaceVariablesInExpression(lines);
  } catch (const ZelqaError &) {
    return names;  // a substitution past the limits: the nodes go without variables
  }
  for (const QString &line : lines) {
    const QString variable = getVariable(line);
    const QString expression = lowerAscii(trimSpaces(getExpression(line)));
    if (!variable.isEmpty() && !expression.isEmpty() && !names.contains(expression))
      names.insert(expression, variable);
  }
  return names;
}

void labelNode(const TOperation &op, const QString &variable, const QString &detail, TTreeNode &node) {
  const TOperator *o = findOperator(op.Name);
  QStringList lines;
  if (!variable.isEmpty()) lines << variable;
  // A no-break space keeps the symbol beside its name when the node is narrow.
  lines << (o ? o->Symbol + QChar(0x00A0) + o->Name : op.Name);
  if (!detail.isEmpty()) lines << detail;
  node.Variable = variable;
  node.Label = lines.join(QLatin1Char('\n'));
  // Variable A, expression E and alias X give the tooltip "A <- E:X".
  QString text = op.Expression;
  if (!op.Alias.isEmpty()) text += QLatin1Char(':') + op.Alias;
  node.ToolTip = variable.isEmpty() ? text : variable + QLatin1String(" <- ") + text;
}

// `visited` keeps a damaged parent chain from recursing for ever.
void AddChilds(const TQuery &Q, const TVariableNames &variables, QList<TTreeNode> &into, int AParent,
               QSet<int> &visited) {
  for (int i = 0; i < Q.Operations.size(); ++i) {
    const TOperation &op = Q.Operations.at(i);
    // Parent is an index into Operations, not an Id: parents -1, 0, 0 give one root with two
    // children. An operation whose chain of parents does not lead to -1 gets no node.
    if (op.Parent != AParent || visited.contains(i)) continue;
    visited.insert(i);
    TTreeNode node;
    setNodeKind(Q, i, node);
    const TOperator *o = findOperator(op.Name);
    // The key must be built as in variableNames, trimmed and in ASCII lower case, or the variables
    // are not found.
    labelNode(op, variables.value(lowerAscii(trimSpaces(op.Expression))),
              o && o->TreeDetail ? o->TreeDetail(op) : QString(), node);
    if (HasChilds(Q, i)) AddChilds(Q, variables, node.Children, i, visited);
    // Leaves follow the child operations, so a relation as first operand is still placed after an
    // operation that is the second.
    if (isRelationParam(op, 0)) node.Children << relationLeaf(op.Params.at(0).Name);
    // An unknown operator may read two relations, so its second parameter is tried as well.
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

// The index must be valid, as it is not checked here. Without a detail the text ends with the
// carriage return.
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
  AddChilds(Q, variableNames(Q), roots, -1, visited);
  return roots;
}

QString nodeShapeName(TNodeShape shape) {
  switch (shape) {
    case TNodeShape::Rectangle: return QStringLiteral("rectangle");
    case TNodeShape::RoundedRectangle: return QStringLiteral("rounded rectangle");
    case TNodeShape::Diamond: return QStringLiteral("diamond");
    case TNodeShape::Ellipse: return QStringLiteral("ellipse");
  }
  // Reached only by a value outside the enumeration.
  return QString();
}
