// Which tabs ask before they close, how often, and what a hand-over does that
// arrives while a question is open.
#include "ShellFixture.h"

#include "ui/explorer/Diagram.h"
#include "ui/shell/HandOver.h"
#include "ui/shell/QueryFiles.h"
#include "support/CliRunner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <sys/stat.h>

namespace {
// Walks down one level per path part, comparing the text of column 0 and taking the first match;
// while node is null the top-level items are searched. "P/Tables/Student" takes three steps, and a
// part that is not found ends the walk with null.
QTreeWidgetItem *explorerNode(QTreeWidget *tree, const QString &path) {
  const QStringList parts = path.split(QLatin1Char('/'));
  QTreeWidgetItem *node = nullptr;
  for (const QString &part : parts) {
    QTreeWidgetItem *next = nullptr;
    const int n = node ? node->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n && !next; ++i) {
      QTreeWidgetItem *c = node ? node->child(i) : tree->topLevelItem(i);
      if (c->text(0) == part) next = c;
    }
    if (!next) return nullptr;
    node = next;
  }
  return node;
}
}  // namespace

class ShellClosing : public ShellTest {
 protected:
  // The path is given below the project's own node, whose name is put in front. A failed ASSERT_NE
  // leaves this helper but not the test that called it, which then runs on with the old selection.
  void select(const QString &path) {
    QTreeWidgetItem *node = explorerNode(Main->DBExplorer, CurrentProject.Name + QLatin1Char('/') + path);
    ASSERT_NE(node, nullptr) << path.toStdString();
    Main->DBExplorer->setCurrentItem(node);
  }
  // Leaves a stored query and no open tab. The answers are queued before the save command because
  // it asks while it runs. The save question stays in Dialogs.Asked, so tests that compare the
  // whole list clear it afterwards.
  void storeQuery(const QString &name, const QString &text) {
    TQueryPage *page = Main->NewQuerySQL(QString());
    page->setEditorText(text);
    Dialogs.expectAsk(QStringLiteral("Do you want to save the current query ?"), true);
    Dialogs.expectPrompt(name);
    Main->GoSaveQueryExecute();
    Main->CloseCurrentExecute();  // saved: closes without a question
  }
  // Matches the whole text, so a question recorded with the "[all] " prefix is not counted under
  // its plain wording.
  int count(const QString &question) const { return Dialogs.Asked.count(question); }
};

TEST_F(ShellClosing, TabsNobodyEditedCloseWithoutAQuestion) {
  open();
  const QString file = Dir.path(QStringLiteral("from file.sql"));
  writeQueryFile(file, {QStringLiteral("SELECT 1")});
  select(QStringLiteral("Tables/Student"));
  Main->DBExplorer->ShowTableContent();
  Main->DBExplorer->ShowAlgebraicDefinition();
  Main->DBExplorer->ShowSQLDefinition();
  Main->openQueryFiles({file});
  EXPECT_EQ(captions(), (QStringList{"Student_Content", "Table_Student_Algebra", "Table_Student_SQL", "from file"}));
  // Nothing is asked: an unexpected question fails the test.
  Main->CloseProject();
  EXPECT_EQ(Main->ModuleContainer->count(), 0);
  EXPECT_TRUE(Dialogs.Asked.isEmpty()) << Dialogs.Asked.join(QLatin1Char('|')).toStdString();

  // Typing into one of them makes it worth a question again.
  open();
  Main->openQueryFiles({file});
  Main->getCurrentQuery()->setEditorText(QStringLiteral("SELECT 2"));
  Dialogs.expectChoice(TAnswer::No);
  Main->CloseCurrentExecute();
  EXPECT_EQ(count(QStringLiteral("The query from file has unsaved changes. Do you want to save it ?")), 1);
}

TEST_F(ShellClosing, AfterASaveClosingAsksNothing) {
  open();
  modifiedTab(QStringLiteral("SELECT Name FROM Student"));
  Dialogs.expectAsk(QStringLiteral("Do you want to save the current query ?"), true);
  Dialogs.expectPrompt(QStringLiteral("names"));
  Main->GoSaveQueryExecute();
  Main->CloseCurrentExecute();
  EXPECT_EQ(Main->ModuleContainer->count(), 0);
  // The list still holds just the question of the save itself, so closing added nothing. The
  // prompt for the name is not recorded here.
  EXPECT_EQ(Dialogs.Asked, QStringList{"Do you want to save the current query ?"});
}

