/*
 * Lays out trees of nodes, draws them in a graphics scene and reports mouse and text actions as
 * signals that carry node paths. A change of roots, orientation, font or collapsed nodes ends in
 * relayout(), which empties the scene, lets place() fill placed_ and builds the connectors and
 * node items from that list. Hit testing, dragging, text editing and pictures read the same list,
 * so placed_ and the scene must always be rebuilt together. A drop or an entered text does not
 * change the tree here; the receiver of the signal hands in a changed tree through setRoots().
 */
#include "OrgChart.h"

#include "SymbolFont.h"

#include "ui/workbench/PlainText.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsPathItem>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTextLayout>
#include <QWheelEvent>
#include <functional>

namespace {
constexpr qreal SiblingGap = 24;  // between neighbours along the breadth
constexpr qreal LevelGap = 56;    // between a parent and its children
constexpr qreal Margin = 12;      // around the tree in a picture
constexpr qreal ButtonRadius = 6;

// QTextLayout breaks at the Unicode line separator, not at a line feed. The pair is replaced
// first, so "a\r\nb" gets one break instead of two.
QString withLineBreaks(QString s) {
  s.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
  s.replace(QLatin1Char('\r'), QChar::LineSeparator);
  s.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return s;
}
}  // namespace

// Works in two passes: QTextLayout first finds how many lines fit, then each line is cut out of
// the text, counted and, with a painter, drawn. Without a painter the default application font is
// measured.
int DrawTextCentered(QPainter *Canvas, const QRectF &R, const QString &S) {
  const QFont font = Canvas ? Canvas->font() : QFont();
  const QString text = withLineBreaks(S);
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);

  struct Line {
    int start, length;
    qreal width;
  };
  QList<Line> lines;
  qreal height = 0;
  bool leftOver = false;
  layout.beginLayout();
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(R.width());
    // Like a multi-line edit control, a line that would show only in part is not drawn.
    if (height + line.height() > R.height() && !lines.isEmpty()) {
      // The first line is kept even when it is higher than R; the height test applies from the
      // second line on.
      leftOver = true;
      break;
    }
    height += line.height();
    lines << Line{line.textStart(), line.textLength(), line.naturalTextWidth()};
  }
  layout.endLayout();
  if (lines.isEmpty()) return 0;

  const QFontMetricsF metrics(font);
  // Every line gets the mean height, so lines made uneven by a substitute font are still evenly
  // spaced and fill the measured block.
  const qreal lineHeight = height / lines.size();
  QStringList shown;
  int drawn = 0;
  for (int i = 0; i < lines.size(); ++i) {
    QString part = text.mid(lines[i].start, lines[i].length);
    // Counted before the separator is removed below, so a line break inside the drawn text counts
    // as a drawn character.
    int count = int(part.size());
    if (i == lines.size() - 1 && leftOver) {
      // What did not fit goes into the last line and is cut with an ellipsis.
      part = text.mid(lines[i].start);
      part.replace(QChar::LineSeparator, QLatin1Char(' '));
      const QString elided = metrics.elidedText(part, Qt::ElideRight, R.width());
      // The ellipsis is not a character of the text: "abcdef" cut to "ab…" counts 2. If the rest
      // fits once its breaks are spaces, nothing is cut: "a\nb" in a wide, one-line rectangle is
      // drawn as "a b" and counts 3.
      count = int(elided.size()) - (elided.endsWith(QChar(0x2026)) && elided != part ? 1 : 0);
      part = elided;
    }
    part.remove(QChar::LineSeparator);
    shown << part;
    drawn += count;
  }
  if (Canvas) {
    // Centred vertically when the block fits; otherwise it starts at the top.
    const qreal top = height < R.height() ? R.top() + (R.height() - height) / 2 : R.top();
    for (int i = 0; i < shown.size(); ++i)
      Canvas->drawText(QRectF(R.left(), top + i * lineHeight, R.width(), lineHeight),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown[i]);
  }
  return drawn;
}

