#pragma once
// TFQueryBuilder: the visual query builder window, created hidden at start-up.
// An algebraic expression is drawn as a tree: relations as rectangles, a set
// operation as an ellipse over its two operands. No command shows it yet; its
// two buttons build a sample tree.

#include "OrgChart.h"

#include <QHash>
#include <QWidget>

class QToolButton;

class TFQueryBuilder : public QWidget {
  Q_OBJECT
 public:
  explicit TFQueryBuilder(QWidget *parent = nullptr);

  // A node of the canvas, named by a number that stays its own while the node
  // moves under another; -1 names no node.
  using TNodeId = int;

  // A new root node with the name as its text, drawn as a rectangle.
  TNodeId InsertRelation(const QString &name);
  // A new root node with the operation as its text, drawn as an ellipse, with
  // `left` and then `right` moved under it (each keeps its own children).
  // Returns -1 and changes nothing unless both are distinct nodes of the
  // canvas and neither lies above the other.
  TNodeId InsertSetOperation(TNodeId left, TNodeId right, const QString &operation);

  void BOrientationClick();   // InsertRelation("assure"), then InsertRelation("contrat")
  void JvXPButton1Click();    // the first two roots as operands of "union"; nothing with fewer than two roots

  // The canvas as a tree, for drawing and for tests.
  QList<TTreeNode> tree() const;
  const QList<TNodeId> &rootNodes() const { return roots_; }
  QString nodeText(TNodeId id) const { return nodes_.value(id).Text; }
  // Edited in place on a double-click.
  void setNodeText(TNodeId id, const QString &text);
  // A node dropped on another goes under it as its last child; dropped on
  // the empty canvas it becomes the last root. False, with nothing changed,
  // when the target lies under the node itself.
  bool moveNode(TNodeId id, TNodeId under);
  TNodeId nodeAt(const QList<int> &path) const;

  TOrgChart *Plan = nullptr;
  QToolButton *BOrientation = nullptr;
  QToolButton *JvXPButton1 = nullptr;

 private:
  struct TNode {
    QString Text;
    TNodeShape Shape = TNodeShape::Rectangle;
    QList<TNodeId> Children;
    TNodeId Parent = -1;
  };
  TTreeNode treeOf(TNodeId id) const;
  bool isAbove(TNodeId ancestor, TNodeId node) const;
  void detach(TNodeId id);
  void redraw();

  QHash<TNodeId, TNode> nodes_;
  QList<TNodeId> roots_;
  TNodeId nextId_ = 0;
};

extern TFQueryBuilder *FQueryBuilder;