TEST_F(ShellClosing, ADeletedStoredQueryClosesItsTabWithoutOfferingToStoreItAgain) {
  open();
  storeQuery(QStringLiteral("gone"), QStringLiteral("SELECT 1"));
  select(QStringLiteral("SQL Queries/gone"));
  Main->DBExplorer->DBExplorerDblClick();
  Main->getCurrentQuery()->setEditorText(QStringLiteral("SELECT 2"));
  // Without a pending change the tab would close silently anyway, and the test would prove
  // nothing.
  ASSERT_TRUE(Main->getCurrentQuery()->workspace().Modified);
  select(QStringLiteral("SQL Queries/gone"));
  Dialogs.Asked.clear();
  Dialogs.expectAsk(QStringLiteral("Do you want to delete the SQL query gone ?"), true);
  Main->DBExplorer->MDeleteClick();
  EXPECT_EQ(Main->LocateTab(QStringLiteral("gone")), -1);
  EXPECT_EQ(Dialogs.Asked, QStringList{"Do you want to delete the SQL query gone ?"});
  EXPECT_TRUE(projectRows(Project, QStringLiteral("SELECT name FROM zelqa_queries")).isEmpty());
}

TEST_F(ShellClosing, SeveralModifiedTabsOfferSaveAllAndDiscardAll) {
  open();
  storeQuery(QStringLiteral("a"), QStringLiteral("SELECT 1"));
  storeQuery(QStringLiteral("b"), QStringLiteral("SELECT 2"));
  for (const char *name : {"a", "b"}) {
    select(QStringLiteral("SQL Queries/") + QLatin1String(name));
    Main->DBExplorer->DBExplorerDblClick();
    Main->getCurrentQuery()->setEditorText(QStringLiteral("SELECT 'changed'"));
  }
  // A third modified tab, this one with no stored query behind it, which Discard All has to cover
  // as well.
  modifiedTab();
  Dialogs.Asked.clear();

  // Discard All: one question, every tab closed, nothing stored.
  Dialogs.expectChoice(TAnswer::NoToAll);
  EXPECT_TRUE(Main->CloseProject());
  // The one question names the first tab, a; its answer also settles b and the new query without
  // their being named.
  EXPECT_EQ(Dialogs.Asked, QStringList{"[all] The query a has unsaved changes. Do you want to save it ?"});
  EXPECT_EQ(projectRows(Project, QStringLiteral("SELECT content FROM zelqa_queries ORDER BY name")),
            (QStringList{"SELECT 1", "SELECT 2"}));

  // Save All: one question, both stored queries updated without asking again.
  open();
  for (const char *name : {"a", "b"}) {
    select(QStringLiteral("SQL Queries/") + QLatin1String(name));
    Main->DBExplorer->DBExplorerDblClick();
    // Each query gets its own text, 'a saved' and 'b saved', so contents stored under the wrong
    // name would show up below.
    Main->getCurrentQuery()->setEditorText(QStringLiteral("SELECT '%1 saved'").arg(QLatin1String(name)));
  }
  Dialogs.Asked.clear();
  Dialogs.expectChoice(TAnswer::YesToAll);
  // Sending the event takes the path of a window being closed instead of calling CloseProject
  // directly. A QCloseEvent starts out accepted, so the check below fails if the window refuses to
  // close.
  QCloseEvent quit;
  QApplication::sendEvent(Main.get(), &quit);
  EXPECT_TRUE(quit.isAccepted());
  EXPECT_EQ(Dialogs.Asked, QStringList{"[all] The query a has unsaved changes. Do you want to save it ?"});
  EXPECT_EQ(projectRows(Project, QStringLiteral("SELECT content FROM zelqa_queries ORDER BY name")),
            (QStringList{"SELECT 'a saved'", "SELECT 'b saved'"}));

  // One modified tab alone gets the plain question.
  Main = std::make_unique<TFMain>();
  open();
  modifiedTab();
  Dialogs.Asked.clear();
  Dialogs.expectChoice(TAnswer::No);
  Main->CloseProject();
  EXPECT_EQ(Dialogs.Asked, QStringList{"The query SQL_1 has unsaved changes. Do you want to save it ?"});
}

TEST_F(ShellClosing, MovedDiagramBoxesAreAskedAboutOnCloseProject) {
  open();
  Main->ShowDiagram();
  TFDiagram *diagram = Main->getCurrentDiagram();
  ASSERT_NE(diagram, nullptr);
  // Drawn and not moved: nothing to ask.
  EXPECT_FALSE(diagram->isModified());
  TDiagramBox *box = diagram->Diagram->findBox(QStringLiteral("Student"));
  ASSERT_NE(box, nullptr);
  // Only the position changes, as the box keeps its width and height; the 300 and 200 come back as
  // left and top in the stored row.
  box->setGeometry(300, 200, box->width(), box->height());
  EXPECT_TRUE(diagram->isModified());

  Dialogs.expectChoice(TAnswer::Cancel);
  EXPECT_FALSE(Main->CloseProject());
  EXPECT_EQ(captions(), QStringList{"Diagram "});
  Dialogs.expectChoice(TAnswer::Yes);
  EXPECT_TRUE(Main->CloseProject());
  // Once for the cancelled close and once for the one answered Yes: cancelling does not settle the
  // question for the next attempt.
  EXPECT_EQ(count(QStringLiteral("Do you want to save diagram positions ?")), 2);
  EXPECT_EQ(projectRows(Project, QStringLiteral("SELECT tablename, \"left\", top FROM zelqa_positions")),
            QStringList{"Student|300|200"});
}

