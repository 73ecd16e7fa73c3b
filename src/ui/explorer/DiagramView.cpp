/*
 * Shows boxes and the links between them in a zoomable graphics view, and finds room for new
 * boxes. Each change of a box's place or size reaches the view's boxChanged, which has the box's
 * links and the visible links near it work out their routes again and then enlarges the scene if
 * needed. Links keep box names, not pointers, and look the boxes up on each refresh, hiding
 * themselves when an end is missing. Placement works on a separate list of reserved rectangles, so
 * a caller must reserve what it places, and must reserve fixed places before asking for free ones.
 */
#include "DiagramView.h"

#include "core/Tools.h"

#include <QCursor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <algorithm>
#include <cmath>

namespace {
constexpr int Margin = 20;   // between the area's edge and the first boxes
constexpr int Gap = 40;      // between boxes, room for the links' markers
// Side of the grid squares that reserved places are sorted into. It affects the speed of the
// search, not its result.
constexpr int CellSize = 256;
constexpr qreal Stub = 18;   // straight piece of a link next to its box
// Limits dragging with the mouse; setGeometry itself accepts any width from 0 up.
constexpr int MinWidth = 40;
constexpr int GripSize = 6;
// Has to stay above every value nextZ() gives to a clicked box, or that box would cover the links.
constexpr qreal LinkZ = 1e9;

const QColor BorderColor(0x4a, 0x6a, 0x8a);
const QColor TitleColor(0xdc, 0xe6, 0xf2);
const QColor LinkColor(0x40, 0x40, 0x40);

// Box widths allow 7 pixels a character, which Tahoma keeps to; the usual
// stand-ins are wider and are taken in their condensed cut.
QFont diagramFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  // QFontInfo tells which font was really matched, while QFont would just repeat the requested
  // name.
  if (QFontInfo(font).family() != QLatin1String("Tahoma")) font.setStretch(QFont::Condensed);
  return font;
}

// Packs both cell numbers into one key, cx in the upper half. Going through quint32 keeps the sign
// bits of a negative cy out of that half: (1, 2) gives 0x100000002 and (0, -1) gives 0xFFFFFFFF.
qint64 cellKey(int cx, int cy) { return qint64((quint64(quint32(cx)) << 32) | quint32(cy)); }
// Rounds down, not towards zero: -20 lies in cell -1, where integer division would give 0.
// Negative values do occur, as isFree looks a Gap to the left of and above the first boxes.
int cellOf(int v) { return int(std::floor(double(v) / CellSize)); }

// Whether two places come closer than `pad` (zero-sized places still count).
bool tooClose(const QRect &a, const QRect &b, int pad) {
  // Uses x() + width() because QRect::right() is one less. A distance of exactly `pad` is enough:
  // next to a box from 20 to 120 with a pad of 40, a box at 160 is clear and one at 159 is too
  // close.
  return a.x() < b.x() + b.width() + pad && b.x() < a.x() + a.width() + pad && a.y() < b.y() + b.height() + pad &&
         b.y() < a.y() + a.height() + pad;
}
}  // namespace

// ---------------------------------------------------------------- boxes

TDiagramBox::TDiagramBox(TDiagramView *view, const QString &name) : Name(name), Caption(name), View(view) {
  // Without ItemSendsGeometryChanges, itemChange would not hear of moves, and links would not
  // follow a dragged box.
  setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
  setAcceptHoverEvents(true);
}

void TDiagramBox::setGeometry(int left, int top, int width, int height) {
  // Must come before the size changes, so that the scene still knows the old outline and repaints
  // it.
  prepareGeometryChange();
  Width = std::max(0, width);
  Height = std::max(0, height);
  // The size is set before this, because the move already makes the links read the box's geometry.
  setPos(left, top);  // tells the view through itemChange
  // setPos reports nothing when the position stays the same, so a change of size alone needs this
  // call.
  View->boxChanged(this);
}

void TDiagramBox::setSize(int width, int height) { setGeometry(left(), top(), width, height); }

