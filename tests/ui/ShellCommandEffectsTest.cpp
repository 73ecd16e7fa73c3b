// Every command of the real command table, fired as the user fires it: its
// key pressed on the focused widget of the shown window, and its action
// triggered as a ribbon button or menu item does. Each row checks what the
// user sees happen, so two handlers swapped, or a shortcut given to the wrong
// command, fail here.
#include "ui/shell/LanguageGuide.h"
#include <QTextBrowser>
#include "ShellFixture.h"
#include "project/Exercises.h"

#include "project/Settings.h"

#include "core/Operators.h"
#include "ui/shell/About.h"
#include "ui/shell/Commands.h"
#include "ui/shell/Contacts.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {
// Takes the addresses the contact commands hand to the desktop.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  // Addresses in the order they arrive. The recorder outlives each window the test makes, so the
  // list is emptied before a row is fired; otherwise the exact comparison in a contact row would
  // also see the addresses of earlier rows.
  QList<QUrl> Opened;
 public Q_SLOTS:
  // Found by its name at run time through the meta-object, which is why it is a slot and why
  // setUrlHandler below passes the string "open". Renaming it alone still compiles, but the
  // addresses would no longer get here.
  void open(const QUrl &url) { Opened << url; }
};

// A TEST_F body is a class derived from this one, and its lambdas reach the members through a
// ShellCommandEffects reference. Protected access would refuse that, so everything the rows touch
// is public.
class ShellCommandEffects : public ShellTest {
 public:
  // The rows of the table reach the window and the scripted dialogs.
  using ShellTest::captions;
  using ShellTest::Dialogs;
  using ShellTest::Main;

  // Filled by position in the table below, so the order of the fields matters. A command may have
  // several rows, as GoCompileQuery has for a right and for a wrong query.
  struct Case {
    QString command;
    QString caption;
    QString shortcut;  // empty: the command has none
    QString state;     // what the row shows, for the failure message
    // Runs on the fresh window just before the command is fired; nullptr means the row needs
    // nothing beyond the open project.
    std::function<void(ShellCommandEffects &)> arrange;
    // Runs once the command's events are processed. It is called without a test for null, so each
    // row must give one.
    std::function<void(ShellCommandEffects &)> check;
  };

  // A fresh window with the project open and shown active, as the user has it.
  void freshWindow() {
    // The about box goes with the window that made it.
    FAbout = nullptr;
    // Without this reset the new window would be built while the old one still lived, since
    // make_unique runs before the assignment destroys the old value.
    Main.reset();
    CloseProject();
    Main = std::make_unique<TFMain>();
    Main->resize(1200, 800);
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    // Qt gives shortcuts to the active window only, so the rows fired by key depend on this wait.
    QApplication::setActiveWindow(Main.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    open();
  }
  // Sends one row's command by one of the two routes. It returns void because the ASSERT macros
  // leave the function that holds them with a plain return.
  void fire(const Case &c, bool byKey) {
    QAction *a = Main->action(c.command);
    ASSERT_NE(a, nullptr);
    // A real key press goes to the widget with the focus, so an editor that swallowed a shortcut
    // would be caught here. The window itself is the target only when nothing has the focus.
    if (byKey) {
      QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : Main.get();
      QTest::keySequence(target, QKeySequence(c.shortcut, QKeySequence::PortableText));
    } else {
      a->trigger();
    }
    // Lets queued signals and posted events run before the row's check looks at the window.
    QApplication::processEvents();
  }
  // Gives the editor the focus, so that a row fired by key sends it with the caret in the query
  // text, as a user would.
  TQueryPage *algebraTab(const QString &text) {
    TQueryPage *page = Main->NewQueryAlgebra(QString());
    page->setEditorText(text);
    page->focusEditor();
    return page;
  }
  // The last tab made is left active: a count of 2 gives SQL_1 and SQL_2 with SQL_2 in front.
  // Returns that last page, or nullptr for a count of 0.
  TQueryPage *sqlTabs(int count) {
    TQueryPage *page = nullptr;
    for (int i = 0; i < count; ++i) page = Main->NewQuerySQL(QString());
    return page;
  }
  // Needs a current tab, as the pointer is not tested. The reference is to the tab in front at the
  // time of the call, so take it again after a command that changes tabs.
  TFQuery &active() { return Main->getCurrentQuery()->workspace(); }

  UrlRecorder Urls;
  // Set by the timer of the GoAbout row while the box is open, and read by its check after the box
  // has closed.
  bool AboutShown = false;
};

// The lines are joined again so that a template of several lines can be found with one contains().
QString editorText(TFMain &m) { return m.getCurrentQuery()->editorLines().join(QLatin1Char('\n')); }
}  // namespace

