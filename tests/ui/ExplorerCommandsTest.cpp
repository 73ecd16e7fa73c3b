// The explorer's context menu and commands: what each node offers, the tabs
// the commands open, the statements they run, and Delete with its questions.
#include "ExplorerFixture.h"

#include "project/Dm.h"
#include "ui/explorer/ProjectExplorer.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace {
// The names are awkward on purpose: a composite key, a table with a space, one with double quotes
// inside, and two queries that differ only in case. Several tests compare against the CREATE
// statements word for word, so a change of spacing here must be repeated in their expected texts.
const char *const ShopSql = R"(
CREATE TABLE Customer (CustId INTEGER, Region VARCHAR(20), Name TEXT UNIQUE, PRIMARY KEY (CustId, Region));
CREATE TABLE "Order Line" (LineNo INTEGER PRIMARY KEY, CustId INTEGER, Region VARCHAR(20), Qty REAL,
  FOREIGN KEY (CustId, Region) REFERENCES Customer(CustId, Region));
CREATE TABLE "My ""Odd"" Table" (a INTEGER);
INSERT INTO "My ""Odd"" Table" VALUES (7), (8);
CREATE INDEX CustName ON Customer(Name);
CREATE TRIGGER NoNeg BEFORE INSERT ON "Order Line" BEGIN SELECT RAISE(ABORT,'neg') WHERE NEW.Qty < 0; END;
CREATE VIEW Big AS SELECT LineNo, Qty FROM "Order Line" WHERE Qty > 10;
INSERT INTO zelqa_queries(name,kind,content) VALUES
  ('R1','ALGEBRA','R <- Customer'),('S1','SQL','SELECT 1'),('s1','SQL','SELECT 2');
)";

// This is the bare name, as the tree captions it; inside SQL each inner quote is doubled, as the
// script above does.
const QString OddTable = QStringLiteral("My \"Odd\" Table");

class ExplorerCommands : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running on a project that never opened.
  // Host.Tree must be set because the fake's ReloadProject rebuilds only that tree; without it a
  // deleted object would keep its node.
  void SetUp() override {
    ASSERT_TRUE(Project.Opened);
    Host.Tree = &Explorer;
    LoadProject(&Explorer);
  }
  // Selects the node at `path` (below the project's root).
  QTreeWidgetItem *select(const QString &path) {
    // A missing node is reported but does not stop the test; the null then clears the current
    // item, so the commands that follow run with nothing selected.
    QTreeWidgetItem *node = nodeAt(&Explorer, QStringLiteral("Shop/") + path);
    EXPECT_NE(node, nullptr) << path.toStdString();
    Explorer.setCurrentItem(node);
    return node;
  }

  // The order of these members matters. The project is open before the explorer exists, and as
  // destruction runs backwards, the explorer goes first, then the host it points to, then the
  // dialogs, and the project closes last.
  OpenedProject Project{QString::fromLatin1(ShopSql)};
  ScriptedDialogs Dialogs;
  FakeWorkbench Host;
  TProjectExplorer Explorer{&Host};
};
}  // namespace