namespace {

// Rectangle leaves the switch and shares the last colour with any value not listed.
QColor fillOf(TNodeShape shape) {
  switch (shape) {
    case TNodeShape::Diamond: return QColor(255, 244, 204);
    case TNodeShape::RoundedRectangle: return QColor(214, 240, 214);
    case TNodeShape::Ellipse: return QColor(214, 228, 255);
    case TNodeShape::Rectangle: break;
  }
  return QColor(250, 250, 250);
}

QPainterPath outlineOf(TNodeShape shape, const QRectF &r) {
  QPainterPath path;
  switch (shape) {
    case TNodeShape::Rectangle: path.addRect(r); break;
    case TNodeShape::RoundedRectangle: path.addRoundedRect(r, 14, 14); break;
    case TNodeShape::Ellipse: path.addEllipse(r); break;
    case TNodeShape::Diamond:
      path.moveTo(r.center().x(), r.top());
      path.lineTo(r.right(), r.center().y());
      path.lineTo(r.center().x(), r.bottom());
      path.lineTo(r.left(), r.center().y());
      path.closeSubpath();
      break;
  }
  return path;
}

// The part of a node's rectangle its text is drawn in: the shape's inside.
QRectF textRectOf(TNodeShape shape, const QRectF &r) {
  // For the chart's node of 100 by 80 the diamond leaves 75 by about 53, the ellipse 75 by 60 and
  // the other shapes 90 by 72.
  switch (shape) {
    // Three short lines fit: the middle one is where the diamond is widest.
    case TNodeShape::Diamond: return r.adjusted(r.width() / 8, r.height() / 6, -r.width() / 8, -r.height() / 6);
    case TNodeShape::Ellipse: return r.adjusted(r.width() / 8, r.height() / 8, -r.width() / 8, -r.height() / 8);
    default: return r.adjusted(5, 4, -5, -4);
  }
}

// The edit line over a node: Escape drops what was typed.
class TNodeEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Escape) {
      // Accepting the key keeps Escape from travelling on to a parent, such as a dialog that would
      // close. No text signal is sent, and the deletion waits for the event loop because this
      // object is still handling its own event.
      event->accept();
      deleteLater();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
};

// Draws one node with its expand button. The item stays at the scene's origin, so the scene
// coordinates in Rect and buttonAt are item coordinates as well. It keeps its own copy of the
// placed node, but hideButton points at a flag of the chart that is read at each paint, so the
// buttons can be left out without rebuilding the scene.
class TNodeItem : public QGraphicsItem {
 public:
  TNodeItem(const TOrgChart::TPlacedNode &node, bool hasChildren, bool expanded, QPointF buttonAt, QFont font,
            const bool *hideButton, std::function<void()> toggle)
      : node_(node), hasChildren_(hasChildren), expanded_(expanded), buttonAt_(buttonAt), font_(std::move(font)),
        hideButton_(hideButton), toggle_(std::move(toggle)) {
    setFlags(ItemIsSelectable | ItemIsFocusable);
    setToolTip(plainToolTip(QString(node.ToolTip).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
    setAcceptedMouseButtons(Qt::LeftButton);
  }
  // Must enclose all that paint() touches, or moving and repainting leaves traces. The widest pen
  // reaches 1.25 beyond the outline and the shadow is shifted by 3 to the right and down, hence
  // the larger margin on those sides; the button lies outside the node and is added.
  QRectF boundingRect() const override {
    QRectF r = node_.Rect.adjusted(-2, -2, 5, 5);
    if (hasChildren_) r |= buttonRect().adjusted(-1, -1, 1, 1);
    return r;
  }
  void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override {
    const QRectF r = node_.Rect;
    const QPainterPath outline = outlineOf(node_.Shape, r);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 45));
    p->drawPath(outline.translated(3, 3));  // the raised look of the chart's nodes
    p->setBrush(fillOf(node_.Shape));
    p->setPen(QPen(isSelected() ? QColor(0, 0, 128) : QColor(60, 60, 60), isSelected() ? 2.5 : 1.2));
    p->drawPath(outline);
    p->setPen(Qt::black);
    p->setFont(font_);
    // An attribute list breaks after its commas rather than inside a name.
    DrawTextCentered(p, textRectOf(node_.Shape, r), QString(node_.Label).replace(QLatin1Char(','), QStringLiteral(",\u200B")));
    if (hasChildren_ && !*hideButton_) {
      const QRectF b = buttonRect();
      p->setPen(QPen(QColor(60, 60, 60), 1));
      p->setBrush(Qt::white);
      p->drawEllipse(b);
      p->drawLine(QPointF(b.left() + 3, b.center().y()), QPointF(b.right() - 3, b.center().y()));
      // The horizontal bar alone is a minus for an open node; this second bar turns it into a plus
      // for a collapsed one.
      if (!expanded_) p->drawLine(QPointF(b.center().x(), b.top() + 3), QPointF(b.center().x(), b.bottom() - 3));
    }
  }

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent *event) override {
    // The whole square around the round button reacts. The toggle passed in by relayout() only
    // queues the change, so the item still exists when this handler returns.
    if (hasChildren_ && buttonRect().contains(event->pos())) {
      event->accept();
      toggle_();  // rebuilds the scene: this item is gone afterwards
      return;
    }
    QGraphicsItem::mousePressEvent(event);
  }

 private:
  QRectF buttonRect() const {
    return QRectF(buttonAt_ - QPointF(ButtonRadius, ButtonRadius), QSizeF(2 * ButtonRadius, 2 * ButtonRadius));
  }
  TOrgChart::TPlacedNode node_;
  bool hasChildren_, expanded_;
  QPointF buttonAt_;
  QFont font_;
  const bool *hideButton_;
  std::function<void()> toggle_;
};

}  // namespace

