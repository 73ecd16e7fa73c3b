/*
 * Drives the algebra tree view as a user would and checks where nodes land, how they are drawn,
 * what is exported and how the keyboard and a screen reader reach the buttons. The tests build
 * trees with node(), show them in a view and read back its placed nodes or its picture. Geometry
 * checks meet in expectTidy, which finds parents and children by their index paths. The save
 * asker, the dialog service and CurrentProject are shared by the whole program, so a test that
 * sets one puts it back before it ends.
 */
#include "project/Dialogs.h"
#include "project/Project.h"
#include "ui/workspaces/AlgebraTreeView.h"
#include "ui/workspaces/ExportFile.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QAccessible>
#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QTest>
#include <QToolButton>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

TTreeNode node(const QString &text, TNodeShape shape, QList<TTreeNode> children = {}) {
  TTreeNode n;
  n.Text = text;
  n.Shape = shape;
  n.Children = std::move(children);
  return n;
}

// Uneven on purpose: a deep branch beside leaves, and a parent of three.
QList<TTreeNode> sampleTree() {
  using S = TNodeShape;
  // Ten nodes in all: the root, its three children, the union with its two leaves, and the three
  // leaves under the project node. The counts in the tests below rest on this. A carriage return
  // separates the operation from its argument.
  return {node("0: join\rR.a=S.b", S::Rectangle,
               {node("1: restrict\rx>10", S::Diamond,
                     {node("2: union\r", S::Ellipse, {node("Emp", S::Rectangle), node("Cust", S::Rectangle)})}),
                node("3: project\rDept,Name", S::RoundedRectangle,
                     {node("A", S::Rectangle), node("B", S::Rectangle), node("C", S::Rectangle)}),
                node("Dept:S", S::Rectangle)})};
}

// A path holds child indexes counted from the list of roots: {0, 1, 0} is the first child of the
// second child of the first root. Null means that no such node is placed, which is also how a test
// sees that it is hidden.
const TOrgChart::TPlacedNode *find(const TOrgChart &chart, const QList<int> &path) {
  for (const auto &n : chart.placedNodes())
    if (n.Path == path) return &n;
  return nullptr;
}

// No overlap, the size of every node, each parent midway between its first and
// last child along the breadth and one level before them along the depth.
void expectTidy(const TOrgChart &chart, bool sideways) {
  const auto &nodes = chart.placedNodes();
  for (int i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i].Rect.size(), QSizeF(100, 80));
    // Each pair is compared once. Rectangles that merely share an edge do not count as
    // intersecting.
    for (int j = i + 1; j < nodes.size(); ++j)
      EXPECT_FALSE(nodes[i].Rect.intersects(nodes[j].Rect)) << nodes[i].Text.toStdString() << " / "
                                                            << nodes[j].Text.toStdString();
  }
  for (const auto &n : nodes) {
    QList<const TOrgChart::TPlacedNode *> children;
    // Child indexes run from 0 without gaps, so the first path that is not found ends the list. A
    // collapsed node ends up with no children here and is skipped below.
    for (int k = 0;; ++k) {
      const auto *c = find(chart, n.Path + QList<int>{k});
      if (!c) break;
      children << c;
    }
    if (children.isEmpty()) continue;
    // Only the outer two children count: with centres at 40, 140 and 300 the parent belongs at
    // 170, not at the middle child's 140.
    const QPointF mid = (children.first()->Rect.center() + children.last()->Rect.center()) / 2;
    for (const auto *c : children) {
      if (sideways) {
        EXPECT_GT(c->Rect.left(), n.Rect.right());
        EXPECT_DOUBLE_EQ(c->Rect.left(), children.first()->Rect.left());
      } else {
        EXPECT_GT(c->Rect.top(), n.Rect.bottom());
        EXPECT_DOUBLE_EQ(c->Rect.top(), children.first()->Rect.top());
      }
    }
    // Breadth runs down the page when the tree lies sideways and across it when upright, hence y
    // in one case and x in the other.
    EXPECT_DOUBLE_EQ(sideways ? n.Rect.center().y() : n.Rect.center().x(), sideways ? mid.y() : mid.x())
        << n.Text.toStdString();
  }
}

