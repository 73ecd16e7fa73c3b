// The explorer tree: its nodes, captions, images, expansions and selection,
// rebuilt from the project model.
#include "ExplorerFixture.h"

#include "ui/explorer/ProjectExplorer.h"
#include "project/ProjectFile.h"

#include <QFile>
#include <QTest>

namespace {
// One line per node: indentation by level, caption, image index, "+" when expanded.
QString dump(const QTreeWidgetItem *node) {
  // Two spaces per level: Customer, at level 2, becomes "    Customer [2]".
  QString text = QString(treeLevel(node) * 2, QLatin1Char(' ')) + node->text(0) +
                 QStringLiteral(" [%1]").arg(treeImage(node)) + (node->isExpanded() ? QStringLiteral(" +") : QString()) +
                 QLatin1Char('\n');
  // Children are written even below a collapsed node, so the "+" is the only trace of what is
  // open.
  for (int i = 0; i < node->childCount(); ++i) text += dump(node->child(i));
  return text;
}

// Returns std::string because GoogleTest prints a readable difference between two multi-line
// strings of that type.
std::string dump(const QTreeWidget &tree) {
  QString text;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) text += dump(tree.topLevelItem(i));
  return text.toStdString();
}

// A0 is inserted last and yet expected before R1, which shows that the queries do not keep their
// insertion order. X1 has a kind that belongs to neither query group.
const char *const ShopSql = R"(
CREATE TABLE Customer (CustId INTEGER, Region VARCHAR(20), Name TEXT UNIQUE, PRIMARY KEY (CustId, Region));
CREATE TABLE "Order Line" (LineNo INTEGER PRIMARY KEY, CustId INTEGER, Region VARCHAR(20), Qty REAL,
  FOREIGN KEY (CustId, Region) REFERENCES Customer(CustId, Region));
CREATE INDEX CustName ON Customer(Name);
CREATE TRIGGER NoNeg BEFORE INSERT ON "Order Line" BEGIN SELECT RAISE(ABORT,'neg') WHERE NEW.Qty < 0; END;
CREATE VIEW Big AS SELECT LineNo, Qty FROM "Order Line" WHERE Qty > 10;
INSERT INTO zelqa_queries(name,kind,content) VALUES
  ('R1','ALGEBRA','R <- Customer'),('S1','SQL','SELECT 1'),('X1','OTHER','x'),('A0','ALGEBRA','A <- Big');
)";
}  // namespace

// Customer lists two autoindexes, one for its composite primary key and one for the UNIQUE on
// Name. "Order Line" has none: an INTEGER PRIMARY KEY is SQLite's own row id and needs no separate
// index.
TEST(ExplorerTree, ShowsEveryObjectOfTheProjectInModelOrder) {
  OpenedProject project(QString::fromLatin1(ShopSql));
  ASSERT_TRUE(project.Opened);
  QTreeWidget tree;
  LoadProject(&tree);
  // Composite key: both columns under "Primary Key"; the UNIQUE constraints
  // show as autoindex entries; a query of another kind is in neither group.
  EXPECT_EQ(dump(tree),
            "Shop [0] +\n"
            "  Tables [1] +\n"
            "    Customer [2]\n"
            "      Columns [1]\n"
            "        CustId: Integer [5]\n"
            "        Region: WideString(20) [5]\n"
            "        Name: WideMemo [5]\n"
            "      Primary Key [1]\n"
            "        CustId: Integer [5]\n"
            "        Region: WideString(20) [5]\n"
            "      Foreign Keys [1]\n"
            "      Indexes [1]\n"
            "        autoindex_Customer_1 [5]\n"
            "        autoindex_Customer_2 [5]\n"
            "        CustName [5]\n"
            "      Triggers [1]\n"
            "    Order Line [2]\n"
            "      Columns [1]\n"
            "        LineNo: Integer [5]\n"
            "        CustId: Integer [5]\n"
            "        Region: WideString(20) [5]\n"
            "        Qty: Float [5]\n"
            "      Primary Key [1]\n"
            "        LineNo: Integer [5]\n"
            "      Foreign Keys [1]\n"
            "        (custid,region) REFERENCES customer(custid,region) [5]\n"
            "      Indexes [1]\n"
            "      Triggers [1]\n"
            "        NoNeg [5]\n"
            "  Views [1]\n"
            "    Big [2]\n"
            "      Columns [1]\n"
            "        LineNo: Integer [5]\n"
            "        Qty: Float [5]\n"
            "  Algebraic Queries [1]\n"
            "    A0 [2]\n"
            "    R1 [2]\n"
            "  SQL Queries [1] +\n"
            "    S1 [2]\n");
  // Stops here on null, as the next line reads the item. Loading selects the "Tables" group, not
  // the root above it.
  ASSERT_NE(tree.currentItem(), nullptr);
  EXPECT_EQ(tree.currentItem()->text(0), "Tables");
  EXPECT_FALSE(tree.topLevelItem(0)->child(0)->icon(0).isNull());
}