TOrgChart::TOrgChart(QWidget *parent) : QGraphicsView(parent) {
  // A view does not take ownership of its scene, so the scene is made its child to be deleted with
  // it.
  setScene(new QGraphicsScene(this));
  setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  setBackgroundBrush(Qt::white);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setDragMode(QGraphicsView::ScrollHandDrag);
  nodeFont_ = withSymbolFallback(font());
}

void TOrgChart::setRoots(const QList<TTreeNode> &roots) {
  roots_ = roots;
  // Collapsed nodes are remembered by their index path, and in a new tree the same path may mean
  // another node.
  collapsed_.clear();
  relayout();
}

void TOrgChart::setOrientation(TOrientation o) {
  if (o == orientation_) return;
  orientation_ = o;
  relayout();
}

void TOrgChart::toggleOrientation() {
  setOrientation(orientation_ == TOrientation::Sideways ? TOrientation::Upright : TOrientation::Sideways);
}

// Only this path is added or removed. Collapsed nodes further down keep their state, so they are
// still closed when the node above them is opened again.
void TOrgChart::setExpanded(const QList<int> &path, bool expanded) {
  if (expanded)
    collapsed_.remove(path);
  else
    collapsed_.insert(path);
  relayout();
}

void TOrgChart::setNodeFont(const QFont &font) {
  nodeFont_ = withSymbolFallback(font);
  relayout();
}

// Depth sets the position along the growing direction, breadthCentre the one across it. Depth 1
// with centre 52 gives x 156, y 12 when sideways; upright, depth 1 with centre 62 gives x 12, y
// 136.
QRectF TOrgChart::nodeRect(int depth, qreal breadthCentre) const {
  if (orientation_ == TOrientation::Sideways)
    return QRectF(depth * (NodeWidth + LevelGap), breadthCentre - NodeHeight / 2, NodeWidth, NodeHeight);
  return QRectF(breadthCentre - NodeWidth / 2, depth * (NodeHeight + LevelGap), NodeWidth, NodeHeight);
}

// Lays out the subtree of `node` depth first; returns the centre of the node
// along the breadth. Each leaf takes the next place, so subtrees never share
// a place, and a parent sits midway between its first and last child.
qreal TOrgChart::place(const TTreeNode &node, const QList<int> &path, int depth, qreal &nextBreadth) {
  // The distance between neighbouring leaves: 104 when sideways, 124 when upright.
  const qreal pitch = (orientation_ == TOrientation::Sideways ? NodeHeight : NodeWidth) + SiblingGap;
  // The slot is taken before the children are placed, which puts parents ahead of their children
  // in placed_. An index is kept rather than a reference because the recursion appends to the list
  // and may move its storage.
  const int at = int(placed_.size());
  placed_ << TPlacedNode{path,
                         node.Text,
                         node.Shape,
                         QRectF(),
                         node.Label.isEmpty() ? node.Text : node.Label,
                         node.ToolTip.isEmpty() ? node.Text : node.ToolTip};
  qreal centre = 0;
  // A collapsed node takes one place like a leaf, and its descendants are not placed at all, so
  // they are neither drawn nor hit.
  if (node.Children.isEmpty() || collapsed_.contains(path)) {
    centre = nextBreadth + pitch / 2;
    nextBreadth += pitch;
  } else {
    qreal first = 0, last = 0;
    for (int i = 0; i < node.Children.size(); ++i) {
      const qreal c = place(node.Children[i], path + QList<int>{i}, depth + 1, nextBreadth);
      if (i == 0) first = c;
      last = c;
    }
    // Two leaves placed sideways from 0 get the centres 52 and 156, and their parent 104. Only the
    // outer children count, so a large subtree between them does not pull the parent aside.
    centre = (first + last) / 2;
  }
  placed_[at].Rect = nodeRect(depth, centre);
  return centre;
}