QPointF TDiagramBox::lineAnchor(int line, bool rightSide) const {
  // The middle of the line's row, held within the box: in a box made too short for the line, the
  // link ends on the bottom edge. setGeometry keeps Height at 0 or more, as clamp needs.
  const qreal y = std::clamp<qreal>(TitleHeight + line * LineHeight + LineHeight / 2.0, 0, Height);
  return pos() + QPointF(rightSide ? Width : 0, y);
}

// Leaves room for the two-pixel frame of a selected box, half of which lies outside the rectangle.
QRectF TDiagramBox::boundingRect() const { return QRectF(-1.5, -1.5, Width + 3, Height + 3); }

void TDiagramBox::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) {
  const QRectF frame(0, 0, Width, Height);
  const bool selected = isSelected();
  painter->setPen(QPen(selected ? QColor(0x1f, 0x5f, 0xbf) : BorderColor, selected ? 2 : 1));
  painter->setBrush(Qt::white);
  painter->drawRect(frame);
  painter->save();
  // Keeps the title bar and the text inside the frame when the box is very small.
  painter->setClipRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
  painter->fillRect(QRectF(0, 0, Width, std::min(Height, TitleHeight)), TitleColor);
  painter->setPen(BorderColor);
  painter->drawLine(QPointF(0, TitleHeight), QPointF(Width, TitleHeight));

  // The same font that fittingWidth measures with; another one here would make the fitted widths
  // wrong.
  QFont font = View->font();
  QFont bold = font;
  bold.setBold(true);
  painter->setPen(Qt::black);
  painter->setFont(bold);
  // Five pixels are kept free on each side. fittingWidth adds 14, so a box of fitted width shows
  // its texts unshortened.
  const int textWidth = std::max(0, Width - 10);
  painter->drawText(QRectF(5, 0, textWidth, TitleHeight), Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(bold).elidedText(Caption, Qt::ElideRight, textWidth));
  const QFontMetrics plain(font);
  for (int i = 0; i < Lines.size(); ++i) {
    const int y = TitleHeight + i * LineHeight;
    if (y >= Height) break;
    painter->setFont(font);
    painter->drawText(QRectF(5, y, textWidth, LineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                      plain.elidedText(Lines[i], Qt::ElideRight, textWidth));
  }
  // Also lifts the clip, which would cut the ends of the grip strokes.
  painter->restore();
  // The grip in the corner says that the box can be sized.
  painter->setPen(QPen(BorderColor, 1));
  // Three parallel diagonals. In a box of 100 by 60 the shortest runs from (97, 59) to (99, 57).
  for (int d = 3; d <= 9; d += 3)
    painter->drawLine(QPointF(Width - d, Height - 1), QPointF(Width - 1, Height - d));
}

QVariant TDiagramBox::itemChange(GraphicsItemChange change, const QVariant &value) {
  if (change == ItemPositionChange) {
    // A box dragged past the area's top or left edge could not be reached again.
    const QPointF p = value.toPointF();
    // The returned value replaces the proposed position. Whole numbers keep the item's position in
    // step with the integer geometry that is stored and compared.
    return QPointF(std::max<qreal>(0, std::round(p.x())), std::max<qreal>(0, std::round(p.y())));
  }
  // Sent after the move has taken effect, so the links see the new place.
  if (change == ItemPositionHasChanged) View->boxChanged(this);
  return QGraphicsItem::itemChange(change, value);
}

Qt::Edges TDiagramBox::edgesAt(const QPointF &at) const {
  Qt::Edges edges;
  // With a width of 100 the band reaches from 94 to 101.5, the outer end of boundingRect. Only the
  // right and bottom edges can be dragged; near the corner both flags are set.
  if (at.x() >= Width - GripSize && at.x() <= Width + 1.5) edges |= Qt::RightEdge;
  if (at.y() >= Height - GripSize && at.y() <= Height + 1.5) edges |= Qt::BottomEdge;
  return edges;
}

void TDiagramBox::mousePressEvent(QGraphicsSceneMouseEvent *event) {
  // Brings the pressed box in front of the other boxes, whichever button was used.
  setZValue(View->nextZ());
  Resizing = event->button() == Qt::LeftButton ? edgesAt(event->pos()) : Qt::Edges();
  if (Resizing) {
    // The base class is skipped, so the press neither selects nor moves the box. Accepting the
    // event makes the box receive the moves that follow.
    event->accept();
    return;
  }
  QGraphicsItem::mousePressEvent(event);
}

void TDiagramBox::mouseMoveEvent(QGraphicsSceneMouseEvent *event) {
  if (!Resizing) {
    QGraphicsItem::mouseMoveEvent(event);
    return;
  }
  // The pointer's position is relative to the box's top-left corner, which stays fixed, so x is
  // directly the new width. A pointer at 25 gives the minimum of 40.
  const int w = Resizing & Qt::RightEdge ? std::max(MinWidth, qRound(event->pos().x())) : Width;
  const int h = Resizing & Qt::BottomEdge ? std::max(TitleHeight, qRound(event->pos().y())) : Height;
  setSize(w, h);
}

void TDiagramBox::mouseReleaseEvent(QGraphicsSceneMouseEvent *event) {
  Resizing = Qt::Edges();
  QGraphicsItem::mouseReleaseEvent(event);
}

void TDiagramBox::hoverMoveEvent(QGraphicsSceneHoverEvent *event) {
  // The same test as for a press, so the cursor shows what a press at this point would do.
  const Qt::Edges edges = edgesAt(event->pos());
  if (edges == (Qt::RightEdge | Qt::BottomEdge))
    setCursor(Qt::SizeFDiagCursor);
  else if (edges & Qt::RightEdge)
    setCursor(Qt::SizeHorCursor);
  else if (edges & Qt::BottomEdge)
    setCursor(Qt::SizeVerCursor);
  else
    unsetCursor();
  QGraphicsItem::hoverMoveEvent(event);
}

// ---------------------------------------------------------------- links

TDiagramLink::TDiagramLink(TDiagramView *view, const QString &fromBox, int fromLine, const QString &toBox, int toLine,
                           TLinkMarker fromMarker, TLinkMarker toMarker)
    : FromBox(fromBox), FromLine(fromLine), ToBox(toBox), ToLine(toLine), FromMarker(fromMarker),
      ToMarker(toMarker), View(view) {
  // Above every box: a line drawn under a box it crosses would read as a
  // link of that box. The route keeps clear of boxes where it can.
  setZValue(LinkZ);
}

namespace {
// Whether an axis-parallel segment passes through the inside of a box (with a
// small margin, so a line along an edge counts too).
bool crosses(const QPointF &a, const QPointF &b, const QRectF &box) {
  // Larger than the box by 3 pixels on each side, despite the name: a box from 100 to 200 is hit
  // by a line at 98, but not by one at 97.
  const QRectF inner = box.adjusted(-3, -3, 3, 3);
  const qreal x0 = std::min(a.x(), b.x()), x1 = std::max(a.x(), b.x());
  const qreal y0 = std::min(a.y(), b.y()), y1 = std::max(a.y(), b.y());
  return x0 < inner.right() && x1 > inner.left() && y0 < inner.bottom() && y1 > inner.top();
}

qreal routeLength(const QList<QPointF> &route) {
  // Adding both differences gives the true length because every segment is horizontal or vertical.
  qreal length = 0;
  for (int i = 1; i < route.size(); ++i)
    length += std::abs(route[i].x() - route[i - 1].x()) + std::abs(route[i].y() - route[i - 1].y());
  return length;
}

// Boxes crossed by the route's inner segments (the stubs touch their own boxes).
int crossings(const QList<QPointF> &route, const QList<QRectF> &boxes, const QRectF &from, const QRectF &to) {
  int n = 0;
  for (const QRectF &box : boxes)
    for (int i = 0; i + 1 < route.size(); ++i)
      if (crosses(route[i], route[i + 1], box)) {
        ++n;
        // A box counts once, however many segments pass through it.
        break;
      }
  // The link's own boxes count only when an inner segment runs through them.
  for (const QRectF &own : {from, to})
    for (int i = 1; i < route.size() - 2; ++i)
      if (crosses(route[i], route[i + 1], own.adjusted(4, 4, -4, -4))) {
        // The own box is shrunk by 4 here and widened by 3 in crosses, so a segment must get more
        // than a pixel inside. In a six-point route the segments tested are the middle three of
        // five.
        ++n;
        break;
      }
  return n;
}
}  // namespace

void TDiagramLink::refresh() {
  const TDiagramBox *a = View->findBox(FromBox);
  const TDiagramBox *b = View->findBox(ToBox);
  const bool shown = a && b && FromLine >= 0 && FromLine < a->Lines.size() && ToLine >= 0 && ToLine < b->Lines.size();
  // The bounding rectangle comes from Route, so the scene has to be told before Route changes.
  prepareGeometryChange();
  if (!shown) {
    Route.clear();
    setVisible(false);
    return;
  }
  const QRect ra = a->geometry(), rb = b->geometry();
  bool aRight = true, bRight = true;  // a box linked to itself, or boxes one above the other
  // With one box from 20 to 120 and the other starting at 160, the link leaves the first on its
  // right and enters the second on its left. If the boxes overlap horizontally, both ends stay on
  // the right.
  if (a != b && rb.left() >= ra.left() + ra.width()) {
    aRight = true;
    bRight = false;
  } else if (a != b && rb.left() + rb.width() <= ra.left()) {
    aRight = false;
    bRight = true;
  }
  const QPointF p1 = a->lineAnchor(FromLine, aRight), p2 = b->lineAnchor(ToLine, bRight);
  // The outward directions are kept as members because paint needs them for the markers.
  FromOut = QPointF(aRight ? 1 : -1, 0);
  ToOut = QPointF(bRight ? 1 : -1, 0);
  const QPointF q1 = p1 + FromOut * Stub, q2 = p2 + ToOut * Stub;
  const QList<QRectF> others = View->boxesNear(QRectF(ra) | QRectF(rb), a, b);
  // Candidate routes: a vertical channel between the stubs, or a horizontal
  // channel above or below; the one crossing the fewest boxes, then the shortest.
  QList<qreal> xs{(q1.x() + q2.x()) / 2, q1.x(), q2.x()};
  QList<qreal> ys;
  // Half a Gap beside a neighbour is the middle of the narrowest space that freePlace leaves
  // between boxes.
  for (const QRectF &r : others) xs << r.left() - Gap / 2.0 << r.right() + Gap / 2.0;
  // The link's own boxes are included, so the line may also pass above or below them.
  for (const QRectF &r : others + QList<QRectF>{QRectF(ra), QRectF(rb)}) {
    // A channel on the area's very edge would hide under the view's frame.
    if (r.top() - Gap / 2.0 >= Margin / 2.0) ys << r.top() - Gap / 2.0;
    ys << r.bottom() + Gap / 2.0;
  }
  QList<QPointF> best;
  int bestCrossings = 0;
  qreal bestLength = 0;
  auto consider = [&](const QList<QPointF> &route) {
    const int n = crossings(route, others, ra, rb);
    const qreal length = routeLength(route);
    // Fewer crossings win over any length. Between equals a route must be more than half a pixel
    // shorter, so a near tie keeps the earlier candidate.
    if (best.isEmpty() || n < bestCrossings || (n == bestCrossings && length < bestLength - 0.5)) {
      best = route;
      bestCrossings = n;
      bestLength = length;
    }
  };
  // One route is tried without conditions, so `best` is filled even if the loop below skips every
  // channel.
  if (aRight != bRight) {
    consider({p1, q1, QPointF(xs.first(), q1.y()), QPointF(xs.first(), q2.y()), q2, p2});
  } else {
    // With both ends on the same side the channel lies at the outer stub: right-hand stubs ending
    // at 138 and 198 give 198.
    const qreal x = aRight ? std::max(q1.x(), q2.x()) : std::min(q1.x(), q2.x());
    consider({p1, q1, QPointF(x, q1.y()), QPointF(x, q2.y()), q2, p2});
  }
  // With a right-hand stub ending at 138, for example, a channel at 100 is skipped.
  for (const qreal x : std::as_const(xs)) {
    // A channel behind a stub would turn the line back through its own box.
    if ((x - q1.x()) * FromOut.x() < 0 || (x - q2.x()) * ToOut.x() < 0) continue;
    consider({p1, q1, QPointF(x, q1.y()), QPointF(x, q2.y()), q2, p2});
  }
  // Horizontal channels are tried only when each vertical one runs into some box.
  if (bestCrossings > 0)
    for (const qreal y : std::as_const(ys)) consider({p1, q1, QPointF(q1.x(), y), QPointF(q2.x(), y), q2, p2});
  Route = best;
  setVisible(true);
  update();
}

QRectF TDiagramLink::boundingRect() const {
  if (Route.isEmpty()) return QRectF();
  qreal x0 = Route.first().x(), x1 = x0, y0 = Route.first().y(), y1 = y0;
  for (const QPointF &p : Route) {
    x0 = std::min(x0, p.x());
    x1 = std::max(x1, p.x());
    y0 = std::min(y0, p.y());
    y1 = std::max(y1, p.y());
  }
  // Covers the markers, which reach 6 pixels to either side of the line, and the width of the pen.
  return QRectF(x0, y0, x1 - x0, y1 - y0).adjusted(-9, -9, 9, 9);
}

namespace {
// The many-marker is a crow's foot on the box's edge; the one-marker a bar across the line.
void drawMarker(QPainter *painter, TLinkMarker marker, const QPointF &end, const QPointF &out) {
  if (marker == TLinkMarker::Many) {
    // For an end at (120, 50) facing right, the tip is at (132, 50) and the toes reach the edge at
    // y 44, 50 and 56. It fits within the 18 pixels of the stub.
    const QPointF tip = end + out * 12;
    painter->drawLine(tip, end + QPointF(0, -6));
    painter->drawLine(tip, end);
    painter->drawLine(tip, end + QPointF(0, 6));
  } else if (marker == TLinkMarker::One) {
    const QPointF at = end + out * 8;
    painter->drawLine(at + QPointF(0, -6), at + QPointF(0, 6));
  }
}
}  // namespace

void TDiagramLink::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) {
  // A hidden link has no points, and first() and last() need at least one.
  if (Route.isEmpty()) return;
  painter->setPen(QPen(LinkColor, 1.2));
  painter->setBrush(Qt::NoBrush);
  painter->drawPolyline(Route.constData(), int(Route.size()));
  drawMarker(painter, FromMarker, Route.first(), FromOut);
  drawMarker(painter, ToMarker, Route.last(), ToOut);
}

