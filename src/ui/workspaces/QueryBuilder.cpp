/*
 * A widget in which relations and set operations are combined into trees on an editable chart.
 * nodes_ holds the nodes by id with their parent and child links, roots_ the top nodes in order,
 * and each edit ends in redraw(), which gives the chart a fresh copy. The chart knows nodes only
 * by index paths, so its signals pass through nodeAt() to get ids before anything is changed. A
 * path fits only the tree last drawn, so a changed model must be redrawn before the next signal is
 * handled.
 */
#include "QueryBuilder.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>
#include <QVBoxLayout>

TFQueryBuilder *FQueryBuilder = nullptr;

TFQueryBuilder::TFQueryBuilder(QWidget *parent) : QWidget(parent) {
  // Registers the icons under ":/results/" when the resources are linked from a static library; it
  // has to run before the buttons load them.
  Q_INIT_RESOURCE(results);
  setObjectName(QStringLiteral("FQueryBuilder"));
  setWindowTitle(QStringLiteral("FQueryBuilder"));
  resize(678, 375);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(11);
  setFont(f);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *top = new QWidget(this);
  top->setFixedHeight(41);
  outer->addWidget(top);
  auto *middle = new QHBoxLayout;
  middle->setContentsMargins(0, 0, 0, 0);
  middle->setSpacing(0);
  outer->addLayout(middle, 1);
  auto *left = new QWidget(this);
  // With 185 fixed on either side, the initial width of 678 leaves 308 for the canvas.
  left->setFixedWidth(185);
  middle->addWidget(left);
  Plan = new TOrgChart(this);
  Plan->setAccessibleName(QStringLiteral("Query builder canvas"));
  Plan->setOrientation(TOrgChart::TOrientation::Upright);
  middle->addWidget(Plan, 1);
  auto *right = new QWidget(this);
  right->setFixedWidth(185);
  auto *buttons = new QVBoxLayout(right);
  auto makeButton = [&](const QString &name, const QString &icon, const QString &tip) {
    auto *b = new QToolButton(right);
    b->setObjectName(name);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(32, 32));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    buttons->addWidget(b, 0, Qt::AlignHCenter);
    return b;
  };
  BOrientation = makeButton(QStringLiteral("BOrientation"), QStringLiteral(":/results/relation.svg"),
                            QStringLiteral("Add the relations assure and contrat"));
  JvXPButton1 = makeButton(QStringLiteral("JvXPButton1"), QStringLiteral(":/results/union.svg"),
                           QStringLiteral("Join the first two trees by a union"));
  buttons->addStretch();
  middle->addWidget(right);

  connect(BOrientation, &QToolButton::clicked, this, [this] { BOrientationClick(); });
  connect(JvXPButton1, &QToolButton::clicked, this, [this] { JvXPButton1Click(); });
  Plan->setEditable(true);
  connect(Plan, &TOrgChart::nodeDoubleClicked, Plan, &TOrgChart::editNodeText);
  connect(Plan, &TOrgChart::nodeTextEdited, this,
          [this](const QList<int> &path, const QString &text) { setNodeText(nodeAt(path), text); });
  // An empty target path becomes -1, which moveNode() takes as the canvas. An unknown source also
  // becomes -1, which is not a node id, and the move is refused.
  connect(Plan, &TOrgChart::nodeDropped, this,
          [this](const QList<int> &from, const QList<int> &onto) { moveNode(nodeAt(from), nodeAt(onto)); });
}

TFQueryBuilder::TNodeId TFQueryBuilder::InsertRelation(const QString &name) {
  const TNodeId id = nextId_++;
  nodes_.insert(id, TNode{name, TNodeShape::Rectangle, {}, -1});
  roots_ << id;
  redraw();
  return id;
}

// Follows the parent links up to a root, whose parent is -1. A node is not above itself, so
// callers test equality separately. The walk ends only because the links never form a ring.
bool TFQueryBuilder::isAbove(TNodeId ancestor, TNodeId node) const {
  for (TNodeId p = nodes_.value(node).Parent; p != -1; p = nodes_.value(p).Parent)
    if (p == ancestor) return true;
  return false;
}

