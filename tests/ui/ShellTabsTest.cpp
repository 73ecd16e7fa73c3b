// Tab captions, finding and closing tabs, the save question before a modified
// query is destroyed, and the commands routed to the active tab.
#include "ShellFixture.h"

#include "ui/explorer/Diagram.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QApplication>
#include <QTabBar>
#include <QTest>

// Drives the main window through its commands and reads back captions, the current project, the
// workspaces and rows of the project database. Each test calls open() first, then builds its tabs.
// Answers to questions are queued in Dialogs before the command that will ask, so the expectation
// has to come before the action. A new query counts as modified, which is why tests that want no
// save question clear workspace().Modified themselves.
TEST_F(ShellTest, DefaultCaptionsTakeTheSmallestFreeNumber) {
  open();
  for (int i = 0; i < 3; ++i) Main->NewQuerySQL(QString());
  Main->NewQueryAlgebra(QString());
  EXPECT_EQ(captions(), (QStringList{"SQL_1", "SQL_2", "SQL_3", "RAQ_1"}));
  Main->CloseTabs(QStringLiteral("SQL_2"));
  // With SQL_1 and SQL_3 left, the smallest free number is 2, not 4. Algebra tabs count on their
  // own, so RAQ_1 leads to RAQ_2. Asking for a name does not reserve it: the next NewQuerySQL
  // still gets SQL_2.
  EXPECT_EQ(Main->GetTabName(true), QStringLiteral("SQL_2"));
  EXPECT_EQ(Main->GetTabName(false), QStringLiteral("RAQ_2"));
  Main->NewQuerySQL(QString());
  EXPECT_EQ(current(), QStringLiteral("SQL_2"));

  // A new tab with the caption of an open one only activates it.
  Main->ModuleContainer->setCurrentIndex(0);
  // Tab 0 is SQL_1, so the change to RAQ_1 can only come from this call. The count stays at 4:
  // SQL_1, SQL_3, RAQ_1 and SQL_2.
  TQueryPage *again = Main->NewQueryAlgebra(QStringLiteral("RAQ_1"));
  EXPECT_EQ(current(), QStringLiteral("RAQ_1"));
  EXPECT_EQ(again, Main->getCurrentQuery());
  EXPECT_EQ(Main->ModuleContainer->count(), 4);

  TFQuery &ws = Main->getCurrentQuery()->workspace();
  EXPECT_EQ(ws.Title, QStringLiteral("RAQ_1"));
  EXPECT_EQ(ws.Kind, QStringLiteral("ALGEBRA"));
  EXPECT_FALSE(ws.Saved);
  EXPECT_TRUE(ws.Modified);
  EXPECT_TRUE(ws.connection().isOpen());

  // The close button shows on the active tab only.
  for (int i = 0; i < Main->ModuleContainer->count(); ++i) {
    // isVisibleTo ignores whether the container itself is on screen, so the check holds without
    // showing the window.
    QWidget *button = Main->ModuleContainer->tabBar()->tabButton(i, QTabBar::RightSide);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isVisibleTo(Main->ModuleContainer), i == Main->ModuleContainer->currentIndex()) << i;
  }
}

TEST_F(ShellTest, LookupsCompareCaptionsExactly) {
  open();
  Main->NewQuerySQL(QStringLiteral("Sales"));
  Main->NewQuerySQL(QStringLiteral("SQL_1"));
  EXPECT_EQ(Main->LocateTab(QStringLiteral("Sales")), 0);
  EXPECT_EQ(Main->LocateTab(QStringLiteral("sales")), -1);
  // "SQL_" is the start of an open caption; a prefix match would return 1 here instead of -1.
  EXPECT_EQ(Main->LocateTab(QStringLiteral("SQL_")), -1);
  EXPECT_FALSE(Main->TabExists(QStringLiteral("SALES")));
  EXPECT_EQ(current(), QStringLiteral("SQL_1"));
  // A successful TabExists also activates the tab it finds, while the failed lookup above left
  // SQL_1 active. Callers cannot use it as a plain query.
  EXPECT_TRUE(Main->TabExists(QStringLiteral("Sales")));
  EXPECT_EQ(current(), QStringLiteral("Sales"));
}

