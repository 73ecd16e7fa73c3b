/*
 * Drives the query builder window through its two buttons, its node functions and simulated mouse
 * and key input. After each step the tree of nodes is written out as one line by outline and
 * compared with the expected text. The chart is checked against the same tree by counting its
 * placed nodes, and it also gives the screen positions for dragging and double-clicking.
 */
#include "ui/workspaces/QueryBuilder.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The canvas written out: each root as text(children...), shapes as [ ] or ( ).
QString outline(const TTreeNode &n) {
  // An ellipse over two boxes reads (union){[assure],[contrat]}. Children are written in their
  // order, so a swapped pair is a difference too.
  QString s = n.Shape == TNodeShape::Ellipse ? "(" + n.Text + ")" : "[" + n.Text + "]";
  if (!n.Children.isEmpty()) {
    QStringList children;
    for (const TTreeNode &c : n.Children) children << outline(c);
    s += "{" + children.join(",") + "}";
  }
  return s;
}

QString outline(const TFQueryBuilder &b) {
  QStringList roots;
  for (const TTreeNode &n : b.tree()) roots << outline(n);
  return roots.join(" ");
}

TEST(QueryBuilder, TheWindowAsCreated) {
  TFQueryBuilder b;
  EXPECT_FALSE(b.isVisible());
  EXPECT_EQ(b.windowTitle(), "FQueryBuilder");
  EXPECT_EQ(b.size(), QSize(678, 375));
  EXPECT_TRUE(b.tree().isEmpty());
  EXPECT_TRUE(b.Plan->placedNodes().isEmpty());
}

TEST(QueryBuilder, ButtonPresses) {
  struct Case {
    const char *presses;  // o: BOrientation, j: JvXPButton1
    QString canvas;
  };
  // BOrientation appends the two relations as roots. JvXPButton1 takes the first two roots and
  // appends their union at the end, and does nothing with fewer than two. In "ojoj" the roots
  // before the last press are the union, assure and contrat: the first two are joined, and contrat
  // stays in front.
  const Case cases[] = {
      {"", ""},
      {"j", ""},
      {"o", "[assure] [contrat]"},
      {"oj", "(union){[assure],[contrat]}"},
      {"ojj", "(union){[assure],[contrat]}"},
      {"ooj", "[assure] [contrat] (union){[assure],[contrat]}"},
      {"oojj", "(union){[assure],[contrat]} (union){[assure],[contrat]}"},
      {"ojoj", "[contrat] (union){(union){[assure],[contrat]},[assure]}"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.presses);
    TFQueryBuilder b;
    for (const char *p = c.presses; *p; ++p) (*p == 'o' ? b.BOrientation : b.JvXPButton1)->click();
    EXPECT_EQ(outline(b), c.canvas);
    // The chart draws what the canvas holds.
    int nodes = 0;
    // A std::function because the lambda calls itself by name.
    std::function<void(const TTreeNode &)> count = [&](const TTreeNode &n) {
      ++nodes;
      for (const TTreeNode &k : n.Children) count(k);
    };
    for (const TTreeNode &n : b.tree()) count(n);
    EXPECT_EQ(b.Plan->placedNodes().size(), nodes);
  }
}

TEST(QueryBuilder, SetOperationsRefuseWhatWouldBreakTheTree) {
  TFQueryBuilder b;
  const auto r = b.InsertRelation("r");
  const auto s = b.InsertRelation("s");
  // A refused operation returns -1 and leaves the tree unchanged: the same node twice, an unknown
  // id, or a node together with one that lies under it.
  EXPECT_EQ(b.InsertSetOperation(r, r, "union"), -1);
  EXPECT_EQ(b.InsertSetOperation(r, 99, "union"), -1);
  const auto u = b.InsertSetOperation(r, s, "intersect");
  ASSERT_NE(u, -1);
  EXPECT_EQ(b.InsertSetOperation(u, r, "union"), -1);  // r lies under u
  EXPECT_EQ(b.InsertSetOperation(r, u, "union"), -1);
  EXPECT_EQ(outline(b), "(intersect){[r],[s]}");
  // A node under another can still be moved on, leaving its old parent.
  const auto t = b.InsertRelation("t");
  EXPECT_NE(b.InsertSetOperation(s, t, "difference"), -1);
  EXPECT_EQ(outline(b), "(intersect){[r]} (difference){[s],[t]}");
  // Moving a node: under another, back to the roots, never under itself.
  EXPECT_FALSE(b.moveNode(b.nodeAt({1}), b.nodeAt({1, 0})));
  EXPECT_TRUE(b.moveNode(t, r));
  EXPECT_EQ(outline(b), "(intersect){[r]{[t]}} (difference){[s]}");
  // A parent of -1 means the roots. The node goes to the end of them and takes its child t along.
  EXPECT_TRUE(b.moveNode(r, -1));
  EXPECT_EQ(outline(b), "(intersect) (difference){[s]} [r]{[t]}");
}

// The path lists child positions from the root down: {0, 0} is the first child of the first root.
// The result is in viewport coordinates, and a null point if no node has that path.
QPoint centreOf(const TOrgChart &chart, const QList<int> &path) {
  for (const auto &n : chart.placedNodes())
    if (n.Path == path) return chart.mapFromScene(n.Rect.center());
  return {};
}

TEST(QueryBuilder, NodesAreDraggedAndEditedInPlace) {
  TFQueryBuilder b;
  b.show();
  b.BOrientation->click();  // [assure] [contrat]
  QWidget *canvas = b.Plan->viewport();
  // Both points are taken before the press, while the nodes stand at their original places.
  const QPoint from = centreOf(*b.Plan, {1}), to = centreOf(*b.Plan, {0});
  QTest::mousePress(canvas, Qt::LeftButton, {}, from);
  QTest::mouseMove(canvas, from + QPoint(20, 20));
  QTest::mouseMove(canvas, to);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
  EXPECT_EQ(outline(b), "[assure]{[contrat]}");

  QTest::mouseDClick(canvas, Qt::LeftButton, {}, centreOf(*b.Plan, {0}));
  auto *edit = b.Plan->viewport()->findChild<QLineEdit *>("NodeEdit");
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->text(), "assure");
  // The typed text replaces the old one without clearing it first, so the editor must open with
  // its text selected.
  QTest::keyClicks(edit, "client");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(outline(b), "[client]{[contrat]}");
  // Escape leaves the text as it was.
  QTest::mouseDClick(canvas, Qt::LeftButton, {}, centreOf(*b.Plan, {0, 0}));
  edit = b.Plan->viewport()->findChild<QLineEdit *>("NodeEdit");
  ASSERT_TRUE(edit);
  QTest::keyClicks(edit, "x");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(outline(b), "[client]{[contrat]}");
}

}  // namespace