// Rebuilds everything from roots_, collapsed_, orientation_ and nodeFont_. All items are deleted
// here, so no pointer to one may be held across this call.
void TOrgChart::relayout() {
  QGraphicsScene *s = scene();
  // The scene owns the drag outline and deletes it in clear(), so the pointer has to be dropped
  // with it.
  outline_ = nullptr;
  s->clear();
  placed_.clear();
  qreal nextBreadth = 0;
  // nextBreadth runs on from root to root, which sets the trees next to each other without
  // overlap.
  for (int i = 0; i < roots_.size(); ++i) place(roots_[i], {i}, 0, nextBreadth);

  // Elbow connectors from the parent's growing side to each child's facing side.
  QHash<QList<int>, int> byPath;
  for (int i = 0; i < placed_.size(); ++i) byPath.insert(placed_[i].Path, i);
  const bool sideways = orientation_ == TOrientation::Sideways;
  QPainterPath edges;
  for (const TPlacedNode &n : placed_) {
    if (n.Path.size() < 2) continue;
    // A child is placed only through its parent, so the parent's path, which is this path without
    // its last index, is always in the hash. Roots have a path of length 1 and were skipped above.
    const QRectF parent = placed_[byPath.value(n.Path.mid(0, n.Path.size() - 1))].Rect;
    const QPointF from = sideways ? QPointF(parent.right(), parent.center().y()) : QPointF(parent.center().x(), parent.bottom());
    const QPointF to = sideways ? QPointF(n.Rect.left(), n.Rect.center().y()) : QPointF(n.Rect.center().x(), n.Rect.top());
    edges.moveTo(from);
    if (sideways) {
      // Each connector bends halfway across the gap, so those of one parent share a trunk: from a
      // parent's right side at 100 the bend is at 128 and the child begins at 156.
      const qreal midX = from.x() + LevelGap / 2;
      edges.lineTo(midX, from.y());
      edges.lineTo(midX, to.y());
    } else {
      const qreal midY = from.y() + LevelGap / 2;
      edges.lineTo(from.x(), midY);
      edges.lineTo(to.x(), midY);
    }
    edges.lineTo(to);
  }
  s->addPath(edges, QPen(QColor(90, 90, 90), 1.2))->setZValue(-1);

  for (const TPlacedNode &n : placed_) {
    // The placed node does not tell whether it has children, so the path is followed through the
    // source tree. A collapsed node thus still counts as having children and keeps the button that
    // opens it.
    const TTreeNode *tree = &roots_[n.Path.first()];
    for (int k = 1; k < n.Path.size(); ++k) tree = &tree->Children[n.Path[k]];
    const bool hasChildren = !tree->Children.isEmpty();
    // The button spans 2 to 14 units from the node's edge: clear of the node's rectangle, so
    // nodeAt() does not take a press on it for one on the node, and short of the bend at 28.
    const QPointF button = sideways ? QPointF(n.Rect.right() + ButtonRadius + 2, n.Rect.center().y())
                                    : QPointF(n.Rect.center().x(), n.Rect.bottom() + ButtonRadius + 2);
    const QList<int> path = n.Path;
    const bool expanded = !collapsed_.contains(path);
    // The state is captured when the item is built and stays right because each toggle rebuilds
    // the items. Two presses queued before the rebuild ask for the same state and do not cancel
    // out.
    s->addItem(new TNodeItem(n, hasChildren, expanded, button, nodeFont_, &paintingPicture_, [this, path, expanded] {
      // Queued: the item that was clicked is deleted by the relayout.
      QMetaObject::invokeMethod(this, [this, path, expanded] { setExpanded(path, !expanded); }, Qt::QueuedConnection);
    }));
  }
  // Set explicitly because a scene's automatic rectangle grows with its items but does not shrink
  // when the tree gets smaller.
  s->setSceneRect(pictureRect());
}