TEST_F(ShellTest, CloseCommandsLeaveTheTabsTheyShould) {
  open();
  // Restarts from the same five unmodified tabs. SQL_1 and SQL_11 are both there because closing
  // SQL_1 by a partial caption would take SQL_11 with it.
  auto five = [&] {
    Main->CloseAllExecute();
    for (const char *c : {"SQL_1", "SQL_11", "A", "B", "C"}) Main->NewQuerySQL(QLatin1String(c))->workspace().Modified = false;
  };
  five();
  Main->ModuleContainer->setCurrentIndex(0);
  Main->CloseCurrentExecute();
  EXPECT_EQ(captions(), (QStringList{"SQL_11", "A", "B", "C"}));

  five();
  Main->ModuleContainer->setCurrentIndex(2);
  Main->CloseOthersExecute();
  EXPECT_EQ(captions(), QStringList{"A"});

  five();
  Main->CloseAllExecute();
  EXPECT_TRUE(captions().isEmpty());
  // With no tab left, both commands must do nothing. The empty Asked list also shows that closing
  // unmodified tabs raised no question anywhere in this test.
  Main->CloseCurrentExecute();
  Main->CloseOthersExecute();
  EXPECT_TRUE(Dialogs.Asked.isEmpty());
}

// Every way of destroying a modified query asks first; Cancel keeps the tab.
TEST_F(ShellTest, ModifiedTabsAreAskedAboutOnEveryClosingPath) {
  open();
  // Each entry triggers one closing path. Close Other Queries first activates the last, clean tab
  // so that the modified one is among those closed; the middle click activates tab 1 and hits tab
  // 0.
  const struct {
    const char *path;
    std::function<void(TFMain &)> close;
  } paths[] = {
      {"close button", [](TFMain &m) { Q_EMIT m.ModuleContainer->tabCloseRequested(m.ModuleContainer->currentIndex()); }},
      {"Close Current Query", [](TFMain &m) { m.CloseCurrentExecute(); }},
      {"Close All", [](TFMain &m) { m.CloseAllExecute(); }},
      {"Close Other Queries", [](TFMain &m) {
         m.ModuleContainer->setCurrentIndex(m.ModuleContainer->count() - 1);
         m.CloseOthersExecute();
       }},
      {"Close Project", [](TFMain &m) { m.CloseProject(); }},
      {"middle click on a tab that is not the active one", [](TFMain &m) {
         m.ModuleContainer->setCurrentIndex(1);
         QTabBar *bar = m.ModuleContainer->tabBar();
         QTest::mouseClick(bar, Qt::MiddleButton, Qt::NoModifier, bar->tabRect(0).center());
       }},
  };
  for (const auto &p : paths) {
    SCOPED_TRACE(p.path);
    // Removes what the previous path left, such as the clean tab. Afterwards tab 0 is the modified
    // SQL_1 and tab 1 is the clean one.
    Main->CloseAllExecute();
    modifiedTab();
    Main->NewQuerySQL(QStringLiteral("clean"))->workspace().Modified = false;
    Main->ModuleContainer->setCurrentIndex(0);

    Dialogs.expectChoice(TAnswer::Cancel);
    p.close(*Main);
    EXPECT_TRUE(captions().contains(QStringLiteral("SQL_1")));
    // Matters for Close Project: Cancel must keep the project open as well as the tab.
    EXPECT_TRUE(CurrentProject.Exists);

    // The cancelled round may have moved the active tab, so the modified one is selected again
    // before the same path is answered with No.
    Main->ModuleContainer->setCurrentIndex(0);
    Dialogs.expectChoice(TAnswer::No);
    p.close(*Main);
    EXPECT_FALSE(captions().contains(QStringLiteral("SQL_1")));
    // Closing the project leaves nothing open for the next path, which needs a project for its
    // queries.
    if (!CurrentProject.Exists) open();
  }
}