TEST(ExplorerTree, EmptyProjectKeepsEveryGroupAndNoProjectGivesAnEmptyTree) {
  // The space in the file name checks the root's caption, which is the name without its extension.
  OpenedProject project(QStringLiteral("CREATE TABLE t (a INTEGER);"), QStringLiteral("My Shop.rap"));
  ASSERT_TRUE(project.Opened);
  QTreeWidget tree;
  LoadProject(&tree);
  EXPECT_EQ(dump(tree),
            "My Shop [0] +\n"
            "  Tables [1] +\n"
            "    t [2]\n"
            "      Columns [1]\n"
            "        a: Integer [5]\n"
            "      Primary Key [1]\n"
            "      Foreign Keys [1]\n"
            "      Indexes [1]\n"
            "      Triggers [1]\n"
            "  Views [1]\n"
            "  Algebraic Queries [1]\n"
            "  SQL Queries [1] +\n");
  // A table whose columns the model lacks keeps its five groups, empty.
  CurrentProject.Tables[0].Columns.clear();
  // Only the model was changed, so the missing column shows that the tree is built from the model
  // and not from the file. It also shows that loading replaces the old nodes: nodeAt takes the
  // first root that matches, and a leftover one would still have column "a".
  LoadProject(&tree);
  // The five are Columns, Primary Key, Foreign Keys, Indexes and Triggers.
  EXPECT_EQ(nodeAt(&tree, "My Shop/Tables/t")->childCount(), 5);
  EXPECT_EQ(nodeAt(&tree, "My Shop/Tables/t/Columns")->childCount(), 0);
  // The project's destructor closes once more at the end of the test, so CloseProject has to
  // accept being called with nothing open.
  CloseProject();
  LoadProject(&tree);
  EXPECT_EQ(tree.topLevelItemCount(), 0);
}

TEST(ExplorerTree, BuildersIgnoreNamesTheModelLacks) {
  OpenedProject project(QString::fromLatin1(ShopSql));
  ASSERT_TRUE(project.Opened);
  QTreeWidget tree;
  // A bare group node lets each builder be called alone, without LoadProject. The tree owns it and
  // deletes it.
  auto *group = new QTreeWidgetItem(&tree, {QStringLiteral("g")});
  EXPECT_EQ(LoadTable(QStringLiteral("Gone"), &tree, group), nullptr);
  EXPECT_EQ(LoadView(QStringLiteral("Gone"), &tree, group), nullptr);
  EXPECT_EQ(LoadRequete(QStringLiteral("Gone"), &tree, group), nullptr);
  // These builders return nothing, so the child count after them is what tells whether one added a
  // node.
  LoadTableColumns(QStringLiteral("Gone"), &tree, group);
  LoadTablePrimaryKeys(QStringLiteral("Gone"), &tree, group);
  LoadTableForeigKeys(QStringLiteral("Gone"), &tree, group);
  LoadTableIndexes(QStringLiteral("Gone"), &tree, group);
  LoadTableTriggers(QStringLiteral("Gone"), &tree, group);
  LoadViewColumns(QStringLiteral("Gone"), &tree, group);
  EXPECT_EQ(group->childCount(), 0);
  // Found without regard to case, captioned as asked.
  LoadTableColumns(QStringLiteral("CUSTOMER"), &tree, group);
  // "CUSTOMER" finds Customer with its three columns, CustId, Region and Name.
  EXPECT_EQ(group->childCount(), 3);
}