TEST_F(ShellCommandEffects, EveryCommandByItsKeyAndByItsAction) {
  using S = ShellCommandEffects;
  QList<Case> cases = {
      {"GoNewProject", "New Project", "Ctrl+Alt+N", "a project open",
       [](S &t) { t.Dialogs.expectAsk(QStringLiteral("Do you want close the current project ?"), false); },
       [](S &) { EXPECT_TRUE(CurrentProject.Exists) << "No keeps the project"; }},
      {"GoOpenProject", "Open Project", "Ctrl+Alt+O", "a project open",
       [](S &t) { t.Dialogs.expectAsk(QStringLiteral("Do you want to close the current project ?"), false); },
       [](S &) { EXPECT_TRUE(CurrentProject.Exists); }},
      {"GoCloseProject", "Close Project", "Ctrl+Alt+C", "a project open",
       [](S &t) { t.Dialogs.expectAsk(QStringLiteral("Do you want to close the current project ?"), true); },
       [](S &t) {
         EXPECT_FALSE(CurrentProject.Exists);
         EXPECT_TRUE(t.Main->LProject->text().isEmpty());
       }},
      {"GoDiagram", "Show Diagram", "Ctrl+Alt+D", "no tab", nullptr,
       [](S &t) {
         // The captions are compared whole, so the trailing space belongs to the expected text.
         EXPECT_EQ(t.captions(), QStringList{QStringLiteral("Diagram ")});
         EXPECT_TRUE(t.Main->isCurrentDiagram());
       }},
      {"GoNewQueryAlgebra", "New Algebraic Query", "Ctrl+Alt+A", "no tab", nullptr,
       [](S &t) {
         EXPECT_EQ(t.captions(), QStringList{QStringLiteral("RAQ_1")});
         EXPECT_EQ(t.active().Kind, QStringLiteral("ALGEBRA"));
       }},
      {"GoNewQuerySQL", "New SQL Query", "Ctrl+Alt+S", "no tab", nullptr,
       [](S &t) {
         EXPECT_EQ(t.captions(), QStringList{QStringLiteral("SQL_1")});
         EXPECT_EQ(t.active().Kind, QStringLiteral("SQL"));
       }},
      {"GoOpenQuery", "Open Query File", "F2", "no tab", nullptr,
       [](S &t) {
         EXPECT_EQ(t.Dialogs.FileDialogs,
                   QStringList{QStringLiteral("open|Mendrix Algebra Query File|*.raq|SQL File|*.sql|raq|many")});
       }},
      {"GoSaveQuery", "Save Query", "F3", "an algebra tab with a query",
       [](S &t) {
         t.algebraTab(QStringLiteral("R<-Student"));
         t.Dialogs.expectAsk(QStringLiteral("Do you want to save the current query ?"), false);
       },
       [](S &t) { EXPECT_FALSE(t.active().Saved); }},
      // Compile shows nothing for a right query and runs nothing; Execute fills the grid.
      {"GoCompileQuery", "Compile", "F4", "a right query", [](S &t) { t.algebraTab(QStringLiteral("R<-Project(Student,Name)")); },
       [](S &t) {
         // Three signs that nothing ran: no errors, no rows in the grid and no row count in the
         // label. The Execute row uses the same query and expects 2 rows and "Rows : 2".
         EXPECT_TRUE(t.active().ErrorList.isEmpty());
         EXPECT_EQ(t.active().RQuery.rowCount(), 0) << "Compile ran the query";
         EXPECT_EQ(t.active().LLignes, QString());
       }},
      {"GoCompileQuery", "Compile", "F4", "a wrong query", [](S &t) { t.algebraTab(QStringLiteral("R<-Nobody")); },
       [](S &t) {
         // An ASSERT, because the next lines take the first element and an empty list has none.
         // Rows count from 1, so an error in this one-line query is at Row 1.
         ASSERT_EQ(t.active().errorTexts().size(), 1);
         EXPECT_TRUE(t.active().errorTexts().first().startsWith(QStringLiteral("Row 1: "))) << t.active().errorTexts().first().toStdString();
         EXPECT_EQ(t.active().ErrorList.first().Row, 1);
       }},
      {"GoExecuteQuery", "Execute", "F5", "a right query", [](S &t) { t.algebraTab(QStringLiteral("R<-Project(Student,Name)")); },
       [](S &t) {
         EXPECT_TRUE(t.active().ErrorList.isEmpty());
         EXPECT_EQ(t.active().RQuery.rowCount(), 2);
         EXPECT_EQ(t.active().LLignes, QStringLiteral("Rows : 2"));
       }},
      {"GoExportQuery", "Export To File", "", "an SQL tab", [](S &t) { t.sqlTabs(1); },
       [](S &t) { EXPECT_EQ(t.Dialogs.FileDialogs, QStringList{QStringLiteral("save|SQL File|*.sql|sql|SQL_1")}); }},
      {"GoSaveAsExercise", "Save As Exercise…", "", "an SQL tab, its name and statement given",
       [](S &t) {
         t.sqlTabs(1);
         t.Main->getCurrentQuery()->setEditorText(QStringLiteral("SELECT Name FROM Student"));
         // The answers are used in the order they are queued: the exercise's name first, then its
         // statement.
         t.Dialogs.expectPrompt(QStringLiteral("Names"));
         t.Dialogs.expectPrompt(QStringLiteral("Give every name."));
       },
       [](S &) { EXPECT_EQ(projectExercises().size(), 1); }},
      {"GoQuit", "Quit", "", "a project open",
       [](S &t) { t.Dialogs.expectAsk(QStringLiteral("Are you leaving us ?"), false); },
       [](S &t) { EXPECT_TRUE(t.Main->isVisible()); }},
      {"CloseCurrent", "Close Current Query", "Ctrl+Alt+F", "SQL_2 of two tabs active", [](S &t) { t.sqlTabs(2); },
       [](S &t) { EXPECT_EQ(t.captions(), QStringList{QStringLiteral("SQL_1")}); }},
      {"CloseAll", "Close All", "", "two tabs", [](S &t) { t.sqlTabs(2); },
       [](S &t) { EXPECT_EQ(t.captions(), QStringList()); }},
      {"CloseOthers", "Close Other Queries", "", "SQL_2 of three tabs active",
       [](S &t) {
         // Three tabs leave SQL_3 active; index 1, counted from 0, brings SQL_2 to the front. A
         // middle tab must survive, so a handler that kept the first or the last one would fail.
         t.sqlTabs(3);
         t.Main->ModuleContainer->setCurrentIndex(1);
       },
       [](S &t) { EXPECT_EQ(t.captions(), QStringList{QStringLiteral("SQL_2")}); }},
      {"GoAbout", "About", "F1", "no tab",
       [](S &t) {
         // The modal box holds up the firing call until it closes, so the look at it is queued
         // beforehand and runs inside the box's own event loop. Without the reject() the test
         // would wait there for ever.
         QTimer::singleShot(0, [&t] {
           QWidget *box = QApplication::activeModalWidget();
           t.AboutShown = box && box->objectName() == QLatin1String("FAbout");
           if (auto *dialog = qobject_cast<QDialog *>(box)) dialog->reject();
         });
       },
       [](S &t) { EXPECT_TRUE(t.AboutShown); }},
      {"MyLinkedin", "My Linkedin", "", "no tab", nullptr,
       [](S &t) { EXPECT_EQ(t.Urls.Opened, QList<QUrl>{QUrl(contactAddress(QStringLiteral("Linkedin")))}); }},
      {"MyYoutube", "My Youtube Channel", "", "no tab", nullptr,
       [](S &t) { EXPECT_EQ(t.Urls.Opened, QList<QUrl>{QUrl(contactAddress(QStringLiteral("Youtube")))}); }},
      {"MyWebSite", "My WebSite", "", "no tab", nullptr,
       [](S &t) { EXPECT_EQ(t.Urls.Opened, QList<QUrl>{QUrl(contactAddress(QStringLiteral("WebSite")))}); }},
      {"GoDefaultFont", "Default Font", "", "an algebra tab",
       [](S &t) {
         t.algebraTab(QString());
         QFont chosen(QStringLiteral("DejaVu Serif"));
         chosen.setPointSize(21);
         t.Dialogs.expectFont(chosen.toString(), true);
       },
       [](S &t) { EXPECT_EQ(t.Main->defaultFont().pointSize(), 21); }},
  };
  // Each operation inserts its own template into the algebra tab.
  for (const TOperator &o : operatorTable())
    for (const TOperationForm &f : o.Forms) {
      // A form without a command has no action to fire.
      if (f.Command.isEmpty()) continue;
      // Copied and captured by value, because the check runs long after this loop has ended.
      const QString text = f.Template;
      cases << Case{f.Command, f.Caption, QString(), QStringLiteral("an empty algebra tab"),
                    [](S &t) { t.algebraTab(QString()); },
                    [text](S &t) { EXPECT_TRUE(editorText(*t.Main).contains(text)) << editorText(*t.Main).toStdString(); }};
    }

  // Sends https addresses to the recorder instead of a browser. The handler is global to the
  // application and holds a plain pointer to Urls, so it is unset again after the loop, before the
  // fixture goes.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &Urls, "open");
  // The contact commands are offered only for the addresses the settings hold.
  const QList<QPair<TSetting, QString>> contacts = {
      {TSetting::ContactLinkedin, QStringLiteral("https://www.linkedin.com/in/zelqa")},
      {TSetting::ContactYoutube, QStringLiteral("https://www.youtube.com/@zelqa")},
      {TSetting::ContactWebSite, QStringLiteral("https://course.example.org/")}};
  for (const auto &c : contacts) overrideSetting(c.first, c.second);
  QStringList covered;
  for (const Case &c : cases) {
    covered << c.command;
    // Each route gets its own window: a row with a shortcut runs twice, one without runs once.
    // What the first run did to tabs or project cannot help the second.
    for (bool byKey : {true, false}) {
      if (byKey && c.shortcut.isEmpty()) continue;
      SCOPED_TRACE((c.command + (byKey ? QStringLiteral(" by ") + c.shortcut : QStringLiteral(" by its action")) +
                    QStringLiteral(", ") + c.state)
                       .toStdString());
      // The window comes first and the records are cleared after it, so that only what the row
      // itself causes is compared.
      freshWindow();
      Dialogs.FileDialogs.clear();
      Urls.Opened.clear();
      AboutShown = false;
      QAction *a = Main->action(c.command);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->text(), c.caption);
      // For a row without a shortcut this expects an empty sequence, so a key given to such a
      // command by mistake fails too.
      EXPECT_EQ(a->shortcut(), QKeySequence(c.shortcut, QKeySequence::PortableText));
      EXPECT_FALSE(a->icon().isNull());
      if (c.arrange) c.arrange(*this);
      fire(c, byKey);
      c.check(*this);
    }
  }
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  for (const auto &c : contacts) overrideSetting(c.first, QVariant());

  // Help opens the language guide in a window of its own; every other
  // command has a row.
  ASSERT_TRUE(Main->action(QStringLiteral("GoHelp"))->isEnabled());
  // The guide is not modal: trigger() returns while it is open, and it is then looked for among
  // the top-level windows.
  Main->action(QStringLiteral("GoHelp"))->trigger();
  TLanguageGuide *guide = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *g = qobject_cast<TLanguageGuide *>(w); g && g->isVisible()) guide = g;
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(guide->Browser->toPlainText().contains(QLatin1String("the last line is the result")));
  guide->close();
  // Works in both directions: a command added to the table without a row fails here, and so would
  // a row for GoHelp.
  for (const TCommand &c : commandTable())
    EXPECT_EQ(covered.contains(c.Name), c.Name != QLatin1String("GoHelp")) << c.Name.toStdString();
  // A key no command has does nothing.
  freshWindow();
  QTest::keyClick(Main.get(), Qt::Key_F6);
  EXPECT_EQ(captions(), QStringList());
  // The window is destroyed with the fixture after this, so the global must not keep pointing at
  // its about box.
  FAbout = nullptr;
}

#include "ShellCommandEffectsTest.moc"