TEST_F(ShellTest, YesSavesTheQueryBeforeItsTabCloses) {
  open();
  modifiedTab(QStringLiteral("SELECT Name FROM Student"));
  // Yes answers the workspace's own save question; the name is still asked.
  Dialogs.expectChoice(TAnswer::Yes);
  Dialogs.expectPrompt(QStringLiteral("names"));
  Main->CloseAllExecute();
  EXPECT_EQ(Main->ModuleContainer->count(), 0);
  // projectRows joins the columns of a row with a bar, so this is name "names" and kind "SQL".
  EXPECT_EQ(projectRows(Project, QStringLiteral("SELECT name, kind FROM zelqa_queries")),
            QStringList{QStringLiteral("names|SQL")});

  // A save that did not happen keeps the tab.
  modifiedTab();
  Dialogs.expectChoice(TAnswer::Yes);
  // The false cancels the name prompt. Yes alone is not enough to close: without a name nothing is
  // saved, and the tab has to stay.
  Dialogs.expectPrompt(QString(), false);
  Main->CloseAllExecute();
  EXPECT_EQ(captions(), QStringList{QStringLiteral("SQL_1")});
}

TEST_F(ShellTest, ClosingTheWindowAsksAboutModifiedQueries) {
  open();
  modifiedTab();
  Dialogs.expectChoice(TAnswer::Cancel);
  // A QCloseEvent starts out accepted, so a refused one proves that the window ignored it. Sending
  // the event directly leaves the window usable for the second half.
  QCloseEvent refused;
  QApplication::sendEvent(Main.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_EQ(Main->ModuleContainer->count(), 1);

  // Quitting has a question of its own. Declining it leaves the modified query in place for the
  // close event below.
  Dialogs.expectAsk(QStringLiteral("Are you leaving us ?"), false);
  Main->GoQuitExecute();

  Dialogs.expectChoice(TAnswer::No);
  QCloseEvent accepted;
  QApplication::sendEvent(Main.get(), &accepted);
  EXPECT_TRUE(accepted.isAccepted());
}

TEST_F(ShellTest, HandOverClosesTheOldProjectBeforeOpeningTheNew) {
  open();
  const QString other = makeProject(Dir, QStringLiteral("CREATE TABLE Course (Id INTEGER);"), QStringLiteral("other project.rap"));
  modifiedTab();
  // Cancel at the save question stops the whole hand-over, so the old project and its tab both
  // survive.
  Dialogs.expectChoice(TAnswer::Cancel);
  Main->handOver({other});
  EXPECT_EQ(CurrentProject.Path, Project);
  EXPECT_EQ(Main->ModuleContainer->count(), 1);

  // No drops the query and lets the hand-over go on. The space in "other project.rap" splits the
  // path into two lines, which must be joined again to name the file.
  Dialogs.expectChoice(TAnswer::No);
  // A path split at its spaces arrives as several lines.
  Main->handOver(other.split(QLatin1Char(' ')));
  EXPECT_EQ(CurrentProject.Path, other);
  EXPECT_EQ(Main->ModuleContainer->count(), 0);
  EXPECT_EQ(Main->LProject->text(), other);

  // Lines naming no existing file change nothing.
  Main->handOver({});
  Main->handOver({Dir.path(QStringLiteral("gone.rap"))});
  EXPECT_TRUE(Dialogs.Errors.isEmpty());
  EXPECT_EQ(CurrentProject.Path, other);
}

TEST_F(ShellTest, DiagramTabIsReusedAndItsSaveAsks) {
  open();
  Main->ShowDiagram();
  Main->NewQuerySQL(QString());
  // The second call goes back to the first diagram tab, so the caption, with its trailing space,
  // appears once.
  Main->ShowDiagram();
  EXPECT_EQ(captions(), (QStringList{"Diagram ", "SQL_1"}));
  EXPECT_TRUE(Main->isCurrentDiagram());
  EXPECT_FALSE(Main->isCurrentQuery());
  Dialogs.expectAsk(QStringLiteral("Do you want to save diagram positions ?"), false);
  // The save command follows the active tab: a diagram is asked about its positions, a query about
  // itself, as the next test shows.
  Main->GoSaveQueryExecute();
  // A diagram tab closes without a question.
  Main->CloseCurrentExecute();
  EXPECT_EQ(captions(), QStringList{"SQL_1"});
}

TEST_F(ShellTest, RoutedCommandsReachTheActiveQuery) {
  open();
  TQueryPage *page = Main->NewQuerySQL(QString());
  page->setEditorText(QStringLiteral("SELECT Name FROM Student ORDER BY Id"));
  Main->GoExecuteQueryExecute();
  EXPECT_TRUE(page->workspace().RQueryOpen);
  EXPECT_EQ(page->workspace().RQuery.rowCount(), 2);

  TQueryPage *algebra = Main->NewQueryAlgebra(QString());
  algebra->setEditorText(QStringLiteral("R <- Project(Nowhere; Name)"));
  // Errors in this page's own list show that the command went to the algebra tab, now active, and
  // not to the SQL one.
  Main->GoCompileQueryExecute();
  EXPECT_FALSE(algebra->workspace().ErrorList.isEmpty());

  // Emptied first, so that text found afterwards can only come from runOperation.
  algebra->setEditorText(QString());
  Main->runOperation(QStringLiteral("union"));
  EXPECT_NE(algebra->editorLines().join(QString()), QString());

  Dialogs.expectAsk(QStringLiteral("Do you want to save the current query ?"), false);
  Main->GoSaveQueryExecute();
}

TEST_F(ShellTest, EscapeLeavesFullScreenOnly) {
  open();
  // isVisible is true only when the parents are shown too, so the checks on the panels need a
  // shown window.
  Main->show();
  Main->NewQuerySQL(QString());
  // Outside full screen the key is reported as not handled.
  EXPECT_FALSE(Main->FormKeyDown(Qt::Key_Escape));
  Main->setFullScreenMode(true);
  EXPECT_FALSE(Main->Ribbon->isVisible());
  EXPECT_FALSE(Main->LeftPanel->isVisible());
  EXPECT_FALSE(Main->Footer->isVisible());
  // Escape pressed inside the editor still reaches the window.
  QWidget *focus = Main->getCurrentQuery();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(focus, &press);
  EXPECT_FALSE(Main->FullScreenMode);
  EXPECT_TRUE(Main->Ribbon->isVisible());
  EXPECT_TRUE(Main->LeftPanel->isVisible());
  EXPECT_TRUE(Main->Footer->isVisible());
}

TEST_F(ShellTest, DefaultFontGoesToEveryQueryConfirmedOrNot) {
  open();
  Main->NewQuerySQL(QString());
  const QFont before = Main->defaultFont();
  EXPECT_EQ(before.pointSize(), 12);
  Main->GoDefaultFontExecute();  // cancelled
  EXPECT_EQ(Main->defaultFont(), before);
  QFont chosen(QStringLiteral("DejaVu Sans Mono"));
  // A pixel size resets the point size to -1, so the result is compared by pixelSize.
  chosen.setPixelSize(22);
  Dialogs.expectFont(chosen.toString(), true);
  Main->GoDefaultFontExecute();
  EXPECT_EQ(Main->defaultFont().pixelSize(), 22);
}

TEST_F(ShellTest, ATransactionLeftOpenIsCommittedOrRolledBackBeforeItsTabCloses) {
  open();
  const auto names = [&] { return projectRows(Project, QStringLiteral("SELECT Name FROM Student ORDER BY Id")); };
  const struct {
    const char *name;
    TAnswer answer;
    QStringList rows;
  } cases[] = {
      {"No rolls back", TAnswer::No, {QStringLiteral("Ada"), QStringLiteral("Alan")}},
      {"Yes commits", TAnswer::Yes, {QStringLiteral("Ada"), QStringLiteral("Alan"), QStringLiteral("Grace")}},
  };
  // The order matters: the rollback runs first and leaves two rows, then the commit adds Grace.
  // Reversed, her row would already be there when the rollback is checked.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TQueryPage *page = Main->NewQuerySQL(QString());
    // BEGIN without COMMIT keeps the transaction open after the run.
    page->setEditorText(QStringLiteral("BEGIN;\nINSERT INTO Student VALUES (3, 'Grace');"));
    page->Executer();
    ASSERT_TRUE(page->workspace().connection().inTransaction());
    page->workspace().Modified = false;  // only the transaction is left to ask about

    // Cancel must leave the transaction undecided as well, since the next close has to ask again.
    Dialogs.expectChoice(TAnswer::Cancel);
    Main->CloseCurrentExecute();
    EXPECT_EQ(Main->ModuleContainer->count(), 1) << "Cancel keeps the tab";

    Dialogs.expectChoice(c.answer);
    Main->CloseCurrentExecute();
    EXPECT_EQ(Main->ModuleContainer->count(), 0);
    EXPECT_EQ(names(), c.rows);
  }
}
