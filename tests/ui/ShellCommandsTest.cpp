// The command table, the ribbon built from it, and the two project states.
#include "ShellFixture.h"

#include "ui/shell/Commands.h"
#include "ui/shell/Ribbon.h"

#include <QAction>
#include <QTest>
#include <QTreeWidget>

// What each command does, by its key and by its action, is in
// ShellCommandEffectsTest.cpp; here the ribbon made from the same table.
TEST(ShellCommandTable, RibbonButtonsAreViewsOfTheActions) {
  // Uses no fixture and opens no project, which is why the close button is expected to be disabled
  // further down.
  TFMain main;
  QStringList placed;
  for (const TRibbonTab &tab : ribbonLayout())
    for (const TRibbonGroup &group : tab.Groups) {
      ASSERT_NE(main.Ribbon->group(group.Caption), nullptr) << group.Caption.toStdString();
      for (const TRibbonColumn &column : group.Columns)
        for (const QString &name : column.Commands) {
          TRibbonButton *b = main.Ribbon->button(name);
          ASSERT_NE(b, nullptr) << name.toStdString();
          // The same object, not merely an equal one: text and enabled state then have a single
          // source, and a change to the action shows on the button.
          EXPECT_EQ(b->action(), main.action(name));
          EXPECT_EQ(b->accessibleName(), main.action(name)->text());
          placed << name;
        }
    }
  // Every command but the operations has its button.
  for (const TCommand &c : commandTable())
    EXPECT_EQ(placed.contains(c.Name), c.Category != QLatin1String("Operation")) << c.Name.toStdString();

  TRibbonButton *close = main.Ribbon->button(QStringLiteral("GoCloseProject"));
  EXPECT_FALSE(close->isEnabled());
  // Only the action is touched; the button has to follow by itself.
  main.action(QStringLiteral("GoCloseProject"))->setEnabled(true);
  EXPECT_TRUE(close->isEnabled());
  EXPECT_EQ(main.Ribbon->applicationButton()->text(), QStringLiteral("ZELQA"));
  EXPECT_EQ(main.minimumWidth(), 950);
  EXPECT_EQ(main.windowTitle(), QStringLiteral("ZELQA : Database Learning Platform - Version ") + QStringLiteral(ZELQA_VERSION));
}

namespace {
// Checks one project state across ribbon, actions, explorer and global project. Most expectations
// compare with the flag itself, so one helper serves both states; the "Projet" group stays shown
// in both. The path label is checked only for the closed state, as its text when open depends on
// the file, which the callers compare.
void expectState(TFMain &main, bool open) {
  EXPECT_EQ(main.Ribbon->isGroupShown(QStringLiteral("Query")), open);
  EXPECT_EQ(main.Ribbon->isGroupShown(QStringLiteral("Execution")), open);
  EXPECT_TRUE(main.Ribbon->isGroupShown(QStringLiteral("Projet")));
  EXPECT_EQ(main.action(QStringLiteral("GoCloseProject"))->isEnabled(), open);
  EXPECT_EQ(main.action(QStringLiteral("GoDiagram"))->isEnabled(), open);
  EXPECT_EQ(main.DBExplorer->topLevelItemCount() > 0, open);
  EXPECT_EQ(CurrentProject.Exists, open);
  if (!open) {
    EXPECT_TRUE(main.LProject->text().isEmpty());
  }
}
}  // namespace

TEST_F(ShellTest, ProjectStatesFollowOpenFailureAndClose) {
  expectState(*Main, false);
  open();
  expectState(*Main, true);
  EXPECT_EQ(Main->LProject->text(), Project);

  // A file the model cannot open leaves no project behind, even one that was open.
  const QString junk = Dir.path(QStringLiteral("junk.rap"));
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // 4096 equal bytes: the file exists and can be read, so the refusal must come from its content.
  f.write(QByteArray(4096, 'x'));
  f.close();
  EXPECT_FALSE(Main->OpenProject(junk));
  EXPECT_EQ(Dialogs.Alerts, QStringList{QStringLiteral("The specified file is corrupted or is not a correct DOR file")});
  expectState(*Main, false);

  // Opens again after the failure, then closes with a query tab present, so the last line shows
  // that closing the project also takes its tabs away.
  open();
  Main->NewQuerySQL(QString());
  Dialogs.expectAsk(QStringLiteral("Do you want to close the current project ?"), true);
  Main->GoCloseProjectExecute();
  expectState(*Main, false);
  EXPECT_EQ(Main->ModuleContainer->count(), 0);
}