// ---------------------------------------------------------------- view

TDiagramView::TDiagramView(QWidget *parent) : QGraphicsView(parent) {
  setObjectName(QStringLiteral("Diagram"));
  setAccessibleName(QStringLiteral("Diagram"));
  auto *area = new QGraphicsScene(0, 0, AreaWidth, AreaHeight, this);
  area->setItemIndexMethod(QGraphicsScene::NoIndex);  // boxes move all the time; links cover large areas
  setScene(area);
  setFrameShape(QFrame::NoFrame);
  setBackgroundBrush(Qt::white);
  setFont(diagramFont());
  area->setFont(font());
  setRenderHint(QPainter::Antialiasing);
  setRenderHint(QPainter::TextAntialiasing);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Only the changed rectangles are repainted, so an item that draws outside its boundingRect
  // would leave traces.
  setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
  // The drawing is read from its top-left corner, where the first boxes go,
  // whatever size the tab gets.
  setResizeAnchor(QGraphicsView::NoAnchor);
  setTransformationAnchor(QGraphicsView::NoAnchor);
  RowX = RowY = Margin;
}

void TDiagramView::setZoom(qreal factor) {
  factor = std::clamp<qreal>(factor, 0.25, 3.0);
  // Replaces the transform and does not multiply it, so the factor is the absolute zoom.
  setTransform(QTransform::fromScale(factor, factor));
}