TEST_F(ExplorerCommands, MenuShowsWhatTheSelectedNodeOffers) {
  struct Case {
    const char *path;
    bool content, algebra, sql, remove;
  };
  // SQL Definition needs an object with a statement of its own: CustName was created by one, while
  // SQLite made the autoindex for a constraint and stores no SQL for it. Delete is narrower still,
  // as indexes and triggers offer their SQL but no Delete.
  const Case cases[] = {
      {"Tables", false, false, false, false},
      {"Tables/Customer", true, true, true, true},
      {"Tables/Customer/Columns", false, false, false, false},
      {"Tables/Customer/Columns/CustId: Integer", false, false, false, false},
      {"Tables/Customer/Primary Key/CustId: Integer", false, false, false, false},
      {"Tables/Customer/Indexes/CustName", false, false, true, false},
      {"Tables/Customer/Indexes/autoindex_Customer_1", false, false, false, false},
      {"Tables/Order Line/Foreign Keys/(custid,region) REFERENCES customer(custid,region)", false, false, false, false},
      {"Tables/Order Line/Triggers/NoNeg", false, false, true, false},
      {"Views/Big", false, false, true, true},
      {"Views/Big/Columns", false, false, false, false},
      {"Algebraic Queries/R1", false, false, false, true},
      {"SQL Queries/S1", false, false, false, true},
  };
  // The items are taken by position, so the texts are checked first; the loop below relies on 5
  // and 6 being Edit and Rename and on 1 and 4 being the separators.
  const QList<QAction *> items = Explorer.PopupMenu()->actions();
  ASSERT_EQ(items.size(), 8);
  EXPECT_EQ(items[0]->text(), "Table Content");
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(items[2]->text(), "Algebraic Schema");
  EXPECT_EQ(items[3]->text(), "SQL Definition");
  EXPECT_TRUE(items[4]->isSeparator());
  EXPECT_EQ(items[5]->text(), "Edit");  // an exercise's only
  EXPECT_EQ(items[6]->text(), "Rename");
  EXPECT_EQ(items[7]->text(), "Delete");
  for (const Case &c : cases) {
    select(QString::fromUtf8(c.path));
    // isVisible on an action reads the item's own flag, so the checks need no menu on screen.
    Explorer.PopupMenuPopup();
    EXPECT_EQ(Explorer.MShowTableContent()->isVisible(), c.content) << c.path;
    EXPECT_EQ(Explorer.MShowAlgebraicSchema()->isVisible(), c.algebra) << c.path;
    EXPECT_EQ(Explorer.MShowSQLDefinition()->isVisible(), c.sql) << c.path;
    EXPECT_EQ(Explorer.MDelete()->isVisible(), c.remove) << c.path;
    EXPECT_FALSE(items[5]->isVisible() || items[6]->isVisible()) << c.path;
    // The separators stay even where every command around them is hidden, as on "Tables".
    EXPECT_TRUE(items[1]->isVisible() && items[4]->isVisible()) << c.path;
  }
  // Without a selected node the items stay as they were.
  Explorer.setCurrentItem(nullptr);
  // The last case was S1, with Table Content hidden and Delete shown. Hiding everything would fail
  // the second check below, and showing everything the first.
  Explorer.PopupMenuPopup();
  EXPECT_FALSE(Explorer.MShowTableContent()->isVisible());
  EXPECT_TRUE(Explorer.MDelete()->isVisible());
}

TEST_F(ExplorerCommands, CommandsDoNothingOnNodesTheyDoNotActOn) {
  // The commands are called directly, past the menu that would hide them, so each must check the
  // node itself. The three nodes are a group, a column and an index without SQL.
  for (const char *path : {"Tables", "Tables/Customer/Columns/Name: WideMemo", "Tables/Customer/Indexes/autoindex_Customer_1"}) {
    select(QString::fromUtf8(path));
    Explorer.ShowTableContent();
    Explorer.ShowAlgebraicDefinition();
    Explorer.ShowSQLDefinition();
    Explorer.MDeleteClick();
    Explorer.DBExplorerDblClick();
  }
  EXPECT_TRUE(Host.Tabs.empty());
  // With no scripted answer Ask returns false but still records its question, so an empty list
  // proves that nothing was asked, not merely that nothing was deleted.
  EXPECT_TRUE(Dialogs.Questions.isEmpty());
}