TEST(ExplorerTree, ReloadKeepsExpandedNodesAndSelection) {
  OpenedProject project(QString::fromLatin1(ShopSql));
  ASSERT_TRUE(project.Opened);
  QTreeWidget tree;
  LoadProject(&tree);
  // Every state set here differs from a fresh load, which leaves tables and views closed and "SQL
  // Queries" open. A reload that merely rebuilt the tree would therefore fail the checks below.
  nodeAt(&tree, "Shop/Tables/Customer")->setExpanded(true);
  nodeAt(&tree, "Shop/Tables/Customer/Indexes")->setExpanded(true);
  nodeAt(&tree, "Shop/Views/Big")->setExpanded(true);
  nodeAt(&tree, "Shop/SQL Queries")->setExpanded(false);
  tree.setCurrentItem(nodeAt(&tree, "Shop/Tables/Customer/Indexes/CustName"));
  // Big is expanded when it disappears, so the reload also meets a remembered node that it can no
  // longer find.
  project.rows(QStringLiteral("DROP VIEW Big"));
  // The model has to be read again before the tree, which is built from it; in the other order the
  // tree would still show Big.
  ASSERT_TRUE(ReloadProject());
  ReloadProjectTree(&tree);
  EXPECT_TRUE(nodeAt(&tree, "Shop/Tables/Customer")->isExpanded());
  EXPECT_TRUE(nodeAt(&tree, "Shop/Tables/Customer/Indexes")->isExpanded());
  EXPECT_FALSE(nodeAt(&tree, "Shop/SQL Queries")->isExpanded());
  EXPECT_EQ(nodeAt(&tree, "Shop/Views/Big"), nullptr);
  // The node is looked up again by its path, because a pointer taken before the reload may belong
  // to a deleted item.
  EXPECT_EQ(tree.currentItem(), nodeAt(&tree, "Shop/Tables/Customer/Indexes/CustName"));
}

TEST(ExplorerTree, ExplorerIsReadOnlyWithWholeRowsAndRightClickSelects) {
  OpenedProject project(QString::fromLatin1(ShopSql));
  ASSERT_TRUE(project.Opened);
  FakeWorkbench host;
  TProjectExplorer explorer(&host);
  explorer.resize(300, 600);
  LoadProject(&explorer);
  // Without a shown window the click further down would have no laid-out row to hit.
  explorer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
  EXPECT_EQ(explorer.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(explorer.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(explorer.font().pixelSize(), 13);
  // With equal colours the selected row looks the same when the focus moves to another widget.
  EXPECT_EQ(explorer.palette().color(QPalette::Inactive, QPalette::Highlight),
            explorer.palette().color(QPalette::Active, QPalette::Highlight));
  QTreeWidgetItem *customer = nodeAt(&explorer, "Shop/Tables/Customer");
  const QRect r = explorer.visualItemRect(customer);
  // The menu's commands act on the current item, so a right click has to select the row under it
  // first; otherwise they would apply to the node selected before. Customer is on screen because
  // loading leaves "Tables" expanded.
  QTest::mouseClick(explorer.viewport(), Qt::RightButton, {}, r.center());
  EXPECT_EQ(explorer.currentItem(), customer);
}

TEST(ExplorerTree, SampleProjectShowsItsSchemaAndQueries) {
  TempDir dir;
  // The test works on a copy, so the sample itself is never opened. The copy keeps the file's name
  // because the root's caption, "university" below, comes from it.
  const QString copy = dir.path(QStringLiteral("university.rap"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_SAMPLE_RAP), copy));
  ASSERT_TRUE(OpenProject(copy));
  QTreeWidget tree;
  LoadProject(&tree);
  // A path that does not exist gives an empty list, so a missing node shows up as a failed
  // comparison and not as a crash.
  auto children = [&](const char *path) {
    QStringList captions;
    if (const QTreeWidgetItem *node = nodeAt(&tree, QString::fromLatin1(path)))
      for (int i = 0; i < node->childCount(); ++i) captions << node->child(i)->text(0);
    return captions;
  };
  EXPECT_EQ(children("university"), QStringList({"Tables", "Views", "Algebraic Queries", "SQL Queries"}));
  EXPECT_EQ(children("university/Tables"),
            QStringList({"Course", "Department", "Enrollment", "GradeChange", "Professor", "Student"}));
  EXPECT_EQ(children("university/Tables/Enrollment/Primary Key"),
            QStringList({"StudentId: Integer", "CourseId: WideString(10)"}));
  EXPECT_EQ(children("university/Tables/Enrollment/Triggers"), QStringList({"KeepGradeChanges"}));
  // Only the one index is looked for, which leaves room for autoindexes beside it.
  EXPECT_TRUE(children("university/Tables/Student/Indexes").contains("StudentCity"));
  EXPECT_EQ(children("university/Views"), QStringList({"CourseTeacher"}));
  EXPECT_EQ(children("university/Views/CourseTeacher/Columns").size(), 4);
  // Compared with the model's own count, so the number is not fixed here.
  EXPECT_EQ(children("university/Algebraic Queries").size(), RequeteCount());
  // No OpenedProject guards this test, so it closes the project itself, before the temporary
  // directory is destroyed on return.
  CloseProject();
}