TEST(AlgebraTree, SidewaysAtFirstAndUprightWhenTurned) {
  TAlgebraTreeView view;
  view.showTree(sampleTree(), "q");
  ASSERT_EQ(view.placedNodes().size(), 10);
  EXPECT_EQ(view.orientation(), TOrgChart::TOrientation::Sideways);
  expectTidy(view, true);
  // The button and the direct call further down must have the same effect, so the tree is turned
  // once by each.
  view.BOrientation->click();
  EXPECT_EQ(view.orientation(), TOrgChart::TOrientation::Upright);
  expectTidy(view, false);
  view.toggleOrientation();
  expectTidy(view, true);
  // Several roots stand side by side without overlapping.
  view.showTree(sampleTree() + sampleTree(), "q");
  // Root indexes are the first step of every path, so both copies are checked at once: nodes of
  // one must not overlap nodes of the other either.
  expectTidy(view, true);
}

TEST(AlgebraTree, CollapsedNodesHideTheirChildren) {
  TAlgebraTreeView view;
  view.showTree(sampleTree(), "q");
  view.setExpanded({0, 1}, false);
  // Of the ten nodes, the three leaves under the second child disappear; the collapsed node itself
  // stays.
  EXPECT_EQ(view.placedNodes().size(), 7);
  EXPECT_FALSE(find(view, {0, 1, 0}));
  expectTidy(view, true);
  view.setExpanded({0, 1}, true);
  EXPECT_EQ(view.placedNodes().size(), 10);
  // A new tree starts expanded.
  view.setExpanded({0}, false);
  view.showTree(sampleTree(), "q");
  EXPECT_EQ(view.placedNodes().size(), 10);
}

TEST(AlgebraTree, ShapesAreDrawnAsTheirOutlines) {
  using S = TNodeShape;
  TAlgebraTreeView view;
  // No title, so the picture starts at the tree's own rectangle.
  view.showTree({node("", S::Rectangle), node("", S::Diamond), node("", S::Ellipse), node("", S::RoundedRectangle)},
                "");
  const QImage picture = view.picture();
  if (qEnvironmentVariableIsSet("ZELQA_KEEP_PICTURE")) picture.save("/tmp/results-shapes.png");
  const QPointF origin = view.pictureRect().topLeft();
  const QColor white(Qt::white);
  for (const auto &n : view.placedNodes()) {
    SCOPED_TRACE(nodeShapeName(n.Shape).toStdString());
    // Node rectangles are in scene coordinates while the picture's pixels start at 0,0, so the
    // picture's origin is subtracted.
    const QRectF r = n.Rect.translated(-origin);
    // Only the rectangle fills its corner; every shape fills its centre.
    const QColor corner = picture.pixelColor((r.topLeft() + QPointF(2, 2)).toPoint());
    // Comparing two truth values tests both directions: the rectangle must have ink at the corner
    // and the other shapes must not.
    EXPECT_EQ(corner == white, n.Shape != S::Rectangle) << corner.name().toStdString();
    EXPECT_NE(picture.pixelColor(r.center().toPoint()), white);
    // The diamond leaves the middle of its edges' quarter empty, the ellipse does not.
    const QColor quarter = picture.pixelColor((r.topLeft() + QPointF(r.width() / 4 - 4, r.height() / 4 - 4)).toPoint());
    // In a node of 100 by 80 the sample lies at 21,16, which is 29 and 24 from the centre. For the
    // diamond 29/50 + 24/40 = 1.18, outside its edge; for the ellipse the squares add up to about
    // 0.70, well inside.
    EXPECT_EQ(quarter == white, n.Shape == S::Diamond);
  }
}