// In scene units: a viewport of 800 pixels at zoom 0.5 shows 1600.
int TDiagramView::visibleWidth() const { return qRound(viewport()->width() / zoom()); }

void TDiagramView::wheelEvent(QWheelEvent *event) {
  if (!(event->modifiers() & Qt::ControlModifier)) {
    QGraphicsView::wheelEvent(event);
    return;
  }
  // An ordinary wheel notch is 120; finer devices send parts of it, so 60 is half a step.
  const qreal steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  // The point under the pointer stays where it is.
  const QPointF before = mapToScene(event->position().toPoint());
  // As a power, two half steps zoom exactly as much as one whole step.
  setZoom(zoom() * std::pow(1.15, steps));
  // How far the point has drifted from the pointer. If it was under 200 and now lies at 230,
  // scrolling by 30 brings it back, as far as the scroll bars reach.
  const QPointF moved = mapFromScene(before) - event->position();
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(moved.x()));
  verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(moved.y()));
  event->accept();
}

void TDiagramView::keyPressEvent(QKeyEvent *event) {
  if (event->modifiers() & Qt::ControlModifier) {
    switch (event->key()) {
      case Qt::Key_0: setZoom(1); return;
      case Qt::Key_Plus:
      // On many keyboards plus is the shifted equals key, so both are taken.
      case Qt::Key_Equal: setZoom(zoom() * 1.15); return;
      case Qt::Key_Minus: setZoom(zoom() / 1.15); return;
      default: break;
    }
  }
  QGraphicsView::keyPressEvent(event);
}