TEST_F(ShellTest, AReloadKeepsWhatWasExpanded) {
  open();
  QTreeWidgetItem *root = Main->DBExplorer->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  QTreeWidgetItem *tables = nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->text(0) == QLatin1String("Tables")) tables = root->child(i);
  ASSERT_NE(tables, nullptr);
  ASSERT_GT(tables->childCount(), 0);
  tables->setExpanded(true);
  // Two levels are opened, the group and its first table, so restoring only the top of the tree
  // would not pass.
  tables->child(0)->setExpanded(true);
  Main->ReloadProject();
  // The items are looked up again because a reload may replace them; pointers taken before it must
  // not be used.
  root = Main->DBExplorer->topLevelItem(0);
  tables = nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->text(0) == QLatin1String("Tables")) tables = root->child(i);
  ASSERT_NE(tables, nullptr);
  EXPECT_TRUE(tables->isExpanded());
  EXPECT_TRUE(tables->child(0)->isExpanded());
}

TEST_F(ShellTest, OpenProjectCommandClosesFirstAndACancelledDialogLeavesNone) {
  open();
  // First pass: the answer No must stop the command before any file dialog, and the project stays
  // open.
  Dialogs.expectAsk(QStringLiteral("Do you want to close the current project ?"), false);
  Main->GoOpenProjectExecute();
  EXPECT_TRUE(CurrentProject.Exists);

  Dialogs.expectAsk(QStringLiteral("Do you want to close the current project ?"), true);
  // An empty list stands for a cancelled dialog. The old project is closed before the dialog
  // appears, so cancelling leaves none open.
  Dialogs.expectFiles({});
  Main->GoOpenProjectExecute();
  EXPECT_FALSE(CurrentProject.Exists);
  EXPECT_EQ(Dialogs.FileDialogs.last(), QStringLiteral("open|ZELQA Project File|*.rap|rap|one"));

  // No question is queued this time, as no project is open to be closed.
  Dialogs.expectFiles({Project});
  Main->GoOpenProjectExecute();
  expectState(*Main, true);
}

TEST_F(ShellTest, NewProjectReplacesAConfirmedExistingFile) {
  open();
  const QString target = Dir.path(QStringLiteral("old.rap"));
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The target has to exist with foreign content, so that success means it was replaced and not
  // opened as it was.
  f.write("not a project at all");
  f.close();
  Dialogs.expectAsk(QStringLiteral("Do you want close the current project ?"), true);
  Dialogs.expectFiles({target});
  Main->GoNewProjectExecute();
  EXPECT_TRUE(Dialogs.Alerts.isEmpty()) << Dialogs.Alerts.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(Dialogs.Errors.isEmpty()) << Dialogs.Errors.join(QLatin1Char('\n')).toStdString();
  expectState(*Main, true);
  EXPECT_EQ(Main->LProject->text(), target);
  EXPECT_EQ(Dialogs.FileDialogs.last(), QStringLiteral("save|ZELQA Project File|*.rap|rap|"));
  // A count of "0" needs the table to exist, so this shows that the old text has become a real,
  // empty project.
  EXPECT_EQ(projectRows(target, QStringLiteral("SELECT count(*) FROM zelqa_queries")), QStringList{QStringLiteral("0")});
}

TEST_F(ShellTest, CommandsNeedingAProjectSayThereIsNone) {
  // A caller of NewQuerySQL has to expect nullptr when no project is open. This call and the two
  // below raise one alert each, hence three equal texts.
  EXPECT_EQ(Main->NewQuerySQL(QString()), nullptr);
  Main->GoOpenQueryExecute();
  Main->ShowDiagram();
  const QString none = QStringLiteral("No openned project !");
  EXPECT_EQ(Dialogs.Alerts, (QStringList{none, none, none}));
  EXPECT_EQ(Main->ModuleContainer->count(), 0);
}

TEST_F(ShellTest, ShortcutReachesACommandWhoseGroupIsHidden) {
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  Main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  // Ctrl+Alt+S belongs to GoNewQuerySQL. With no project open its ribbon group is hidden, and the
  // alert proves that the key still reached the handler.
  QTest::keyClick(Main.get(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Dialogs.Alerts, QStringList{QStringLiteral("No openned project !")});
}

TEST_F(ShellTest, AnExceptionInACommandBecomesTheErrorBox) {
  open();
  // An export into a folder that does not exist: the write fails inside the handler.
  TQueryPage *page = Main->NewQuerySQL(QString());
  page->setEditorText(QStringLiteral("SELECT 1"));
  Dialogs.expectFiles({Dir.path(QStringLiteral("missing-folder/q.sql"))});
  Main->action(QStringLiteral("GoExportQuery"))->trigger();
  ASSERT_EQ(Dialogs.Errors.size(), 1);
  EXPECT_TRUE(Dialogs.Errors.first().startsWith(QStringLiteral("Cannot write the file q.sql"))) << Dialogs.Errors.first().toStdString();
  // The failed export leaves the tab in place and in front, so the user's query is not lost.
  EXPECT_EQ(current(), QStringLiteral("SQL_1"));
}
