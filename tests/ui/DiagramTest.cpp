// The schema diagram: the boxes of the tables, their places and sizes, the
// links of the foreign keys, and the places stored in the project file.
#include "ExplorerFixture.h"

#include "core/Tools.h"
#include "project/Dm.h"
#include "ui/explorer/Diagram.h"

#include <QTest>
#include <QWheelEvent>
#include <cstring>

namespace {
const char *const ShopSql = R"(
CREATE TABLE Customer (CustId INTEGER PRIMARY KEY, Name VARCHAR(50));
CREATE TABLE Item (ItemId INTEGER, OrderRef INTEGER, Pos INTEGER, PRIMARY KEY (ItemId, Pos),
  FOREIGN KEY (OrderRef) REFERENCES Orders(OrderId));
CREATE TABLE Lost (id INTEGER, gone INTEGER, FOREIGN KEY (gone) REFERENCES Vanished(id));
CREATE TABLE Orders (OrderId INTEGER PRIMARY KEY, Note TEXT, CustId INTEGER,
  FOREIGN KEY (CustId) REFERENCES Customer(CustId));
CREATE TABLE Stored (x INTEGER);
INSERT INTO zelqa_positions VALUES ('Stored', 700, 900, 222, 333), ('customer', 5, 5, 5, 5);
)";

QRect geometryOf(const TFDiagram &d, const char *name) {
  const TDiagramBox *box = d.Diagram->findBox(QString::fromLatin1(name));
  return box ? box->geometry() : QRect(-1, -1, -1, -1);
}
}  // namespace