TEST(AlgebraTree, TextIsCentredWrappedAndCut) {
  QImage image(200, 200, QImage::Format_RGB32);
  QPainter p(&image);
  QFont f;
  // A size in pixels keeps the wrapping independent of the screen's resolution, which a size in
  // points would not.
  f.setPixelSize(12);
  p.setFont(f);
  struct Case {
    const char *name;
    QString text;
    QRectF rect;
    bool whole;
  };
  const Case cases[] = {
      {"fits", "0: join\rR.a=S.b", QRectF(0, 0, 100, 80), true},
      {"wraps at words", "0: project\rDept,Name,Salary,Manager", QRectF(0, 0, 100, 80), true},
      {"a long word breaks anywhere", "Relation_with_a_very_long_name", QRectF(0, 0, 100, 80), true},
      {"too long is cut", QString("word ").repeated(60), QRectF(0, 0, 100, 80), false},
      {"empty", "", QRectF(0, 0, 100, 80), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The result is compared with the length of the text, so line separators count as drawn too:
    // "0: join\rR.a=S.b" must give 15. A smaller number means that the text was cut.
    const int drawn = DrawTextCentered(&p, c.rect, c.text);
    if (c.whole)
      EXPECT_EQ(drawn, c.text.size());
    else {
      EXPECT_GT(drawn, 0);
      EXPECT_LT(drawn, c.text.size());
    }
  }
}

TEST(AlgebraTree, ExportSavesTheWholeTree) {
  QTemporaryDir dir;
  QList<TSaveRequest> requests;
  QStringList answers;
  // Stands in for the save dialog: it notes what was proposed and hands out the queued answers in
  // order. Once they run out it returns an empty name, so the later exports in this test check
  // only the proposal.
  setSaveFileAsker([&](const TSaveRequest &r) {
    requests << r;
    return answers.isEmpty() ? QString() : answers.takeFirst();
  });
  TAlgebraTreeView view;
  view.resize(200, 150);  // far smaller than the tree
  // A wide tree: twelve leaves under one root.
  QList<TTreeNode> leaves;
  for (int i = 0; i < 12; ++i) leaves << node(QString("R%1").arg(i), TNodeShape::Rectangle);
  view.showTree({node("0: union", TNodeShape::Ellipse, leaves)}, "My query");

  answers << dir.filePath("t.bmp") << dir.filePath("t.png") << dir.filePath("t.svg");
  // Each click takes one answer, so the same view is written as BMP, PNG and SVG in turn; the
  // format follows from the suffix of the chosen name.
  for (int i = 0; i < 3; ++i) view.BExport->click();
  ASSERT_EQ(requests.size(), 3);
  EXPECT_EQ(requests[0].FileName, "My query.png");
  EXPECT_EQ(requests[0].DefaultSuffix, "png");
  EXPECT_EQ(requests[0].Filters, QStringList({"PNG Image (*.png)", "BMP Image (*.bmp)", "SVG Image (*.svg)"}));

  // The union of all node rectangles is the least a complete picture must cover. The view was
  // sized far below it, so a picture of the visible part alone would fail.
  QRectF all;
  for (const auto &n : view.placedNodes()) all |= n.Rect;
  for (const char *name : {"t.bmp", "t.png"}) {
    SCOPED_TRACE(name);
    const QImage saved(dir.filePath(name));
    ASSERT_FALSE(saved.isNull());
    EXPECT_GE(saved.width(), all.width());
    EXPECT_GE(saved.height(), all.height());
    EXPECT_EQ(saved.size(), view.picture().size());
  }
  EXPECT_EQ(QImage(dir.filePath("t.bmp")).format() == QImage::Format_Invalid, false);
  QFile svg(dir.filePath("t.svg"));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  const QByteArray text = svg.readAll();
  EXPECT_TRUE(text.contains("<svg"));
  EXPECT_TRUE(text.contains("R11"));  // the last leaf, far out of view, is in the picture
  EXPECT_TRUE(text.contains("My query"));  // the title
  // Only the last of the three exports is reported here, which is the SVG.
  EXPECT_EQ(view.LastExportMessage, "The tree was written to " + dir.filePath("t.svg"));

  // A title that names a folder proposes a plain file name.
  view.showTree({node("x", TNodeShape::Rectangle)}, "../up/there");
  view.exportPicture();
  // The slashes and the leading dots must not survive, or the proposal would point to another
  // folder.
  EXPECT_EQ(requests.last().FileName, "_up_there.png");
  // With a project open the picture is proposed beside it.
  CurrentProject.Exists = true;
  CurrentProject.Path = dir.filePath("course.rap");
  view.exportPicture();
  // The project is global, so it is reset to keep later tests from seeing one open.
  CurrentProject = TProject();
  EXPECT_EQ(requests.last().FileName, dir.filePath("_up_there.png"));
  // The asker holds references to locals of this test and must not outlive them.
  setSaveFileAsker({});
}

TEST(AlgebraTree, AnUnwritablePictureIsReported) {
  struct Alerts : TDialogService {
    // Installs itself on construction and withdraws in the destructor, so alerts are collected in
    // a list instead of opening a dialog that would wait for a user.
    Alerts() { setDialogService(this); }
    ~Alerts() override { setDialogService(nullptr); }
    bool Ask(const QString &) override { return false; }
    void Alert(const QString &m) override { seen << m; }
    bool PromptText(const QString &, const QString &, QString &) override { return false; }
    QStringList seen;
  } alerts;
  QTemporaryDir dir;
  // The folder "missing" is never created, so opening the file fails whatever rights the test runs
  // with.
  setSaveFileAsker([&](const TSaveRequest &) { return dir.filePath("missing/t.bmp"); });
  TAlgebraTreeView view;
  view.showTree(sampleTree(), "q");
  view.exportPicture();
  setSaveFileAsker({});
  ASSERT_EQ(alerts.seen.size(), 1);
  // Only the beginning is compared, leaving room for a reason after the path.
  EXPECT_TRUE(alerts.seen[0].startsWith("The picture could not be saved to " + dir.filePath("missing/t.bmp")));
}

TEST(AlgebraTree, FontFollowsTheTabsFont) {
  TAlgebraTreeView view;
  // The size is not taken over as it stands: a small font of 8 points is raised to 10 and a large
  // one of 16 is lowered to 13.
  for (auto [points, expected] : {std::pair{8, 10}, std::pair{16, 13}}) {
    QFont f;
    f.setPointSize(points);
    view.applyFont(f);
    EXPECT_EQ(view.nodeFont().pointSize(), expected);
  }
}

// The picture is the tree as a report shows it: its title above, and none of
// the expand buttons that only the page needs.
TEST(AlgebraTree, PictureHasTheTitleAndNoExpandButtons) {
  TAlgebraTreeView view;
  view.showTree(sampleTree(), "");
  const QImage plain = view.picture();
  view.showTree(sampleTree(), "Students of Paris");
  const QImage titled = view.picture();
  EXPECT_EQ(titled.width(), plain.width());
  ASSERT_GT(titled.height(), plain.height());
  // Both pictures show the same tree, so the extra height is exactly the room taken by the title.
  // It also serves below to shift positions from the page into the titled picture.
  const int band = titled.height() - plain.height();
  int inked = 0;
  for (int y = 0; y < band; ++y)
    for (int x = 0; x < titled.width(); ++x) inked += titled.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_GT(inked, 20) << "the title is drawn in the band above the tree";

  // The button of the root sits right of it, on the edge to its children;
  // above and below that edge (right of the node's shadow) the picture is
  // white, the page is not.
  const QRectF root = view.placedNodes().first().Rect;
  // This spot holds only for the sideways layout the view starts with, where children lie to the
  // right of their parent.
  const QPointF button(root.right() + 8, root.center().y());
  QImage page(view.pictureRect().size().toSize(), QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    // The painter lives in its own block so that it has finished with the image before pixels are
    // read. Source and target have the same size, so one scene unit is one pixel.
    QPainter p(&page);
    view.scene()->render(&p, QRectF(QPointF(0, 0), view.pictureRect().size()), view.pictureRect());
  }
  auto inkAround = [&](const QImage &image, QPointF at) {
    int n = 0;
    // Counts the inked pixels among 60: ten columns in three rows above and three below. Rows
    // within 3 pixels of the centre are left out, because the edge to the children runs there in
    // both images.
    for (int dy : {-6, -5, -4, 4, 5, 6})
      for (int dx = -3; dx <= 6; ++dx) n += image.pixelColor((at + QPointF(dx, dy)).toPoint()) != QColor(Qt::white);
    return n;
  };
  const QPointF inPage = button - view.pictureRect().topLeft();
  EXPECT_GT(inkAround(page, inPage), 0) << "the page draws the button";
  EXPECT_EQ(inkAround(titled, inPage + QPointF(0, band)), 0);
}

TEST(AlgebraTree, NodesShowTheirLabelAndFullTextAsTooltip) {
  TTreeNode op = node("0: restrict\rA>1", TNodeShape::Diamond, {node("Emp", TNodeShape::Rectangle)});
  op.Label = "R\nσ Restrict\nA>1";
  // The text is the user's: markup in it is shown, never rendered.
  op.ToolTip = "R <- Restrict(Emp,A>1) // <img src='/etc/x.png'> <a href='file:///etc/passwd'>x</a>";
  TAlgebraTreeView view;
  view.showTree({op}, "q");
  ASSERT_EQ(view.placedNodes().size(), 2);
  EXPECT_EQ(view.placedNodes().at(0).Label, op.Label);
  EXPECT_EQ(view.placedNodes().at(0).ToolTip, op.ToolTip);
  EXPECT_EQ(view.placedNodes().at(1).Label, "Emp");  // a leaf shows its text
  QStringList tips;
  // Tooltips are read from the scene's items, as these are what the user hovers over; the placed
  // nodes checked above only carry the raw text.
  for (QGraphicsItem *item : view.scene()->items())
    if (!item->toolTip().isEmpty()) tips << item->toolTip();
  ASSERT_FALSE(tips.isEmpty());
  QStringList shown;
  for (const QString &tip : tips) {
    QTextDocument rendered;
    // Parsing the tip as HTML and taking its plain text gives what is seen on screen. It equals
    // the original only if the markup was escaped; otherwise the image and link tags would be
    // swallowed.
    rendered.setHtml(tip);
    shown << rendered.toPlainText();
  }
  EXPECT_TRUE(shown.contains(op.ToolTip)) << shown.join(QLatin1Char('|')).toStdString();
}

TEST(AlgebraTree, ButtonsAreReachedByTabAndNamed) {
  QWidget window;
  // The window owns the view as its child and deletes it, so there is no delete here.
  auto *view = new TAlgebraTreeView(&window);
  view->resize(400, 300);
  window.show();
  window.activateWindow();
  // Keyboard focus works only in an active window, so the test stops here if the window does not
  // become active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  view->setFocus();
  // A node clicked before keeps the scene's focus; Tab still leaves the tree.
  view->showTree(sampleTree(), "q");
  for (QGraphicsItem *item : view->scene()->items())
    if (item->flags() & QGraphicsItem::ItemIsFocusable) {
      item->setFocus();
      break;
    }
  // Keys go to whichever widget has the focus at that moment, so a wrong step in the tab order
  // shows up in the next check.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), view->BOrientation);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(view->orientation(), TOrgChart::TOrientation::Upright);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), view->BExport);
  // What a screen reader finds inside the tree: both buttons, by name.
  QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(view);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->text(QAccessible::Name), "Algebraic tree");
  QStringList heard;
  // A std::function, because the lambda has to call itself. It goes down through every level,
  // since the buttons need not be direct children of the tree, and passes over children that come
  // back null.
  std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
    for (int i = 0; i < node->childCount(); ++i)
      if (QAccessibleInterface *child = node->child(i)) {
        if (child->role() == QAccessible::Button) heard << child->text(QAccessible::Name);
        walk(child);
      }
  };
  walk(tree);
  EXPECT_TRUE(heard.contains("Turn the tree")) << heard.join(", ").toStdString();
  EXPECT_TRUE(heard.contains("Save the tree as a picture")) << heard.join(", ").toStdString();
  EXPECT_FALSE(view->BExport->accessibleDescription().isEmpty());
}

}  // namespace