void TDiagramView::scrollToOrigin() {
  horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
  verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

TDiagramBox *TDiagramView::addBox(const QString &name) {
  auto *box = new TDiagramBox(this, name);
  scene()->addItem(box);
  Boxes.append(box);
  const QString key = lowerAscii(name);
  // Names are matched without regard to ASCII case. If two boxes share a name, findBox and thus
  // the links use the first.
  if (!ByName.contains(key)) ByName.insert(key, box);
  return box;
}

TDiagramBox *TDiagramView::findBox(const QString &name) const { return ByName.value(lowerAscii(name)); }

void TDiagramView::clearBoxes() {
  // Deleting an item also takes it out of the scene. The lists hold bare pointers, so they are
  // emptied in the same call.
  for (TDiagramLink *link : std::as_const(Links)) delete link;
  for (TDiagramBox *box : std::as_const(Boxes)) delete box;
  Links.clear();
  LinksOf.clear();
  Boxes.clear();
  ByName.clear();
  Reserved.clear();
  // New boxes start again at the top left. The row width is left alone; the caller sets it before
  // placing boxes.
  RowX = RowY = Margin;
  RowHeight = 0;
  scene()->setSceneRect(0, 0, AreaWidth, AreaHeight);
}

TDiagramLink *TDiagramView::addLink(const QString &fromBox, int fromLine, const QString &toBox, int toLine,
                                    TLinkMarker fromMarker, TLinkMarker toMarker) {
  auto *link = new TDiagramLink(this, fromBox, fromLine, toBox, toLine, fromMarker, toMarker);
  scene()->addItem(link);
  Links.append(link);
  const QString from = lowerAscii(fromBox), to = lowerAscii(toBox);
  LinksOf[from].append(link);
  // A link from a box to itself is entered once, or each change of the box would refresh it twice.
  if (to != from) LinksOf[to].append(link);
  // If a box is missing at this point the link stays hidden, and a later boxChanged for that name
  // tries again.
  link->refresh();
  return link;
}

void TDiagramView::reserve(const QRect &area) {
  // The rectangle goes into every cell it touches: one from x 200 to 300 lies in columns 0 and 1.
  for (int cx = cellOf(area.x()); cx <= cellOf(area.x() + area.width()); ++cx)
    for (int cy = cellOf(area.y()); cy <= cellOf(area.y() + area.height()); ++cy) Reserved[cellKey(cx, cy)].append(area);
}

bool TDiagramView::isFree(const QRect &area, QRect *blocker) const {
  bool found = false;
  // The search is widened by Gap, so places in a neighbouring cell that are merely too close are
  // found as well.
  for (int cx = cellOf(area.x() - Gap); cx <= cellOf(area.x() + area.width() + Gap); ++cx)
    for (int cy = cellOf(area.y() - Gap); cy <= cellOf(area.y() + area.height() + Gap); ++cy) {
      const auto cell = Reserved.constFind(cellKey(cx, cy));
      if (cell == Reserved.constEnd()) continue;
      for (const QRect &r : *cell)
        if (tooClose(area, r, Gap) && (!found || r.x() + r.width() > blocker->x() + blocker->width())) {
          *blocker = r;
          found = true;
        }
    }
  return !found;
}

QPoint TDiagramView::freePlace(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  for (;;) {
    // Wraps only when the row has been entered, so a box wider than the row is still placed at a
    // row's start. With a row width of 800, a box of 200 at x 600 would end beyond 780 and wraps.
    if (RowX > Margin && RowX + width > RowWidth - Margin) {
      RowX = Margin;
      // Moves below the tallest box placed in this row; a row that got none is left by a step of
      // Gap.
      RowY += RowHeight + Gap;
      RowHeight = 0;
    }
    const QRect candidate(RowX, RowY, width, height);
    QRect blocker;
    if (!isFree(candidate, &blocker)) {
      // RowX grows with every failed try, so the loop reaches the wrap and then lower rows, until
      // it is past all reserved places.
      RowX = std::max(RowX + 1, blocker.x() + blocker.width() + Gap);
      continue;
    }
    // The cursor moves on, so each call uses up its place even if the caller draws nothing there.
    RowX += width + Gap;
    RowHeight = std::max(RowHeight, height);
    return candidate.topLeft();
  }
}

void TDiagramView::boxChanged(TDiagramBox *box) {
  const auto linked = LinksOf.constFind(lowerAscii(box->Name));
  if (linked != LinksOf.constEnd())
    for (TDiagramLink *link : *linked) link->refresh();
  // A box moved onto or off another link's way changes that route too; on a
  // large schema only the links near it.
  const QRectF moved = QRectF(box->geometry()).adjusted(-Gap, -Gap, Gap, Gap);
  for (TDiagramLink *link : std::as_const(Links))
    if (link->isVisible() && link->sceneBoundingRect().intersects(moved) && !(linked != LinksOf.constEnd() && linked->contains(link)))
      link->refresh();
  // Comes after the routing and looks at the box alone, not at the links.
  growArea(box->geometry());
}

QList<QRectF> TDiagramView::boxesNear(const QRectF &area, const TDiagramBox *a, const TDiagramBox *b) const {
  // Boxes more than 160 pixels outside the area spanned by the two ends are ignored, which keeps
  // the number of candidate routes small.
  const QRectF near = area.adjusted(-4 * Gap, -4 * Gap, 4 * Gap, 4 * Gap);
  QList<QRectF> out;
  for (const TDiagramBox *box : Boxes)
    if (box != a && box != b && QRectF(box->geometry()).intersects(near)) out << QRectF(box->geometry());
  return out;
}

int TDiagramView::fittingWidth(const QString &caption, const QStringList &lines) const {
  QFont bold = font();
  bold.setBold(true);
  // The caption is measured in bold because paint draws it so.
  int widest = QFontMetrics(bold).horizontalAdvance(caption);
  const QFontMetrics plain(font());
  for (const QString &line : lines) widest = std::max(widest, plain.horizontalAdvance(line));
  return widest + 14;  // the text's margins and the grip
}

void TDiagramView::growArea(const QRectF &area) {
  const QRectF current = scene()->sceneRect();
  const qreal w = std::max(current.width(), area.right() + Margin);
  const qreal h = std::max(current.height(), area.bottom() + Margin);
  // The area grows to the right and downwards and does not shrink when a box moves back;
  // clearBoxes resets it. Its origin stays at (0, 0).
  if (w > current.width() || h > current.height()) scene()->setSceneRect(0, 0, w, h);
}

QRectF TDiagramView::usedArea() const {
  QRectF used;
  for (const TDiagramBox *box : Boxes) used |= box->sceneBoundingRect();
  for (const TDiagramLink *link : Links)
    if (link->isVisible()) used |= link->sceneBoundingRect();
  // Without anything drawn the default area is returned, so an export still has a size.
  if (used.isEmpty()) return QRectF(0, 0, AreaWidth, AreaHeight);
  used.adjust(-Margin, -Margin, Margin, Margin);
  // Cuts off what the margin adds beyond the scene's origin: a box at x 5 would begin the area at
  // -16.5, and it begins at 0.
  return used.intersected(QRectF(QPointF(0, 0), used.bottomRight()));
}