TEST(Diagram, BoxesListColumnsMarkKeysAndTakeTheirSize) {
  OpenedProject project(QString::fromLatin1(ShopSql));
  ASSERT_TRUE(project.Opened);
  TFDiagram diagram;
  DrawProjectDiagram(&diagram);
  ASSERT_EQ(diagram.Diagram->boxes().size(), 5);
  const TDiagramBox *item = diagram.Diagram->findBox(QStringLiteral("ITEM"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Caption, "Item");
  EXPECT_EQ(item->Lines, QStringList({"#ItemId: Integer", "OrderRef: Integer", "#Pos: Integer"}));
  struct Case {
    const char *table, *longest;
    int lines;
  };
  // Width: 7 per character of the longest definition, its "#" left out;
  // height: 20 per line and 40.
  const Case sizes[] = {
      {"Customer", "Name: WideString(50)", 2},
      {"Item", "OrderRef: Integer", 3},
      {"Lost", "gone: Integer", 2},
      {"Orders", "OrderId: Integer", 3},
  };
  for (const Case &c : sizes) {
    const QRect g = geometryOf(diagram, c.table);
    EXPECT_EQ(g.width(), 7 * int(strlen(c.longest))) << c.table;
    EXPECT_EQ(g.height(), 20 * c.lines + 40) << c.table;
  }
  // A stored place is taken as it is, size included, for the exact name only
  // ("customer" is not Customer's row).
  EXPECT_EQ(geometryOf(diagram, "Stored"), QRect(900, 700, 333, 222));
  EXPECT_NE(geometryOf(diagram, "Customer").topLeft(), QPoint(5, 5));
}

TEST(Diagram, NewBoxesNeverCoverPlacedOnesOnAProjectOfFortyTables) {
  QString sql;
  for (int i = 0; i < 40; ++i) {
    sql += QStringLiteral("CREATE TABLE T%1 (id INTEGER PRIMARY KEY").arg(i, 2, 10, QLatin1Char('0'));
    for (int c = 0; c < i % 12; ++c) sql += QStringLiteral(", column_with_a_long_name_%1 VARCHAR(%2)").arg(c).arg(i * 3);
    sql += QStringLiteral(");");
  }
  // Two stored places in the way of the first rows, one of them large.
  sql += QStringLiteral("INSERT INTO zelqa_positions VALUES ('T07', 40, 300, 400, 600), ('T30', 0, 0, 60, 60);");
  OpenedProject project(sql);
  ASSERT_TRUE(project.Opened);
  TFDiagram diagram;
  DrawProjectDiagram(&diagram);
  const QList<TDiagramBox *> &boxes = diagram.Diagram->boxes();
  ASSERT_EQ(boxes.size(), 40);
  EXPECT_EQ(boxes[7]->geometry(), QRect(300, 40, 600, 400));
  EXPECT_EQ(boxes[30]->geometry(), QRect(0, 0, 60, 60));
  for (int a = 0; a < boxes.size(); ++a) {
    EXPECT_LE(boxes[a]->left() + boxes[a]->width(), TDiagramView::AreaWidth) << a;
    for (int b = a + 1; b < boxes.size(); ++b)
      EXPECT_FALSE(boxes[a]->geometry().intersects(boxes[b]->geometry()))
          << boxes[a]->Name.toStdString() << " and " << boxes[b]->Name.toStdString();
  }
}

TEST(Diagram, NewBoxesFillTheVisibleWidthFirst) {
  QString sql;
  for (int i = 0; i < 12; ++i) sql += QStringLiteral("CREATE TABLE T%1 (id INTEGER PRIMARY KEY, name VARCHAR(20));").arg(i);
  OpenedProject project(sql);
  ASSERT_TRUE(project.Opened);
  TFDiagram diagram;
  diagram.resize(691, 460);
  diagram.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&diagram));
  DrawProjectDiagram(&diagram);
  const int visible = diagram.Diagram->viewport()->width();
  for (const TDiagramBox *box : diagram.Diagram->boxes())
    EXPECT_LE(box->left() + box->width(), visible) << box->Name.toStdString();
  EXPECT_GT(diagram.Diagram->boxes().last()->top(), 100);  // the later ones on rows below

  // Zoomed out, the visible width holds more of the drawing, and a new
  // drawing fills it; Ctrl+0 comes back to the drawing's own size.
  QWheelEvent wheel(QPointF(100, 100), diagram.Diagram->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                    QPoint(0, -240), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(diagram.Diagram->viewport(), &wheel);
  EXPECT_NEAR(diagram.Diagram->zoom(), 1 / (1.15 * 1.15), 1e-6);
  DrawProjectDiagram(&diagram);
  int widest = 0;
  for (const TDiagramBox *box : diagram.Diagram->boxes()) widest = std::max(widest, box->left() + box->width());
  EXPECT_GT(widest, visible);
  EXPECT_LE(widest, diagram.Diagram->visibleWidth());
  QTest::keyClick(diagram.Diagram, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(diagram.Diagram->zoom(), 1);
}

TEST(Diagram, LinksJoinTheKeyLinesAndShowOnlyWhileBothEndsExist) {
  OpenedProject project(QString::fromLatin1(ShopSql));
  ASSERT_TRUE(project.Opened);
  TFDiagram diagram;
  DrawProjectDiagram(&diagram);
  const QList<TDiagramLink *> &links = diagram.Diagram->links();
  ASSERT_EQ(links.size(), 3);  // Item -> Orders, Lost -> Vanished, Orders -> Customer
  struct Case {
    int link;
    const char *from, *to;
    int fromLine, toLine;
    bool shown;
  };
  // The loader lower-cases the key's names; lines and boxes are found
  // without regard to case (CustId, OrderId).
  const Case cases[] = {
      {0, "Item", "orders", 1, 0, true},
      {1, "Lost", "vanished", 1, 0, false},  // no such table: no box at that end
      {2, "Orders", "customer", 2, 0, true},
  };
  for (const Case &c : cases) {
    const TDiagramLink *link = links[c.link];
    EXPECT_EQ(link->FromBox, c.from);
    EXPECT_EQ(link->ToBox, c.to);
    EXPECT_EQ(link->FromLine, c.fromLine) << c.from;
    EXPECT_EQ(link->ToLine, c.toLine) << c.from;
    EXPECT_EQ(link->FromMarker, TLinkMarker::Many);
    EXPECT_EQ(link->ToMarker, TLinkMarker::One);
    EXPECT_EQ(link->isVisible(), c.shown) << c.from;
  }
  // The ends sit on the edges of the boxes, in the middle of the key lines'
  // rows, and follow a box that moves.
  const TDiagramLink *orders = links[2];
  TDiagramBox *from = diagram.Diagram->findBox(QStringLiteral("Orders"));
  TDiagramBox *to = diagram.Diagram->findBox(QStringLiteral("Customer"));
  from->setGeometry(600, 300, from->width(), from->height());
  to->setGeometry(100, 100, to->width(), to->height());
  EXPECT_EQ(orders->fromPoint(), QPointF(600, 300 + 24 + 2 * 20 + 10));
  EXPECT_EQ(orders->toPoint(), QPointF(100 + to->width(), 100 + 24 + 10));
  to->setPos(1200, 50);  // as a drag moves it: now to the right of Orders
  EXPECT_EQ(orders->fromPoint(), QPointF(600 + from->width(), 300 + 24 + 2 * 20 + 10));
  EXPECT_EQ(orders->toPoint(), QPointF(1200, 50 + 24 + 10));
  // Without lines at an end the link is hidden; it shows again when they come back.
  to->Lines.clear();
  to->setSize(to->width(), to->height());
  EXPECT_FALSE(orders->isVisible());
}

TEST(Diagram, ATableThatReferencesItselfGetsALoopOnItsRightEdge) {
  OpenedProject project(QStringLiteral(
      "CREATE TABLE Staff (StaffId INTEGER PRIMARY KEY, Name TEXT, Boss INTEGER, "
      "FOREIGN KEY (Boss) REFERENCES Staff(StaffId));"));
  ASSERT_TRUE(project.Opened);
  TFDiagram diagram;
  DrawProjectDiagram(&diagram);
  ASSERT_EQ(diagram.Diagram->links().size(), 1);
  const TDiagramLink *link = diagram.Diagram->links().first();
  const QRect box = geometryOf(diagram, "Staff");
  ASSERT_TRUE(link->isVisible());
  EXPECT_EQ(link->fromPoint(), QPointF(box.left() + box.width(), box.top() + 24 + 2 * 20 + 10));
  EXPECT_EQ(link->toPoint(), QPointF(box.left() + box.width(), box.top() + 24 + 10));
  EXPECT_GT(link->boundingRect().right(), box.left() + box.width() + 10);  // the loop stands clear of the box
}

TEST(Diagram, TableWithoutColumnsGetsAnEmptyBoxAndNoLinks) {
  OpenedProject project(QString::fromLatin1(ShopSql));
  ASSERT_TRUE(project.Opened);
  CurrentProject.Tables[LocateTable(QStringLiteral("Orders"))].Columns.clear();
  TFDiagram diagram;
  DrawProjectDiagram(&diagram);
  EXPECT_EQ(geometryOf(diagram, "Orders").size(), QSize(0, 40));
  for (const TDiagramLink *link : diagram.Diagram->links())
    if (sameTextAscii(link->FromBox, QStringLiteral("Orders")) || sameTextAscii(link->ToBox, QStringLiteral("Orders"))) {
      EXPECT_FALSE(link->isVisible()) << link->FromBox.toStdString();
    }
  // A name the model lacks draws nothing.
  EXPECT_EQ(DrawTable(QStringLiteral("Nowhere"), &diagram), nullptr);
  EXPECT_EQ(DrawLink(QStringLiteral("Nowhere"), QStringLiteral("Orders"), 0, &diagram), nullptr);
  EXPECT_EQ(diagram.Diagram->boxes().size(), 5);
}

TEST(Diagram, SavedPlacesComeBackWhenTheDiagramIsShownAgain) {
  OpenedProject project(QString::fromLatin1(ShopSql));
  ASSERT_TRUE(project.Opened);
  ScriptedDialogs dialogs;
  QHash<QString, QRect> placed;
  {
    TFDiagram diagram;
    DrawProjectDiagram(&diagram);
    int i = 0;
    for (TDiagramBox *box : diagram.Diagram->boxes()) {
      box->setGeometry(100 + 250 * i, 60 + 90 * i, 150 + i, 90 + i);  // as the user drags and sizes them
      placed.insert(box->Name, box->geometry());
      ++i;
    }
    EXPECT_TRUE(diagram.Save());
  }
  EXPECT_TRUE(dialogs.Alerts.isEmpty());
  EXPECT_EQ(project.rows(QStringLiteral("SELECT tablename, \"top\", \"left\", height, width FROM zelqa_positions "
                                        "WHERE tablename='Orders'")),
            QStringList({QStringLiteral("Orders|%1|%2|%3|%4")
                             .arg(placed["Orders"].top())
                             .arg(placed["Orders"].left())
                             .arg(placed["Orders"].height())
                             .arg(placed["Orders"].width())}));
  TFDiagram again;
  DrawProjectDiagram(&again);
  for (const TDiagramBox *box : again.Diagram->boxes()) EXPECT_EQ(box->geometry(), placed[box->Name]) << box->Name.toStdString();
  // Saving twice keeps one row per table.
  EXPECT_TRUE(again.Save());
  EXPECT_EQ(project.rows(QStringLiteral("SELECT count(*) FROM zelqa_positions WHERE tablename='Orders'")),
            QStringList({"1"}));
}

TEST(Diagram, SaveStopsAtTheBoxThatFailsAndKeepsTheOnesBefore) {
  OpenedProject project(QString::fromLatin1(ShopSql) + QStringLiteral(
      "CREATE TRIGGER NoItem BEFORE INSERT ON zelqa_positions WHEN NEW.tablename = 'Item' "
      "BEGIN SELECT RAISE(ABORT, 'positions are locked'); END;"));
  ASSERT_TRUE(project.Opened);
  ScriptedDialogs dialogs;
  TFDiagram diagram;
  DrawProjectDiagram(&diagram);
  EXPECT_FALSE(diagram.Save());
  EXPECT_EQ(dialogs.Alerts, QStringList({"positions are locked"}));
  // Customer comes before Item; Lost and Orders after it.
  EXPECT_EQ(project.rows(QStringLiteral("SELECT tablename FROM zelqa_positions ORDER BY tablename")),
            QStringList({"Customer", "Stored", "customer"}));
  EXPECT_FALSE(DM.isConnected());
}

namespace {
// Suppliers and parts: SP references both, and the boxes stand in a row in
// the model's order (P, S, SP), so the P–SP link has S in its way.
const char *const SuppliersPartsSql = R"(
CREATE TABLE S (sno TEXT PRIMARY KEY, sname VARCHAR(20), status INTEGER, city VARCHAR(15));
CREATE TABLE P (pno TEXT PRIMARY KEY, pname VARCHAR(20), color VARCHAR(10), weight REAL, city VARCHAR(15),
  pnameWideMemoOfTheParts TEXT);
CREATE TABLE SP (sno TEXT REFERENCES S(sno), pno TEXT REFERENCES P(pno), qty INTEGER, PRIMARY KEY (sno, pno));
)";

// Whether an axis-parallel segment runs through the inside of a box.
bool runsThrough(const QPointF &a, const QPointF &b, const QRect &box) {
  const QRectF inner = QRectF(box).adjusted(1, 1, -1, -1);
  return std::min(a.x(), b.x()) < inner.right() && std::max(a.x(), b.x()) > inner.left() &&
         std::min(a.y(), b.y()) < inner.bottom() && std::max(a.y(), b.y()) > inner.top();
}
}  // namespace