// The extra 12 units on the right and at the bottom make room for expand buttons, which reach 14
// beyond a node. One node of 100 by 80 gives 136 by 116. An empty chart gives 1 by 1, so that a
// picture never has a size of zero.
QRectF TOrgChart::pictureRect() const {
  QRectF r;
  for (const TPlacedNode &n : placed_) r |= n.Rect;
  if (r.isNull()) return QRectF(0, 0, 1, 1);
  return r.adjusted(-Margin, -Margin, Margin + 2 * ButtonRadius, Margin + 2 * ButtonRadius);
}

// The font must be built just as in renderPicture(), or the title will not fit its band. A font
// set in pixels has no point size (it reports -1), and the title then uses 12 points.
qreal TOrgChart::titleHeight() const {
  if (pictureTitle_.isEmpty()) return 0;
  QFont f = nodeFont_;
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() + 2 : 12);
  return QFontMetricsF(f).height() + Margin;
}

// The title centred over the tree, then the tree as the scene holds it.
void TOrgChart::renderPicture(QPainter &p) const {
  const QRectF source = pictureRect();
  const qreal band = titleHeight();
  const qreal width = source.width();
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  if (band > 0) {
    QFont f = nodeFont_;
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() + 2 : 12);
    p.setFont(f);
    p.setPen(Qt::black);
    const QFontMetricsF metrics(f);
    const QRectF line(Margin, Margin, width - 2 * Margin, band - Margin);
    p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
               metrics.elidedText(pictureTitle_, Qt::ElideRight, line.width()));
  }
  // The node items read this flag through their pointer while the scene renders. It must be reset
  // afterwards, or the buttons vanish from the screen too.
  paintingPicture_ = true;
  // Source and target have the same size, so one scene unit becomes one unit of the painter
  // whatever the zoom of the view.
  scene()->render(&p, QRectF(QPointF(0, band), source.size()), source);
  paintingPicture_ = false;
}

QImage TOrgChart::picture() const {
  const QSizeF size = pictureRect().size() + QSizeF(0, titleHeight());
  QImage image(size.toSize(), QImage::Format_RGB32);
  // A new QImage has undefined pixels, and the scene does not paint the view's white background.
  image.fill(Qt::white);
  QPainter p(&image);
  renderPicture(p);
  return image;
}

// Both branches write through QSaveFile, which replaces the target only in commit(); a failure
// before that leaves an existing file as it was.
bool TOrgChart::savePicture(const QString &fileName, QString &error) const {
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("svg")) {
    const QSizeF size = pictureRect().size() + QSizeF(0, titleHeight());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
      error = file.errorString();
      return false;
    }
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size.toSize());
    svg.setViewBox(QRectF(QPointF(0, 0), size));
    svg.setTitle(pictureTitle_.isEmpty() ? QStringLiteral("Algebraic tree") : pictureTitle_);
    {
      // The inner block ends the painter before commit(), because the SVG generator writes its
      // document to the device when painting ends.
      QPainter p(&svg);
      renderPicture(p);
    }
    if (!file.commit()) {
      error = file.errorString();
      return false;
    }
    return true;
  }
  // Any other suffix, or none, is saved as PNG.
  const char *format = suffix == QLatin1String("bmp") ? "BMP" : "PNG";
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || !picture().save(&file, format) || !file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

void TOrgChart::wheelEvent(QWheelEvent *event) {
  // Ctrl+wheel zooms a large tree; the wheel alone scrolls as usual.
  if (event->modifiers() & Qt::ControlModifier) {
    const qreal factor = event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
    const qreal current = transform().m11();
    // The step is refused when it would leave the range from 0.1 to 5: at 4.4 another step in
    // would give 5.06, so the scale stays at 4.4.
    if (current * factor > 0.1 && current * factor < 5) scale(factor, factor);
    event->accept();
    return;
  }
  QGraphicsView::wheelEvent(event);
}

// Tests the node's full rectangle, not its shape, so the empty corner of a diamond counts as the
// node.
QList<int> TOrgChart::nodeAt(const QPoint &viewportPoint) const {
  const QPointF at = mapToScene(viewportPoint);
  for (const TPlacedNode &n : placed_)
    if (n.Rect.contains(at)) return n.Path;
  return {};
}

