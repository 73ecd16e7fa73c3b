#pragma once
// An organisation chart of a tree of nodes on a QGraphicsView: what the
// algebraic tree page and the query builder draw on. The chart lays the tree
// out itself (every leaf its own place along the breadth, every parent centred
// over its children, so no two nodes overlap), draws each node in its shape
// with its text centred, and can paint the whole tree into a picture.

#include "workspace/QueryTree.h"

#include <QGraphicsView>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>

class QGraphicsRectItem;

class QPainter;

// Draws S centred in R: broken into lines at words (a word wider than R
// anywhere), each line centred, the block centred vertically when it fits.
// A line that would not fit whole is not drawn; when text is left over, the
// last drawn line ends with an ellipsis. A carriage return or line feed
// starts a new line. Returns the number of characters of S drawn. A null
// painter only measures.
int DrawTextCentered(QPainter *Canvas, const QRectF &R, const QString &S);

class TOrgChart : public QGraphicsView {
  Q_OBJECT
 public:
  enum class TOrientation { Sideways, Upright };  // sideways grows from left to right
  static constexpr qreal NodeWidth = 100;
  static constexpr qreal NodeHeight = 80;

  // Where a node ended up: `Path` is the child indexes from its root (the
  // root's own index first).
  struct TPlacedNode {
    QList<int> Path;
    QString Text;
    TNodeShape Shape = TNodeShape::Rectangle;
    QRectF Rect;  // in scene coordinates
    QString Label;    // drawn in the node; Text when the tree node has none
    QString ToolTip;  // Text when the tree node has none
  };

  explicit TOrgChart(QWidget *parent = nullptr);

  void setRoots(const QList<TTreeNode> &roots);  // everything expanded
  const QList<TTreeNode> &roots() const { return roots_; }
  void clear() { setRoots({}); }

  TOrientation orientation() const { return orientation_; }
  void setOrientation(TOrientation o);
  void toggleOrientation();

  // Hides or shows the children of the node at `path` (its expand button).
  void setExpanded(const QList<int> &path, bool expanded);
  bool isExpanded(const QList<int> &path) const { return !collapsed_.contains(path); }

  // The nodes as they are laid out now, in depth-first order.
  const QList<TPlacedNode> &placedNodes() const { return placed_; }
  // The rectangle of the scene the picture of the whole tree covers.
  QRectF pictureRect() const;
  // The title a picture carries above the tree; none when empty.
  void setPictureTitle(const QString &title) { pictureTitle_ = title; }
  const QString &pictureTitle() const { return pictureTitle_; }
  // The whole tree, whatever part of it is scrolled into view, on white, under
  // its title and without the expand buttons.
  QImage picture() const;
  // Saves the picture as BMP, PNG or SVG by the file's suffix; false with
  // `error` set when the file cannot be written.
  bool savePicture(const QString &fileName, QString &error) const;

  void setNodeFont(const QFont &font);
  const QFont &nodeFont() const { return nodeFont_; }

  // The node under a point of the viewport; empty where there is none.
  QList<int> nodeAt(const QPoint &viewportPoint) const;

  // With editing on, a node is dragged with a dashed outline and dropped on
  // another node or on the empty canvas (nodeDropped), and editNodeText puts
  // an edit line over a node (nodeTextEdited on Enter; Escape cancels).
  void setEditable(bool on);
  void editNodeText(const QList<int> &path);

 Q_SIGNALS:
  void nodeDoubleClicked(const QList<int> &path);
  // A node was clicked (not while the chart is being edited).
  void nodeClicked(const QList<int> &path);
  void nodeDropped(const QList<int> &path, const QList<int> &onto);  // onto empty: the canvas
  void nodeTextEdited(const QList<int> &path, const QString &text);

 protected:
  void wheelEvent(QWheelEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  void relayout();
  qreal titleHeight() const;
  void renderPicture(QPainter &p) const;
  qreal place(const TTreeNode &node, const QList<int> &path, int depth, qreal &nextBreadth);
  QRectF nodeRect(int depth, qreal breadthCentre) const;

  QList<TTreeNode> roots_;
  QList<TPlacedNode> placed_;
  QSet<QList<int>> collapsed_;
  TOrientation orientation_ = TOrientation::Sideways;
  QFont nodeFont_;
  QString pictureTitle_;
  // While a picture is painted the nodes leave out their expand buttons.
  mutable bool paintingPicture_ = false;
  bool editable_ = false;
  QList<int> dragged_;
  QPoint pressedAt_;
  QGraphicsRectItem *outline_ = nullptr;  // the dragged node's outline, owned by the scene
};