TEST(Diagram, LinksAreDrawnAboveTheBoxesAndRoundTheOnesInTheirWay) {
  OpenedProject project(QString::fromLatin1(SuppliersPartsSql));
  ASSERT_TRUE(project.Opened);
  TFDiagram diagram;
  DrawProjectDiagram(&diagram);
  const QList<TDiagramLink *> &links = diagram.Diagram->links();
  ASSERT_EQ(links.size(), 2);
  // The boxes in a row, as the view placed them, then S moved right into the way of SP–P.
  TDiagramBox *p = diagram.Diagram->findBox(QStringLiteral("P"));
  TDiagramBox *s = diagram.Diagram->findBox(QStringLiteral("S"));
  TDiagramBox *sp = diagram.Diagram->findBox(QStringLiteral("SP"));
  p->setGeometry(20, 20, p->width(), p->height());
  s->setGeometry(p->left() + p->width() + 60, 20, s->width(), s->height());
  sp->setGeometry(s->left() + s->width() + 60, 40, sp->width(), sp->height());
  qreal topBox = 0;
  for (const TDiagramBox *box : diagram.Diagram->boxes()) topBox = std::max(topBox, box->zValue());
  for (const TDiagramLink *link : links) {
    SCOPED_TRACE(link->ToBox.toStdString());
    ASSERT_TRUE(link->isVisible());
    EXPECT_GT(link->zValue(), topBox) << "drawn above every box";
    const QList<QPointF> route = link->route();
    for (const TDiagramBox *box : diagram.Diagram->boxes()) {
      const bool own = sameTextAscii(box->Name, link->FromBox) || sameTextAscii(box->Name, link->ToBox);
      for (int i = 0; i + 1 < route.size(); ++i)
        if (!own) EXPECT_FALSE(runsThrough(route[i], route[i + 1], box->geometry())) << box->Name.toStdString();
    }
  }
  // A box dragged onto a link's way sends the link round it.
  const TDiagramLink *toS = links[0]->ToBox == QLatin1String("s") ? links[0] : links[1];
  p->setGeometry(s->left(), s->top() + s->height() + 80, p->width(), p->height());
  const QList<QPointF> route = toS->route();
  for (int i = 0; i + 1 < route.size(); ++i) EXPECT_FALSE(runsThrough(route[i], route[i + 1], p->geometry()));
}

TEST(Diagram, BoxesAreWideEnoughForTheirNamesAndTypes) {
  OpenedProject project(QString::fromLatin1(SuppliersPartsSql));
  ASSERT_TRUE(project.Opened);
  TFDiagram diagram;
  DrawProjectDiagram(&diagram);
  for (const TDiagramBox *box : diagram.Diagram->boxes()) {
    QFont bold = diagram.Diagram->font();
    bold.setBold(true);
    EXPECT_GE(box->width() - 10, QFontMetrics(bold).horizontalAdvance(box->Caption)) << box->Name.toStdString();
    for (const QString &line : box->Lines)
      EXPECT_GE(box->width() - 10, QFontMetrics(diagram.Diagram->font()).horizontalAdvance(line)) << line.toStdString();
  }
}