// The id must exist, as operator[] would otherwise add an entry. Afterwards the node is in no
// list, and the caller must link it to a parent or to roots_ before redrawing.
void TFQueryBuilder::detach(TNodeId id) {
  TNode &n = nodes_[id];
  if (n.Parent == -1)
    roots_.removeOne(id);
  else
    nodes_[n.Parent].Children.removeOne(id);
  n.Parent = -1;
}

// Returns -1 and changes nothing when an operand is unknown, both are the same, or one lies within
// the other. Operands need not be roots; detach() takes them from wherever they are.
TFQueryBuilder::TNodeId TFQueryBuilder::InsertSetOperation(TNodeId left, TNodeId right, const QString &operation) {
  if (!nodes_.contains(left) || !nodes_.contains(right) || left == right || isAbove(left, right) ||
      isAbove(right, left))
    return -1;
  const TNodeId id = nextId_++;
  nodes_.insert(id, TNode{operation, TNodeShape::Ellipse, {}, -1});
  roots_ << id;
  // The order left, right becomes the order of the children. With roots A, B, C, a union of A and
  // B leaves C and then the union.
  for (TNodeId operand : {left, right}) {
    detach(operand);
    nodes_[operand].Parent = id;
    nodes_[id].Children << operand;
  }
  redraw();
  return id;
}

// Each click adds two more roots with the same names; only their ids differ.
void TFQueryBuilder::BOrientationClick() {
  InsertRelation(QStringLiteral("assure"));
  InsertRelation(QStringLiteral("contrat"));
}

void TFQueryBuilder::JvXPButton1Click() {
  // The operands are read before the new node joins the roots.
  if (roots_.size() < 2) return;
  // The result goes to the end of the roots, so with A, B, C a second click joins C, now first,
  // with the earlier union.
  InsertSetOperation(roots_.at(0), roots_.at(1), QStringLiteral("union"));
}

// Copies the subtree by recursion. Label and ToolTip are not set here.
TTreeNode TFQueryBuilder::treeOf(TNodeId id) const {
  const TNode &n = nodes_[id];
  TTreeNode t;
  t.Text = n.Text;
  t.Shape = n.Shape;
  for (TNodeId c : n.Children) t.Children << treeOf(c);
  return t;
}

// The order of roots_ and Children is kept, since nodeAt() reads the chart's paths as indexes into
// these lists.
QList<TTreeNode> TFQueryBuilder::tree() const {
  QList<TTreeNode> out;
  for (TNodeId id : roots_) out << treeOf(id);
  return out;
}

void TFQueryBuilder::setNodeText(TNodeId id, const QString &text) {
  if (!nodes_.contains(id)) return;
  nodes_[id].Text = text;
  redraw();
}

// The first index picks a root and each further one a child: {1, 0} is the first child of the
// second root. An empty path or an index out of range gives -1.
TFQueryBuilder::TNodeId TFQueryBuilder::nodeAt(const QList<int> &path) const {
  if (path.isEmpty() || path.first() < 0 || path.first() >= roots_.size()) return -1;
  TNodeId id = roots_.at(path.first());
  for (int k = 1; k < path.size(); ++k) {
    const QList<TNodeId> &children = nodes_[id].Children;
    if (path[k] < 0 || path[k] >= children.size()) return -1;
    id = children.at(path[k]);
  }
  return id;
}

// A node cannot go under itself or its own descendant, which would close the links into a ring: a
// union over A cannot be moved under A. The moved node becomes the last child or last root, even
// when its parent stays the same.
bool TFQueryBuilder::moveNode(TNodeId id, TNodeId under) {
  if (!nodes_.contains(id) || id == under || (under != -1 && (!nodes_.contains(under) || isAbove(id, under))))
    return false;
  detach(id);
  if (under == -1) {
    roots_ << id;
  } else {
    nodes_[id].Parent = under;
    nodes_[under].Children << id;
  }
  redraw();
  return true;
}

// setRoots() forgets which nodes were collapsed, so every edit shows the whole tree expanded.
void TFQueryBuilder::redraw() { Plan->setRoots(tree()); }
