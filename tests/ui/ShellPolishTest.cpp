// What the window tells about the open project: its caption, the recent
// projects of the ZELQA menu and the folder Open Project starts in.
#include "ShellFixture.h"

#include "project/Settings.h"
#include "ui/shell/Contacts.h"
#include "ui/shell/RecentProjects.h"
#include "ui/shell/Version.h"

#include <QFile>
#include <QMenu>

namespace {
// Returns null when the menu or the action is missing. Tests look an action up again after the
// list of projects changes instead of keeping the pointer.
QAction *menuAction(TFMain &main, const QString &name) {
  QMenu *menu = main.findChild<QMenu *>(QStringLiteral("ApplicationMenu"));
  if (!menu) return nullptr;
  for (QAction *a : menu->actions())
    if (a->objectName() == name) return a;
  return nullptr;
}
}  // namespace

// Clears the stored list before the window is built and again after it is gone, so entries do not
// pass from one test to the next.
class ShellPolish : public ShellTest {
 protected:
  void SetUp() override {
    removeSetting(TSetting::RecentProjects);
    ShellTest::SetUp();
  }
  void TearDown() override {
    ShellTest::TearDown();
    removeSetting(TSetting::RecentProjects);
  }
};

TEST_F(ShellPolish, TheCaptionNamesTheOpenProject) {
  const QString program = applicationTitle() + QStringLiteral(" - Version ") + fileVersion();
  EXPECT_EQ(Main->windowTitle(), program);
  open();
  EXPECT_EQ(Main->windowTitle(), QStringLiteral("test \u2014 ") + program);
  Main->CloseProject();
  EXPECT_EQ(Main->windowTitle(), program);
}

TEST_F(ShellPolish, RecentProjectsAreListedAndAMissingOneIsRemovedWithAMessage) {
  // The ampersand in the name checks the menu text: a single one marks the shortcut digit, and a
  // doubled one is shown as a plain character.
  const QString second = makeProject(Dir, QString(), QStringLiteral("second & more.rap"));
  open();
  ASSERT_TRUE(Main->OpenProject(second));
  EXPECT_EQ(recentProjects(), (QStringList{second, Project}));
  QAction *first = menuAction(*Main, QStringLiteral("RecentProject1"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(), QStringLiteral("&1 second && more.rap"));
  EXPECT_EQ(first->toolTip(), second);

  // Opening the older one from the menu closes the open project first.
  Dialogs.expectAsk(QStringLiteral("Do you want to close the current project ?"), true);
  menuAction(*Main, QStringLiteral("RecentProject2"))->trigger();
  EXPECT_EQ(CurrentProject.Path, Project);
  EXPECT_EQ(recentProjects(), (QStringList{Project, second}));

  // Open Project starts where the last project lies.
  Dialogs.expectAsk(QStringLiteral("Do you want to close the current project ?"), true);
  // No file is queued, so after the Yes the project is closed and the dialog counts as cancelled.
  // That is why the next menu command asks no question and no project is open at the end.
  Main->GoOpenProjectExecute();
  EXPECT_EQ(Dialogs.Folders, QStringList{Dir.root()});

  ASSERT_TRUE(QFile::remove(second));
  menuAction(*Main, QStringLiteral("RecentProject2"))->trigger();
  EXPECT_EQ(Dialogs.Alerts,
            QStringList{QStringLiteral("The project %1 no longer exists; it was removed from the recent projects.").arg(second)});
  EXPECT_EQ(recentProjects(), QStringList{Project});
  EXPECT_EQ(menuAction(*Main, QStringLiteral("RecentProject2")), nullptr);
  EXPECT_FALSE(CurrentProject.Exists);
}

TEST(RecentProjectList, KeepsTheNewestFewOnceEach) {
  storeSetting(TSetting::RecentProjects, 42);  // garbage reads as an empty list
  EXPECT_TRUE(recentProjects().isEmpty());
  for (int i = 0; i < RecentProjectCount + 3; ++i) rememberProject(QStringLiteral("/p/%1.rap").arg(i));
  // Already in the list, so it moves to the front instead of appearing twice.
  rememberProject(QStringLiteral("/p/5.rap"));
  const QStringList recent = recentProjects();
  ASSERT_EQ(recent.size(), RecentProjectCount);
  EXPECT_EQ(recent.first(), QStringLiteral("/p/5.rap"));
  EXPECT_EQ(recent.count(QStringLiteral("/p/5.rap")), 1);
  // The loop ends at RecentProjectCount + 2, which is 8 for a count of 6. The paths 5 and 8 in
  // this test depend on that count and must change with it.
  EXPECT_EQ(recent.at(1), QStringLiteral("/p/8.rap"));
  removeSetting(TSetting::RecentProjects);
}

TEST_F(ShellPolish, ContactCommandsShowOnlyForTheAddressesTheSettingsHold) {
  const auto shown = [](TFMain &m) {
    QStringList out;
    for (const char *name : {"MyLinkedin", "MyYoutube", "MyWebSite"})
      if (m.action(QLatin1String(name))->isVisible()) out << QLatin1String(name);
    return out;
  };
  EXPECT_EQ(shown(*Main), QStringList());
  EXPECT_TRUE(Main->action(QStringLiteral("GoHelp"))->isEnabled()) << "the window installs the language guide";
  storeSetting(TSetting::ContactWebSite, QStringLiteral("https://example.org/"));
  // A program path instead of a web address: its command must stay hidden.
  storeSetting(TSetting::ContactLinkedin, QStringLiteral("/usr/bin/xterm"));
  // A second window, built after the settings were stored; Main was built before them.
  TFMain other;
  EXPECT_EQ(shown(other), QStringList{"MyWebSite"});
  removeSetting(TSetting::ContactWebSite);
  removeSetting(TSetting::ContactLinkedin);

  // The help plugs in through one hook.
  int opened = 0;
  // The function refers to a local variable, so the hook must be emptied before this test ends.
  // Changing the hook is followed by updateHelpCommands to bring the action up to date.
  setProgramHelp([&] { ++opened; });
  Main->updateHelpCommands();
  ASSERT_TRUE(Main->action(QStringLiteral("GoHelp"))->isEnabled());
  Main->action(QStringLiteral("GoHelp"))->trigger();
  EXPECT_EQ(opened, 1);
  setProgramHelp({});
  Main->updateHelpCommands();
  EXPECT_FALSE(Main->action(QStringLiteral("GoHelp"))->isEnabled()) << "no help installed";
}