void TOrgChart::mouseDoubleClickEvent(QMouseEvent *event) {
  const QList<int> path = nodeAt(event->position().toPoint());
  if (!path.isEmpty()) {
    Q_EMIT nodeDoubleClicked(path);
    event->accept();
    return;
  }
  QGraphicsView::mouseDoubleClickEvent(event);
}

void TOrgChart::setEditable(bool on) {
  editable_ = on;
  // Scrolling by hand uses the same left-button drag as moving a node, so it is off while editing.
  setDragMode(on ? QGraphicsView::NoDrag : QGraphicsView::ScrollHandDrag);
}

void TOrgChart::mousePressEvent(QMouseEvent *event) {
  // The base class goes first so that selection and the expand buttons work in both modes. A
  // toggle is only queued there, so placed_ is still the list the user clicked on.
  QGraphicsView::mousePressEvent(event);
  if (!editable_ && event->button() == Qt::LeftButton) {
    const QList<int> path = nodeAt(event->position().toPoint());
    if (!path.isEmpty()) Q_EMIT nodeClicked(path);
  }
  if (editable_ && event->button() == Qt::LeftButton) {
    dragged_ = nodeAt(event->position().toPoint());
    pressedAt_ = event->position().toPoint();
  }
}

void TOrgChart::mouseMoveEvent(QMouseEvent *event) {
  if (editable_ && !dragged_.isEmpty() && (event->buttons() & Qt::LeftButton)) {
    // The threshold applies only until the outline exists; after that it follows every move, even
    // back to the starting point.
    if (!outline_ && (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
      return;
    QRectF rect;
    for (const TPlacedNode &n : placed_)
      if (n.Path == dragged_) rect = n.Rect;
    if (!outline_) {
      outline_ = scene()->addRect(QRectF(QPointF(0, 0), rect.size()), QPen(QColor(0, 0, 128), 1.5, Qt::DashLine));
      outline_->setZValue(10);
    }
    // The outline's own rectangle starts at 0,0, so its position alone centres it on the pointer.
    outline_->setPos(mapToScene(event->position().toPoint()) - QPointF(rect.width() / 2, rect.height() / 2));
    event->accept();
    return;
  }
  QGraphicsView::mouseMoveEvent(event);
}

void TOrgChart::mouseReleaseEvent(QMouseEvent *event) {
  if (editable_ && outline_) {
    // Deleting an item also takes it out of the scene. This and the reset of the drag state come
    // before the signal, since its receiver may call setRoots() and clear the scene.
    delete outline_;
    outline_ = nullptr;
    const QList<int> from = dragged_;
    dragged_.clear();
    const QList<int> onto = nodeAt(event->position().toPoint());
    event->accept();
    // A drop on the same node is ignored. A drop on the canvas gives an empty path and is
    // reported, for a root as well.
    if (onto != from) Q_EMIT nodeDropped(from, onto);
    return;
  }
  dragged_.clear();
  QGraphicsView::mouseReleaseEvent(event);
}

void TOrgChart::editNodeText(const QList<int> &path) {
  const TPlacedNode *node = nullptr;
  for (const TPlacedNode &n : placed_)
    if (n.Path == path) node = &n;
  if (!node) return;
  auto *edit = new TNodeEdit(viewport());
  edit->setObjectName(QStringLiteral("NodeEdit"));
  // The node's Text is edited even when a separate Label is what the chart draws.
  edit->setText(node->Text);
  edit->setAlignment(Qt::AlignCenter);
  edit->setFont(nodeFont_);
  // Mapped through the current zoom and scroll position once, when the line opens; its height
  // comes from the font, not from the zoomed node.
  const QRect at = mapFromScene(node->Rect).boundingRect();
  edit->setGeometry(at.left(), at.center().y() - edit->sizeHint().height() / 2, at.width(), edit->sizeHint().height());
  edit->selectAll();
  edit->show();
  edit->setFocus();
  // Enter keeps the text, anything that takes the focus away drops it.
  connect(edit, &QLineEdit::returnPressed, this, [this, edit, path] {
    const QString text = edit->text();
    edit->deleteLater();
    Q_EMIT nodeTextEdited(path, text);
  });
  // Enter raises this signal as well; a second deleteLater() on the same object has no further
  // effect.
  connect(edit, &QLineEdit::editingFinished, edit, &QObject::deleteLater);
}