// A hand-over that arrives while a close question is open waits for the
// answer; the tab being asked about is closed once, and the new project opens after.
TEST_F(ShellClosing, AHandOverDuringAQuestionWaitsAndTheTabClosesOnce) {
  open();
  const QString other = makeProject(Dir, QStringLiteral("CREATE TABLE Course (Id INTEGER);"), QStringLiteral("other.rap"));
  modifiedTab();
  int tabs = 0;
  // Runs while a question is still open. Reading the tab count right after the nested close shows
  // whether that close removed the tab too early; the expected value is 1.
  Dialogs.DuringQuestion = [&] {
    Main->handOver({other});
    // A second close of the same tab from the question's loop is refused.
    Main->CloseCurrentExecute();
    tabs = Main->ModuleContainer->count();
  };
  Dialogs.expectAsk(QStringLiteral("Do you want to close the current project ?"), true);
  Dialogs.expectChoice(TAnswer::No);
  Main->action(QStringLiteral("GoCloseProject"))->trigger();
  EXPECT_EQ(tabs, 1);
  EXPECT_EQ(count(QStringLiteral("The query SQL_1 has unsaved changes. Do you want to save it ?")), 1);
  // When the trigger returns the old project is closed and the other one is not open yet, so the
  // hand-over did not run inside the command.
  EXPECT_FALSE(CurrentProject.Exists);
  // Once the command is over the waiting hand-over opens its project.
  for (int i = 0; i < 50 && CurrentProject.Path != other; ++i) QTest::qWait(20);
  // The loop above returns to the event loop up to 50 times for 20 ms, about a second in all, and
  // ends early once the path matches.
  EXPECT_EQ(CurrentProject.Path, other);
}

TEST(ShellHandOverMessage, OnlyTextNamingAnExistingRegularFileIsActedOn) {
  TempDir dir;
  const QString project = dir.path(QStringLiteral("my project.rap"));
  writeFile(project, "x");
  const QString fifo = dir.path(QStringLiteral("pipe.rap"));
  // The FIFO exists and has the right suffix, so a test for existence or name alone would let it
  // through; opening one for reading can block until a writer appears.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    const char *name;
    QByteArray bytes;
    QString path;  // empty: ignored
  } cases[] = {
      {"a path", project.toUtf8() + '\n', project},
      {"a path split at its space", project.section(QLatin1Char(' '), 0, 0).toUtf8() + "\nproject.rap\n", project},
      {"a leading NUL", QByteArray(1, '\0') + project.toUtf8(), {}},
      {"a NUL inside", project.toUtf8().replace(" ", QByteArray(1, '\0')), {}},
      {"an escape sequence", "\x1b[2J" + project.toUtf8(), {}},
      {"not UTF-8", QByteArray("\xff\xfe/tmp/x.rap"), {}},
      {"a missing file", dir.path(QStringLiteral("gone.rap")).toUtf8(), {}},
      {"a folder", dir.root().toUtf8(), {}},
      {"a FIFO", fifo.toUtf8(), {}},
      {"a relative path", QByteArray("my project.rap"), {}},
      {"nothing", QByteArray(), {}},
  };
  for (const auto &c : cases) {
    QStringList lines;
    const bool decoded = decodeHandOverMessage(c.bytes, lines);
    // A message may be refused at either step, while decoding or while looking for the path, and
    // both give an empty string. In the split case the lines ending in "my" and "project.rap" have
    // to be joined again with a space.
    const QString path = decoded ? handOverProjectPath(lines, QStringLiteral("/usr/bin/zelqa")) : QString();
    EXPECT_EQ(path, c.path) << c.name;
  }
}

TEST_F(ShellClosing, AGarbageHandOverLeavesTheOpenProjectAlone) {
  open();
  modifiedTab();
  for (const QStringList &lines : {QStringList{QString(QChar(0)) + QStringLiteral("ghost")},
                                   QStringList{Dir.path(QStringLiteral("gone.rap"))}, QStringList{Dir.root()},
                                   QStringList{}}) {
    // These lines skip the decoding of bytes, so handOver itself has to turn down the NUL, the
    // missing file, the folder and the empty list. The state is checked after each one, and the
    // modified tab must survive without a question or an error.
    Main->handOver(lines);
    EXPECT_EQ(CurrentProject.Path, Project);
    EXPECT_EQ(Main->ModuleContainer->count(), 1);
  }
  EXPECT_TRUE(Dialogs.Errors.isEmpty());
  EXPECT_TRUE(Dialogs.Asked.isEmpty());
}