TEST_F(ExplorerCommands, TableContentQuotesTheNameAndRunsIt) {
  select(QStringLiteral("Tables/") + OddTable);
  Explorer.ShowTableContent();
  RecordingPage *page = Host.page(OddTable + QStringLiteral("_Content"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Workspace.Kind, "SQL");
  // Without the C++ escapes the text is SELECT * FROM "My ""Odd"" Table".
  EXPECT_EQ(page->Text, "SELECT * FROM \"My \"\"Odd\"\" Table\"");
  EXPECT_EQ(page->Executed, 1);
  // The recording page sets Modified in setEditorText, as typing would, so false here means the
  // command cleared the flag afterwards or loaded the text another way.
  EXPECT_FALSE(page->Workspace.Modified) << "nobody edited it yet";
  // Running the generated statement on the project file shows that SQLite accepts the quoting and
  // reads the right table: 7 and 8 are the rows the script inserted.
  EXPECT_EQ(Project.rows(page->Text), QStringList({"7", "8"}));
  // Again: the same tab, its text replaced and run again.
  page->Text = QStringLiteral("edited");
  Explorer.ShowTableContent();
  EXPECT_EQ(Host.Tabs.size(), 1u);
  EXPECT_EQ(page->Text, "SELECT * FROM \"My \"\"Odd\"\" Table\"");
  EXPECT_EQ(page->Executed, 2);
}

TEST_F(ExplorerCommands, SqlDefinitionOpensOneTabPerObjectAndReusesIt) {
  struct Case {
    const char *path, *caption, *text;
  };
  // The caption starts with the kind of object, so a table and a trigger of one name would get
  // separate tabs. The expected statements end without the script's semicolon, as SQLite stores
  // them; the index shows its name and kind instead of a statement.
  const Case cases[] = {
      {"Tables/Customer", "Table_Customer_SQL",
       "CREATE TABLE Customer (CustId INTEGER, Region VARCHAR(20), Name TEXT UNIQUE, PRIMARY KEY (CustId, Region))"},
      {"Views/Big", "View_Big_SQL", "CREATE VIEW Big AS SELECT LineNo, Qty FROM \"Order Line\" WHERE Qty > 10"},
      {"Tables/Order Line/Triggers/NoNeg", "Trigger_NoNeg_SQL",
       "CREATE TRIGGER NoNeg BEFORE INSERT ON \"Order Line\" BEGIN SELECT RAISE(ABORT,'neg') WHERE NEW.Qty < 0; END"},
      {"Tables/Customer/Indexes/CustName", "Index_CustName_SQL", "CustName(index)"},
  };
  select(QStringLiteral("Tables/Customer"));
  Explorer.ShowTableContent();  // a content tab of the same table does not stand in for the definition
  for (const Case &c : cases) {
    select(QString::fromUtf8(c.path));
    Explorer.ShowSQLDefinition();
    RecordingPage *page = Host.page(QString::fromUtf8(c.caption));
    ASSERT_NE(page, nullptr) << c.caption;
    EXPECT_EQ(page->Workspace.Kind, "SQL");
    EXPECT_EQ(page->Text, QString::fromUtf8(c.text)) << c.caption;
    EXPECT_EQ(page->Executed, 0) << c.caption;
    // The overwritten text makes the second call visible: a definition tab is filled again, unlike
    // a stored query's tab, which keeps its edits.
    page->Text = QStringLiteral("edited");
    Explorer.ShowSQLDefinition();
    EXPECT_EQ(page->Text, QString::fromUtf8(c.text)) << c.caption;
  }
  // Five captions after nine commands: the repeated calls added no tab, and the content tab opened
  // first is still there.
  EXPECT_EQ(Host.captions(), QStringList({"Customer_Content", "Table_Customer_SQL", "View_Big_SQL",
                                          "Trigger_NoNeg_SQL", "Index_CustName_SQL"}));
}

TEST_F(ExplorerCommands, AlgebraicSchemaOpensTheTableSchemaWithoutCompilingIt) {
  select(QStringLiteral("Tables/Customer"));
  Explorer.ShowAlgebraicDefinition();
  RecordingPage *page = Host.page(QStringLiteral("Table_Customer_Algebra"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Workspace.Kind, "ALGEBRA");
  // The editor holds its lines with plain line feeds.
  EXPECT_EQ(page->Text, "Customer(CustId:Integer,Region:WideString,Name:WideMemo)\n");
  // Neither counter can go below zero, so a sum of 0 means both are 0.
  EXPECT_EQ(page->Compiled + page->Executed, 0);
  EXPECT_FALSE(page->Workspace.Modified) << "nobody edited it yet";
}

TEST_F(ExplorerCommands, DoubleClickOpensAStoredQueryOnceByItsExactName) {
  QTreeWidgetItem *s1 = select(QStringLiteral("SQL Queries/S1"));
  Explorer.resize(300, 700);
  Explorer.show();
  // The rows need a real layout before visualItemRect can give a place to click. That rectangle is
  // in viewport coordinates, which is why the mouse events go to the viewport and not to the
  // explorer.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Explorer));
  Explorer.scrollToItem(s1);
  const QPoint at = Explorer.visualItemRect(s1).center();
  QTest::mouseClick(Explorer.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(Explorer.viewport(), Qt::LeftButton, {}, at);
  RecordingPage *page = Host.page(QStringLiteral("S1"));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Workspace.Kind, "SQL");
  EXPECT_EQ(page->Text, "SELECT 1");
  EXPECT_TRUE(page->Workspace.Saved);
  EXPECT_FALSE(page->Workspace.Modified);
  // "s1" is another query, not the same one in another case.
  select(QStringLiteral("SQL Queries/s1"));
  // Called directly this time; the mouse route is already covered by S1.
  Explorer.DBExplorerDblClick();
  ASSERT_NE(Host.page(QStringLiteral("s1")), nullptr);
  EXPECT_EQ(Host.page(QStringLiteral("s1"))->Text, "SELECT 2");
  // Opening S1 again only brings its tab forward, leaving its edits alone.
  page->Text = QStringLiteral("edited");
  select(QStringLiteral("SQL Queries/S1"));
  Explorer.DBExplorerDblClick();
  EXPECT_EQ(Host.Tabs.size(), 2u);
  // "s1" was opened last and left Active at 1, so finding it at S1's index 0 shows that the tab
  // was really brought forward.
  EXPECT_EQ(Host.Active, Host.LocateTab(QStringLiteral("S1")));
  EXPECT_EQ(page->Text, "edited");

  select(QStringLiteral("Algebraic Queries/R1"));
  Explorer.DBExplorerDblClick();
  ASSERT_NE(Host.page(QStringLiteral("R1")), nullptr);
  EXPECT_EQ(Host.page(QStringLiteral("R1"))->Workspace.Kind, "ALGEBRA");
  // A query that is gone from the model: nothing.
  ClearRequetes();
  // The tree is not reloaded, so R1 is still the selected node while the model no longer has its
  // query. Its tab is closed before the double click, or the page found afterwards could be the
  // old one.
  CurrentProject.Requetes.clear();
  Host.CloseTabs(QStringLiteral("R1"));
  Explorer.DBExplorerDblClick();
  EXPECT_EQ(Host.page(QStringLiteral("R1")), nullptr);
}

TEST_F(ExplorerCommands, DeleteAsksThenDropsAndReloadsTheModel) {
  struct Case {
    QString path, question, check;
  };
  // Each check counts the object in the project file itself, so it gives 1 before and 0 after
  // whatever the model or the tree says.
  const Case cases[] = {
      {QStringLiteral("Tables/") + OddTable, QStringLiteral("Do you want to delete the table My \"Odd\" Table ?"),
       QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='My \"Odd\" Table'")},
      {QStringLiteral("Views/Big"), QStringLiteral("Do you want to delete the view Big ?"),
       QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='Big'")},
      {QStringLiteral("Algebraic Queries/R1"), QStringLiteral("Do you want to delete the algebraic query R1 ?"),
       QStringLiteral("SELECT count(*) FROM zelqa_queries WHERE name='R1'")},
      {QStringLiteral("SQL Queries/S1"), QStringLiteral("Do you want to delete the SQL query S1 ?"),
       QStringLiteral("SELECT count(*) FROM zelqa_queries WHERE name='S1'")},
  };
  // Opened before the loop so that four deletions, each with a reload, have a state they could
  // lose.
  nodeAt(&Explorer, "Shop/Tables/Customer")->setExpanded(true);
  nodeAt(&Explorer, "Shop/Tables/Customer/Indexes")->setExpanded(true);
  for (const Case &c : cases) {
    const std::string name = c.path.toStdString();
    // No: nothing happens.
    select(c.path);
    // An answer is used up by one question; a second, unexpected question would get No.
    Dialogs.Answers = {false};
    Explorer.MDeleteClick();
    // takeLast also empties the list, so the question compared after the Yes is a new one.
    EXPECT_EQ(Dialogs.Questions.takeLast(), c.question) << name;
    EXPECT_EQ(Project.rows(c.check), QStringList({"1"})) << name;
    EXPECT_NE(nodeAt(&Explorer, QStringLiteral("Shop/") + c.path), nullptr) << name;
    // Yes: gone from the file, the tree and the model.
    const QString object = c.path.section(QLatin1Char('/'), 1);
    Host.NewQuerySQL(object);  // a tab of that caption, closed for a stored query only
    const int reloads = Host.Reloads;
    Dialogs.Answers = {true};
    // The refusal left the node selected, so the same deletion can be repeated without selecting
    // again.
    Explorer.MDeleteClick();
    EXPECT_EQ(Dialogs.Questions.takeLast(), c.question) << name;
    EXPECT_TRUE(Dialogs.Alerts.isEmpty()) << Dialogs.Alerts.join("; ").toStdString();
    EXPECT_EQ(Project.rows(c.check), QStringList({"0"})) << name;
    EXPECT_EQ(nodeAt(&Explorer, QStringLiteral("Shop/") + c.path), nullptr) << name;
    EXPECT_EQ(Host.Reloads, reloads + 1) << name;
    // Each search gives -1 for an unknown name, hence -2; a table found at index 0 would make the
    // sum -1. For the two queries this holds from the start, and the loop over Requetes below does
    // the real check.
    EXPECT_EQ(LocateTable(object) + LocateView(object), -2) << name;
    const bool query = c.path.contains(QLatin1String("Queries"));
    // Both sides must agree: the tab is gone for R1 and S1 but stays for the table and the view.
    EXPECT_EQ(Host.LocateTab(object) < 0, query) << name;
    for (const TRequete &r : CurrentProject.Requetes) EXPECT_NE(r.Name, object) << name;
  }
  // The other nodes keep their place and what the user had opened.
  EXPECT_TRUE(nodeAt(&Explorer, "Shop/Tables/Customer")->isExpanded());
  EXPECT_TRUE(nodeAt(&Explorer, "Shop/Tables/Customer/Indexes")->isExpanded());
  // Deleting S1 must compare names exactly, or this query would have gone with it.
  EXPECT_NE(nodeAt(&Explorer, "Shop/SQL Queries/s1"), nullptr);
  // Customer and "Order Line" remain of the script's three tables.
  EXPECT_EQ(TableCount(), 2);
}

TEST_F(ExplorerCommands, KeysDeleteAndOpenLikeTheMenuAndTheDoubleClick) {
  select(QStringLiteral("Tables/Customer/Columns"));
  QTest::keyClick(&Explorer, Qt::Key_Delete);  // not an object: no question
  EXPECT_TRUE(Dialogs.Questions.isEmpty());
  select(QStringLiteral("Views/Big"));
  // The answer is No, so only the question shows that the key reached the command.
  Dialogs.Answers = {false};
  QTest::keyClick(&Explorer, Qt::Key_Delete);
  EXPECT_EQ(Dialogs.Questions, QStringList({"Do you want to delete the view Big ?"}));
  select(QStringLiteral("Algebraic Queries/R1"));
  QTest::keyClick(&Explorer, Qt::Key_Return);
  ASSERT_NE(Host.page(QStringLiteral("R1")), nullptr);
  EXPECT_EQ(Host.page(QStringLiteral("R1"))->Text, "R <- Customer");
}

TEST_F(ExplorerCommands, DeleteThatTheDatabaseRefusesShowsItsMessageAndKeepsTheNode) {
  // The statement goes straight to the file, so the model and the tree still have Big and its node
  // can be selected.
  Project.rows(QStringLiteral("DROP VIEW Big"));  // gone behind the explorer's back
  select(QStringLiteral("Views/Big"));
  Dialogs.Answers = {true};
  Explorer.MDeleteClick();
  EXPECT_EQ(Dialogs.Alerts, QStringList({"no such view: Big"}));
  EXPECT_NE(nodeAt(&Explorer, "Shop/Views/Big"), nullptr);
  // Nothing was deleted, so there is nothing to reload.
  EXPECT_EQ(Host.Reloads, 0);
  // The connection must be closed on the failing path too, not only after a successful drop.
  EXPECT_FALSE(DM.isConnected());
}
