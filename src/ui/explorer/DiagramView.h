#pragma once
// A database-diagram view of boxes and links, on QGraphicsView. Boxes have a
// name (their identity, found without regard to ASCII case), a caption and
// text lines, and can be dragged and sized by the user. A link joins a line of
// one box to a line of another, found by the boxes' names; it is shown only
// while both boxes exist and both line indices fall inside their lines, and it
// follows the boxes as they move.

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <algorithm>

class TDiagramView;

enum class TLinkMarker { None, One, Many };

class TDiagramBox : public QGraphicsItem {
 public:
  // The layout of a box: a title band, then one row per line.
  static constexpr int TitleHeight = 24;
  static constexpr int LineHeight = 20;

  TDiagramBox(TDiagramView *view, const QString &name);

  QString Name;
  QString Caption;
  QStringList Lines;

  int left() const { return qRound(pos().x()); }
  int top() const { return qRound(pos().y()); }
  int width() const { return Width; }
  int height() const { return Height; }
  QRect geometry() const { return QRect(left(), top(), Width, Height); }
  void setGeometry(int left, int top, int width, int height);
  void setSize(int width, int height);
  // Where a link meets the box: the middle of the line's row, on the left or right edge.
  QPointF lineAnchor(int line, bool rightSide) const;

  QRectF boundingRect() const override;
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

 protected:
  QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
  void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;

 private:
  Qt::Edges edgesAt(const QPointF &at) const;

  TDiagramView *View;
  int Width = 0;
  int Height = 0;
  Qt::Edges Resizing;
};

class TDiagramLink : public QGraphicsItem {
 public:
  TDiagramLink(TDiagramView *view, const QString &fromBox, int fromLine, const QString &toBox, int toLine,
               TLinkMarker fromMarker, TLinkMarker toMarker);

  const QString FromBox;
  const int FromLine;
  const QString ToBox;
  const int ToLine;
  const TLinkMarker FromMarker;
  const TLinkMarker ToMarker;

  // Follows the boxes: recomputes the route, or hides the link when an end is missing.
  void refresh();
  // The two ends in scene coordinates (meaningful while the link is shown).
  QPointF fromPoint() const { return Route.isEmpty() ? QPointF() : Route.first(); }
  QPointF toPoint() const { return Route.isEmpty() ? QPointF() : Route.last(); }
  // The corners of the line from its first end to its last.
  const QList<QPointF> &route() const { return Route; }

  QRectF boundingRect() const override;
  void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

 private:
  TDiagramView *View;
  QList<QPointF> Route;
  QPointF FromOut, ToOut;  // unit directions pointing away from each box
};

class TDiagramView : public QGraphicsView {
  Q_OBJECT
 public:
  // The drawing area; it grows only to keep every box reachable.
  static constexpr int AreaWidth = 2500;
  static constexpr int AreaHeight = 2000;

  explicit TDiagramView(QWidget *parent = nullptr);

  // A new box of that name, not yet placed.
  TDiagramBox *addBox(const QString &name);
  TDiagramBox *findBox(const QString &name) const;
  const QList<TDiagramBox *> &boxes() const { return Boxes; }
  // Removes every box and every link.
  void clearBoxes();

  TDiagramLink *addLink(const QString &fromBox, int fromLine, const QString &toBox, int toLine,
                        TLinkMarker fromMarker, TLinkMarker toMarker);
  const QList<TDiagramLink *> &links() const { return Links; }

  // Keeps a place taken for the placement of new boxes (a placed box, or a
  // stored position of a box still to come).
  void reserve(const QRect &area);
  // A place for a new box of that size that covers no reserved place, filling
  // rows of the given width from the area's top-left corner (the visible
  // width, so that new boxes show first where the user looks).
  QPoint freePlace(int width, int height);
  void setRowWidth(int width) { RowWidth = std::clamp(width, 200, int(AreaWidth)); }

  // The places of the boxes around `area`, but `a` and `b`: what a link between them keeps clear of.
  QList<QRectF> boxesNear(const QRectF &area, const TDiagramBox *a, const TDiagramBox *b) const;
  // The width that shows a box's caption and every line whole.
  int fittingWidth(const QString &caption, const QStringList &lines) const;
  // Called by a box whose place or size changed.
  void boxChanged(TDiagramBox *box);
  // The area that holds every box and shown link, with a margin.
  QRectF usedArea() const;
  // Shows the drawing from its top-left corner.
  void scrollToOrigin();
  // The zoom: Ctrl with the wheel, Ctrl++ and Ctrl+- change it, Ctrl+0 resets it.
  qreal zoom() const { return transform().m11(); }
  void setZoom(qreal factor);
  // How wide the visible part of the drawing is, in drawing pixels.
  int visibleWidth() const;
  // The stacking order of the box the user last took.
  qreal nextZ() { return ++TopZ; }

 protected:
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  bool isFree(const QRect &area, QRect *blocker) const;
  void growArea(const QRectF &area);

  QList<TDiagramBox *> Boxes;
  QHash<QString, TDiagramBox *> ByName;            // lower-cased (ASCII) name
  QList<TDiagramLink *> Links;
  QHash<QString, QList<TDiagramLink *>> LinksOf;   // lower-cased box name → links at either end
  // The reserved places, bucketed by grid cell so that placing the n-th box
  // looks at its neighbourhood only.
  QHash<qint64, QList<QRect>> Reserved;
  int RowX = 0, RowY = 0, RowHeight = 0;
  int RowWidth = AreaWidth;
  qreal TopZ = 0;
};
