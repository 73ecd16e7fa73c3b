// A query tab around its workspace: the layout, what Compile and Execute
// show, the Messages double-click, the main window's side of a save, fonts,
// full screen and stopping a long statement.
#include "core/Operators.h"
#include "ui/shell/LanguageGuide.h"
#include "QueryPageFixture.h"

#include "ui/workspaces/AlgebraTreeView.h"
#include "ui/workspaces/CodeList.h"
#include "ui/workspaces/QueryLexer.h"
#include "ui/workspaces/ResultGrid.h"
#include "workspace/AlgebraWorkspace.h"
#include "project/CipherVfs.h"
#include "project/ResultSet.h"

#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include "project/Settings.h"

#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {
QStringList itemTexts(const QListWidget *list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Items are drawn on the viewport, so the events go there and not to the list itself. The single
// click comes first, as it does in a real double-click, and makes the row current.
void doubleClick(QListWidget *list, int row) {
  const QRect r = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}
}  // namespace

TEST_F(QueryPageTest, LayoutOfBothKinds) {
  for (const QString &kind : {QStringLiteral("ALGEBRA"), QStringLiteral("SQL")}) {
    SCOPED_TRACE(kind.toStdString());
    const bool sql = kind == QLatin1String("SQL");
    // Replaces the previous page, so each kind is checked on a freshly built tab.
    open(kind);
    EXPECT_FALSE(Page->HelpPanel->isVisible());
    EXPECT_EQ(Page->HelpPanel->width(), 249);
    Page->BHelp->click();
    EXPECT_TRUE(Page->HelpPanel->isVisible());
    EXPECT_EQ(Page->CodeList->count(), 13);
    EXPECT_EQ(Page->CodeList->visualItemRect(Page->CodeList->item(0)).height(), sql ? 80 : 60);
    EXPECT_EQ(Page->CodeList->styler().Name, sql ? "SQL" : "RAQ");
    EXPECT_EQ(Page->QueryEditor->styler(), sql ? Page->SQLStyle : Page->RAQStyle);

    QStringList tabs;
    // A hidden tab still counts and keeps its index. That is why both kinds list the same four
    // names, and only the visibility of index 3 tells them apart.
    for (int i = 0; i < Page->PC->count(); ++i) tabs << Page->PC->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Data", "Messages", "Details", "Algebraic Tree"}));
    EXPECT_EQ(Page->PC->isTabVisible(3), !sql);
    EXPECT_EQ(Page->PC->currentIndex(), 0);
    // The results take at least a third of the height, so a short result is seen whole.
    EXPECT_GE(3 * Page->PC->height(), Page->Splitter->height() - Page->Splitter->handleWidth());
    EXPECT_EQ(Page->QueryEditor->wrapMode(), QsciScintilla::WrapNone);
    // An empty editor holds one empty line, not zero lines.
    EXPECT_EQ(Page->editorLines(), QStringList{QString()});
    EXPECT_EQ(QFontInfo(Page->QueryEditor->font()).pixelSize(), 16);
    EXPECT_EQ(Page->MDetail->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(Page->MDetail->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_TRUE(Page->ErrorList->font().bold());
    EXPECT_EQ(Page->ErrorList->font().pixelSize(), 13);
    EXPECT_EQ(Page->ErrorList->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // The button is not merely hidden in an SQL tab: it does not exist there.
    EXPECT_EQ(Page->findChild<QToolButton *>(QStringLiteral("BAssign")) != nullptr, !sql);

    QStringList named;
    for (QWidget *w : Page->findChildren<QWidget *>())
      if (!w->accessibleName().isEmpty()) named << w->accessibleName();
    for (const char *name : {"Query editor", "Result grid", "Messages", "Details", "Algebraic tree", "Code blocks",
                             "Copy", "Font", "Full Screen"})
      EXPECT_TRUE(named.contains(QLatin1String(name))) << name;
    // The figures are read by their text ("Rows : 4"): no name hides it.
    for (QLabel *figure : {Page->LLignes, Page->LColonnes, Page->LTemps, Page->LSize}) {
      EXPECT_TRUE(figure->accessibleName().isEmpty()) << figure->objectName().toStdString();
      EXPECT_EQ(figure->textFormat(), Qt::PlainText);
    }
  }
}

TEST_F(QueryPageTest, ExecuteShowsFiguresDetailsAndTree) {
  auto &page = open<TAlgebraQueryPage>(QStringLiteral("ALGEBRA"));
  // Two students have DeptId 1, Ada and Alan, and the projection keeps one column, hence 2 rows
  // and 1 column. The figures describe the last variable, r2.
  page.setEditorText(QStringLiteral("r1<-Restrict(Student,DeptId=1)\n\nr2<-Project(r1,StudentName)"));
  page.Executer();
  EXPECT_EQ(itemTexts(page.ErrorList), QStringList());
  EXPECT_EQ(page.PC->currentIndex(), 0);
  EXPECT_EQ(page.LLignes->text(), "Rows : 2");
  EXPECT_EQ(page.LColonnes->text(), "Columns : 1");
  EXPECT_TRUE(page.LTemps->text().startsWith(QLatin1String("Time : 00:00:")));
  EXPECT_EQ(page.LSize->text(), "Size : " + QString::number(page.workspace().Query.Size) + " Bytes");
  const QStringList details = page.MDetail->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(details.size(), 4);
  EXPECT_EQ(details.at(0), "Details");
  // The details pad their figures to two digits, unlike the labels under the grid: "02" here,
  // "Rows : 2" there.
  EXPECT_TRUE(details.at(3).startsWith(QLatin1String("Variable : r2\tRows : 02\tColumns : 01\t")));
  EXPECT_EQ(page.algebra().Plan.size(), 1);
  EXPECT_FALSE(page.BStop->isVisible()) << "the Stop button shows only while a statement runs";

  // A failing compile empties the figures and shows the messages.
  page.setEditorText(QStringLiteral("r1<-Project(Student,StudentName)\n// why\nr2<-Restrict(Nowhere,a=1)"));
  EXPECT_FALSE(page.Compiler());
  // The tab indexes used in these tests are 0 Data, 1 Messages, 2 Details and 3 Algebraic Tree.
  EXPECT_EQ(page.PC->currentIndex(), 1);
  ASSERT_EQ(page.ErrorList->count(), 1);
  EXPECT_TRUE(page.ErrorList->item(0)->text().startsWith(QLatin1String("Row 3: ")));
  EXPECT_EQ(page.LLignes->text(), "");
  EXPECT_EQ(page.MDetail->toPlainText(), "");
}

TEST_F(QueryPageTest, DoubleClickedMessageMarksItsRow) {
  auto &page = open(QStringLiteral("ALGEBRA"));
  page.setEditorText(QStringLiteral("r1<-Project(Student,StudentName)\n\nr2<-Restrict(Nowhere,a=1)"));
  page.Compiler();
  ASSERT_EQ(page.ErrorList->count(), 1);
  // Compile marks the failing row by itself, underlines the culprit, puts
  // the caret on it and gives the row its message as a tooltip.
  EXPECT_EQ(editor().errorMarks(), QList<int>({3}));
  EXPECT_EQ(editor().caret().Line, 2);
  EXPECT_EQ(editor().caret().Column, 13);
  EXPECT_EQ(editor().culprit().Range.From, 13);
  EXPECT_EQ(editor().culprit().Range.To, 20);
  EXPECT_EQ(editor().messageTip(3), page.ErrorList->item(0)->text());
  EXPECT_EQ(editor().messageTip(1), QString());
  // The caret and the focus are moved away first, otherwise the checks after the double-click
  // would pass without it having done anything.
  editor().setCursorPosition(0, 0);
  page.ErrorList->setFocus();
  doubleClick(page.ErrorList, 0);
  EXPECT_EQ(editor().errorMarks(), QList<int>({3}));
  EXPECT_EQ(editor().caret().Line, 2);
  EXPECT_EQ(page.focusWidget(), &editor());
  // Compiling again clears the mark.
  page.setEditorText(QStringLiteral("r1<-Project(Student,StudentName)"));
  EXPECT_TRUE(page.Compiler());
  EXPECT_EQ(editor().errorMarks(), QList<int>());
  EXPECT_EQ(editor().messageTip(3), QString());

  // In an SQL tab the failing statement is marked at once, and the
  // double-click goes to its row as in the algebra tab.
  open(QStringLiteral("SQL"));
  Page->setEditorText(QStringLiteral("SELECT 1;\nSELECT nope FROM Student;"));
  Page->Executer();
  // The first message reports the statement that succeeded and contains its running time, so it is
  // compared with itself. Only the count and the second line are really checked.
  ASSERT_EQ(itemTexts(Page->ErrorList),
            (QStringList{Page->ErrorList->item(0)->text(), "Row 2: no such column: nope"}));
  EXPECT_EQ(Page->PC->currentIndex(), 1);
  EXPECT_EQ(editor().errorMarks(), QList<int>{2});
  editor().setCursorPosition(0, 0);
  doubleClick(Page->ErrorList, 1);
  EXPECT_EQ(editor().errorMarks(), QList<int>{2});
  EXPECT_EQ(editor().caret().Line, 1);
  // "SELECT " takes the first seven columns, so nope starts at column 7.
  EXPECT_EQ(editor().caret().Column, 7);
  EXPECT_EQ(editor().culprit().Range.From, 7);
}

// A warning reads in its own colour in the list and in the editor and
// leaves Execute to run; an empty editor says which keys to use.
TEST_F(QueryPageTest, WarningsHaveTheirOwnColourAndAnEmptyEditorAHint) {
  auto &page = open(QStringLiteral("ALGEBRA"));
  EXPECT_TRUE(editor().isEmptyHintShown());
  EXPECT_TRUE(editor().emptyHint().contains(QLatin1String("F5 Execute")));
  // The two columns have different names. That is allowed in a union but draws a warning about
  // which name the result gets.
  page.setEditorText(QStringLiteral("r<-Union(Project(Student,StudentName),Project(Department,DeptName))"));
  EXPECT_FALSE(editor().isEmptyHintShown());
  page.Executer();
  ASSERT_EQ(page.ErrorList->count(), 1);
  EXPECT_TRUE(page.ErrorList->item(0)->text().endsWith(QLatin1String("the result takes the names of the first")));
  EXPECT_NE(page.ErrorList->item(0)->foreground().color(), QColor(Qt::red));
  // An item without a colour of its own has an empty brush, whose colour is not red either. This
  // check makes sure that a colour was really set.
  EXPECT_TRUE(page.ErrorList->item(0)->foreground().style() != Qt::NoBrush);
  EXPECT_EQ(page.PC->currentIndex(), 0) << "the rows are shown, the warning beside them";
  EXPECT_FALSE(page.LLignes->text().isEmpty());
  // A warning leaves no error mark in the margin, but its text is still the tooltip of the row.
  EXPECT_EQ(editor().errorMarks(), QList<int>());
  EXPECT_EQ(editor().messageTip(1), page.ErrorList->item(0)->text());
  page.setEditorText(QString());
  EXPECT_TRUE(editor().isEmptyHintShown());
  open(QStringLiteral("SQL"));
  EXPECT_TRUE(editor().isEmptyHintShown());
  EXPECT_TRUE(editor().emptyHint().contains(QLatin1String("Ctrl+Return")));
}

// The guide's table of operations is made from the operator table: every
// operation of the language is in it with its symbol, its parameters and an
// example.
TEST(LanguageGuide, ListsEveryOperationFromTheTable) {
  const QString html = languageGuideHtml();
  // The placeholder in the guide's text must have been replaced by the generated table.
  EXPECT_FALSE(html.contains(QLatin1String("<!--OPERATIONS-->")));
  for (const TOperator &o : operatorTable()) {
    // The table also holds operators that are not operations of the language, and the guide need
    // not list those.
    if (!o.isLanguageOperation()) continue;
    SCOPED_TRACE(o.Name.toStdString());
    EXPECT_TRUE(html.contains(QStringLiteral("<b>%1</b>").arg(o.Name)));
    EXPECT_TRUE(html.contains(o.Symbol));
    // Shapes and examples are compared in escaped form, because characters such as < in an
    // assignment would otherwise be read as markup.
    EXPECT_TRUE(html.contains(o.Shape.toHtmlEscaped()));
    EXPECT_TRUE(html.contains(o.Forms.first().AlgebraBlock.first().toHtmlEscaped()));
  }
  for (const char *topic : {"&amp;&amp;", "||", "NOT", "LIKE", "IN (", "BETWEEN", "ignore case", "exactly", "Student:A",
                            "StudentName:Name", "//", "the last line is the result", "F4", "F5", "Ctrl+Space", "Stop",
                            "double-click a message", "Ctrl+Return"})
    EXPECT_TRUE(html.contains(QLatin1String(topic))) << topic;
}

TEST_F(QueryPageTest, SavesAndSchemaChangesReachTheMainWindow) {
  open(QStringLiteral("SQL"));
  Page->setEditorText(QStringLiteral("CREATE TABLE Course (CourseId INTEGER)"));
  Page->Executer();
  EXPECT_EQ(Page->PC->currentIndex(), 2);
  // The message gives the table name in upper case, although the statement wrote it as Course.
  EXPECT_TRUE(Page->MDetail->toPlainText().endsWith(QLatin1String("TABLE COURSE created successfully.")));
  EXPECT_EQ(Host.Reloads, 1);
  EXPECT_GE(LocateTable(QStringLiteral("Course")), 0);

  // The answers are queued before Save, which asks its questions while it runs. An unexpected
  // question fails the test, and so does an answer left over when the fixture is destroyed.
  Dialogs.expectAsk(QStringLiteral("Do you want to save the current query ?"), true);
  Dialogs.expectPrompt(QStringLiteral("Courses"));
  Page->Save();
  EXPECT_EQ(Host.Captions, QStringList{"Courses"});
  EXPECT_EQ(Page->workspace().Title, "Courses");
  EXPECT_FALSE(Page->workspace().Modified);
  // One reload came from the new table and one more from the save.
  EXPECT_EQ(Host.Reloads, 2);
  // A later edit of a saved query counts as a change whatever it is.
  QTest::keyClick(&editor(), Qt::Key_Space);
  EXPECT_TRUE(Page->workspace().Modified);
}

TEST_F(QueryPageTest, FontReachesEditorAndGrid) {
  struct Case {
    int points;
    int cells;  // the grid's and the tree's
  };
  auto &page = open(QStringLiteral("ALGEBRA"));
  // The grid's font is smaller than the editor's, but only down to a limit. The three sizes tested
  // fit "three points less, at least ten": 8 gives 10, 16 gives 13, and 20 further down gives 17.
  for (const Case c : {Case{8, 10}, Case{16, 13}}) {
    SCOPED_TRACE(c.points);
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPointSize(c.points);
    page.setFont(f);
    EXPECT_EQ(editor().font().pointSize(), c.points);
    EXPECT_EQ(page.RAQStyle->font(StyleDefault).pointSize(), c.points);
    EXPECT_EQ(page.Grid->font().pointSize(), c.cells);
  }
  // The font button: the chooser opens on the editor's font and a confirmed font applies.
  Dialogs.ChosenFont = editor().font();
  Dialogs.ChosenFont.setPointSize(20);
  // The focus is put elsewhere so that the last check shows the font button giving it back to the
  // editor.
  page.ErrorList->setFocus();
  page.BFont->click();
  // The size left by the last round of the loop above.
  EXPECT_EQ(Dialogs.OfferedFont.pointSize(), 16);
  EXPECT_EQ(editor().font().pointSize(), 20);
  EXPECT_EQ(page.Grid->font().pointSize(), 17);
  EXPECT_EQ(page.focusWidget(), &editor());
}

TEST_F(QueryPageTest, FullScreenHidesTheHelpPanelAndLeavesItHidden) {
  auto &page = open(QStringLiteral("ALGEBRA"));
  QSignalSpy spy(&page, &TQueryPage::fullScreenRequested);
  page.BHelp->click();
  ASSERT_TRUE(page.HelpPanel->isVisible());
  page.BFullScreen->click();
  EXPECT_TRUE(page.BFullScreen->isChecked());
  EXPECT_FALSE(page.HelpPanel->isVisible());
  // The main window's Escape releases the button.
  page.fullScreenLeft();
  EXPECT_FALSE(page.BFullScreen->isChecked());
  // Leaving full screen does not bring the panel back, although it was open before.
  EXPECT_FALSE(page.HelpPanel->isVisible());
  page.BFullScreen->click();
  page.BFullScreen->click();
  // Four changes of the button but three signals: on, then on and off again. Leaving through
  // fullScreenLeft sends none, since that call comes from the main window, which already knows.
  ASSERT_EQ(spy.count(), 3);
  EXPECT_EQ(spy.at(0).at(0).toBool(), true);
  EXPECT_EQ(spy.at(1).at(0).toBool(), true);
  EXPECT_EQ(spy.at(2).at(0).toBool(), false);
  EXPECT_FALSE(page.HelpPanel->isVisible());
  EXPECT_EQ(page.focusWidget(), &editor());
}

// A screen reader's "toggle" and the keyboard change the state without a
// click: the page follows the state, whatever changed it.
TEST_F(QueryPageTest, FullScreenAndCodeBlocksFollowTheirState) {
  auto &page = open(QStringLiteral("ALGEBRA"));
  QSignalSpy spy(&page, &TQueryPage::fullScreenRequested);
  // toggle() and setChecked() emit toggled but not clicked, so a page that listened only for
  // clicks would not react.
  page.BHelp->toggle();
  EXPECT_TRUE(page.HelpPanel->isVisible());
  page.BHelp->setChecked(false);
  EXPECT_FALSE(page.HelpPanel->isVisible());
  page.BFullScreen->toggle();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_TRUE(spy.at(0).at(0).toBool());
  page.BFullScreen->toggle();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_FALSE(spy.at(1).at(0).toBool());
}

TEST_F(QueryPageTest, StopInterruptsALongStatement) {
  struct Case {
    const char *kind;
    const char *text;
    bool escape;  // Escape instead of the Stop button
  };
  // None of these can finish within the test. Endless is a recursive view without an end, and the
  // algebra product has a thousand million combinations, none with a negative sum, as all the
  // values are positive.
  const Case cases[] = {
      {"SQL", "SELECT count(*) FROM Endless;", false},
      {"SQL", "SELECT max(x) FROM Endless;", true},
      {"ALGEBRA", "r1<-Restrict(Product(N1,Product(N2,N3)),a+b+c<0)", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    open(QLatin1String(c.kind));
    Page->setEditorText(QLatin1String(c.text));
    bool stopShown = false;
    QString timeShown, textDuringRun;
    QTimer timer;
    timer.setSingleShot(true);
    // Runs inside Executer below, which handles events while the statement works. Everything in it
    // therefore happens during the run.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      stopShown = Page->BStop->isVisible();
      timeShown = Page->LTemps->text();
      // Other input waits for the end of the run.
      QTest::keyClicks(&editor(), QStringLiteral("xyz"));
      // A second Executer during the run must return without starting anything. The text is read
      // after it, to see that the typed letters did not arrive either.
      Page->Executer();
      textDuringRun = editor().text();
      if (c.escape)
        QTest::keyClick(&editor(), Qt::Key_Escape);
      else
        QTest::mouseClick(Page->BStop, Qt::LeftButton);
    });
    timer.start(400);
    QElapsedTimer clock;
    clock.start();
    Page->Executer();
    // Generous for slow machines, yet far from what the statements would need. An SQL case that
    // ignored the stop would not return at all.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(timeShown.startsWith(QLatin1String("Time : 00:00:0"))) << timeShown.toStdString();
    EXPECT_EQ(textDuringRun, QLatin1String(c.text));
    // Checked again after the run: the letters must be dropped, not held back and delivered later.
    EXPECT_EQ(editor().text(), QLatin1String(c.text));
    EXPECT_FALSE(Page->BStop->isVisible());
    // The busy cursor must be taken back on the interrupted path too, or it would stay over the
    // whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Page->PC->currentIndex(), 1);
    const QStringList messages = itemTexts(Page->ErrorList);
    // Two lines: the error of the statement itself, then the note that it was stopped.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.at(0).endsWith(QLatin1String("interrupted"))) << messages.at(0).toStdString();
    EXPECT_EQ(messages.at(1), "Interrupted: the statement was stopped before it finished.");
    if (QLatin1String(c.kind) == QLatin1String("SQL")) {
      // A check starts afresh: the stopped run's lines go.
      Page->setEditorText(QStringLiteral("DROP TABLE Nowhere"));
      Page->Compiler();
      EXPECT_EQ(itemTexts(Page->ErrorList), QStringList{"Row 1: no such table: Nowhere"});
    }
    // The tab works again afterwards.
    Page->setEditorText(QLatin1String(QLatin1String(c.kind) == QLatin1String("SQL") ? "SELECT 1" : "r1<-Project(Student,StudentId)"));
    Page->Executer();
    // A single statement that succeeds lists no message, so an empty list means it ran to its end.
    EXPECT_EQ(Page->ErrorList->count(), 0);
  }
}

TEST_F(QueryPageTest, AStoppedChangeLeavesTheProjectAsItWas) {
  open(QStringLiteral("SQL"));
  // Every row's new value waits for a count over a million pairs.
  Page->setEditorText(QStringLiteral("UPDATE N1 SET a = a + (SELECT count(*) FROM N2, N3 WHERE b + c < a - 2000) + 1;"));
  // The update needs a count over a million pairs for each of the 1000 rows, so 300 ms falls in
  // the middle of it.
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] { QTest::mouseClick(Page->BStop, Qt::LeftButton); });
  timer.start(300);
  Page->Executer();
  ASSERT_EQ(Page->ErrorList->count(), 2);
  EXPECT_EQ(Page->ErrorList->item(0)->text(), "Row 1: interrupted");
  EXPECT_EQ(Page->ErrorList->item(1)->text(), "Interrupted: the statement was stopped before it finished.");
  // The tab goes first, and its connection with it, so the rows are read from the project file as
  // it was left.
  Page.reset();
  // The sum of 1 to 1000. The subquery counts nothing, because a - 2000 is negative and b + c is
  // not, so a finished update would add 1 to each row and give 501500. Anything between the two
  // would be a change left half done.
  EXPECT_EQ(projectRows(Path, QStringLiteral("SELECT sum(a) FROM N1")), QStringList{"500500"});
}

TEST_F(QueryPageTest, AMessageBoxOpenedWhileRunningCanBeAnswered) {
  open(QStringLiteral("SQL"));
  Page->setEditorText(QStringLiteral("SELECT count(*) FROM Endless;"));
  bool answered = false;
  QTimer timer;
  timer.setSingleShot(true);
  // Fires during the run and opens a box that blocks until it is answered. The inner timer has to
  // be started before the box opens, as it is the box's own event loop that lets it fire.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // As a warning of the work itself would: the box must take its click.
    QTimer::singleShot(50, [] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
      // Without this way out, a box that took no click would block the test for good. It fails the
      // test and closes the box.
      if (box->isVisible()) {
        ADD_FAILURE() << "the box took no click";
        box->done(QMessageBox::Cancel);
      }
    });
    answered = QMessageBox::warning(Page.get(), QStringLiteral("ZELQA"), QStringLiteral("warning"), QMessageBox::Ok) == QMessageBox::Ok;
    // The statement has no end of its own, so it still has to be stopped once the box is closed.
    QTest::mouseClick(Page->BStop, Qt::LeftButton);
  });
  timer.start(200);
  Page->Executer();
  EXPECT_TRUE(answered);
  EXPECT_EQ(Page->ErrorList->count(), 2);
}

// The SQL tab's keys, pressed as a user does: F4 checks every statement and
// marks the failing one, Ctrl+Return and Shift+F5 run the statement under the
// caret, each statement's outcome is listed and the grid says which one it shows.
TEST_F(QueryPageTest, SqlTabKeysCheckAndRunStatements) {
  auto &page = open(QStringLiteral("SQL"));
  // Rows counted from 1: comment, INSERT in 2, blank, count in 4, and the failing query over 5 and
  // 6.
  page.setEditorText(QStringLiteral("-- new rows\nINSERT INTO N1 VALUES (1001);\n\nSELECT count(*) FROM N1;\nSELECT nope\n  FROM N2;"));
  ASSERT_TRUE(page.Compiler() == false);
  EXPECT_EQ(itemTexts(page.ErrorList), QStringList{"Row 5: no such column: nope"});
  // The whole failing statement is marked, not only the row with the unknown column.
  EXPECT_EQ(editor().errorMarks(), (QList<int>{5, 6}));
  // Checking must not execute: the INSERT was compiled, yet its row is not in the table.
  EXPECT_EQ(projectRows(Path, QStringLiteral("SELECT count(*) FROM N1 WHERE a = 1001")), QStringList{"0"});

  struct Case {
    const char *name;
    // Counted from 0 as the editor does, so 1 is the INSERT in row 2, 3 the count in row 4 and 5
    // the second row of the failing query.
    int line;
    QKeySequence key;
    QStringList messages;
  };
  const Case cases[] = {
      {"Ctrl+Return on the insert", 1, QKeySequence(Qt::CTRL | Qt::Key_Return), {}},
      {"Shift+F5 on the count", 3, QKeySequence(Qt::SHIFT | Qt::Key_F5), {}},
      {"Ctrl+Return on the failing query", 5, QKeySequence(Qt::CTRL | Qt::Key_Return), {"Row 5: no such column: nope"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    editor().setFocus();
    editor().setCursorPosition(c.line, 2);
    QTest::keySequence(&editor(), c.key);
    // The list is replaced by each run: the first two statements leave it empty, and only the last
    // one reports its row.
    EXPECT_EQ(itemTexts(page.ErrorList), c.messages);
  }
  EXPECT_EQ(projectRows(Path, QStringLiteral("SELECT count(*) FROM N1 WHERE a = 1001")), QStringList{"1"});
  // Only the count ran for the grid: the insert ran once.
  page.setEditorText(QStringLiteral("SELECT 1;\nDELETE FROM N1 WHERE a = 1001;\nSELECT a FROM N1 WHERE a < 3;"));
  EXPECT_TRUE(page.Compiler());
  EXPECT_EQ(page.LStatus->text(), "3 statements checked, no error");
  page.Executer();
  QStringList notes = itemTexts(page.ErrorList);
  // The running time at the end of each note changes from run to run, so it is cut off before
  // comparing.
  for (QString &n : notes) n.remove(QRegularExpression(" \\(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\)$"));
  // The DELETE removes the one row with 1001 that Ctrl+Return had inserted, and a < 3 leaves the
  // values 1 and 2.
  EXPECT_EQ(notes, (QStringList{"statement 1 of 3: 1 row returned", "statement 2 of 3: 1 row deleted",
                                "statement 3 of 3: 2 rows returned"}));
  // Two of the three statements return rows, and the grid shows the last of them.
  EXPECT_EQ(page.LStatus->text(), "statement 3 of 3");
  EXPECT_EQ(page.PC->currentIndex(), 0);
  EXPECT_EQ(page.Grid->model()->rowCount(), 2);
}

// The user's split is kept per kind of tab and given to the next tab of that kind.
TEST_F(QueryPageTest, TheSplitIsKeptPerKindOfTab) {
  // Both settings outlive a page, so they are removed here to start from the defaults, and again
  // at the end so that later tests do so too.
  removeSetting(TSetting::ResultShareAlgebra);
  removeSetting(TSetting::ResultShareSql);
  auto &algebra = open(QStringLiteral("ALGEBRA"));
  QSplitter *split = algebra.Splitter;
  const int total = split->sizes().at(0) + split->sizes().at(1);
  split->setSizes({total / 4, total - total / 4});
  // setSizes does not emit splitterMoved, which Qt sends when the user drags the handle, so the
  // signal is sent by hand.
  Q_EMIT split->splitterMoved(total / 4, 1);
  auto &again = open(QStringLiteral("ALGEBRA"));
  // The second size is the results' part: with a quarter given to the editor, 0.75 is left. The
  // tolerance allows for rounding to whole pixels.
  EXPECT_NEAR(double(again.Splitter->sizes().at(1)) / total, 0.75, 0.02);
  auto &sql = open(QStringLiteral("SQL"));
  EXPECT_NEAR(double(sql.Splitter->sizes().at(1)) / total, 0.4, 0.02) << "the other kind keeps its own";
  // Written past the settings functions, as a damaged file would hold it. reloadSettings is needed
  // for the value to be seen, and the tab then falls back to the default of 0.4.
  QSettings().setValue(QStringLiteral("Layout/ResultShare/SQL"), QStringLiteral("garbage"));
  reloadSettings();
  auto &garbage = open(QStringLiteral("SQL"));
  EXPECT_NEAR(double(garbage.Splitter->sizes().at(1)) / total, 0.4, 0.02);
  removeSetting(TSetting::ResultShareAlgebra);
  removeSetting(TSetting::ResultShareSql);
}

TEST_F(QueryPageTest, TheGridShowsTheFirstRowsWhileTheRestIsRead) {
  open(QStringLiteral("SQL"));
  // 1000 values of a times 6 of b give 6000 rows. The ORDER BY fixes their order, so single cells
  // can be compared with a second read.
  const QString sql = QStringLiteral("SELECT a, b FROM N1, N2 WHERE b <= 6 ORDER BY a, b");
  Page->setEditorText(sql);
  TResultModel *model = Page->Grid->resultModel();
  qint64 firstShown = 0;
  bool firstShownWhileRead = false, dataPageWhileRead = false;
  int resetsAfterFirstRows = 0;
  // Notes the state when rows first appear and ignores later calls, so firstShown is the size of
  // the first batch and the two flags tell what held at that moment.
  const auto seen = [&] {
    if (firstShown > 0) return;
    firstShown = model->rowCount();
    firstShownWhileRead = Page->workspace().RQueryReading;
    dataPageWhileRead = Page->PC->currentIndex() == 0;
  };
  QObject watching;  // the connections end with the test, before the page goes
  QObject::connect(model, &QAbstractItemModel::rowsInserted, &watching, seen);
  QObject::connect(model, &QAbstractItemModel::modelReset, &watching, [&] {
    // Counted before seen() runs, so the reset that brings the first rows is not itself counted.
    // Only later ones are, and they would throw the user back to the top.
    if (firstShown > 0) ++resetsAfterFirstRows;
    if (model->rowCount() > 0) seen();
  });
  Page->Executer();
  EXPECT_EQ(itemTexts(Page->ErrorList), QStringList());
  EXPECT_TRUE(firstShownWhileRead) << "the grid waited for the whole result";
  EXPECT_GT(firstShown, 0);
  // Fewer than all the rows, so the first batch came before the end of the read.
  EXPECT_LT(firstShown, 6000);
  EXPECT_TRUE(dataPageWhileRead);
  EXPECT_EQ(resetsAfterFirstRows, 0) << "the end of the read must not reset the grid (and its scrolling)";

  // The same rows and figures as a full read.
  SqliteDatabase plain;
  // A separate connection reads the same query in one go and serves as the reference for the cells
  // and the size.
  openProjectConnection(plain, Path, false);
  const TResultSet full = runQuery(plain, sql);
  ASSERT_EQ(model->rowCount(), 6000);
  ASSERT_EQ(full.rowCount(), 6000);
  for (int r : {0, 999, 1000, 2500, 5999})
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(model->index(r, c).data().toString(), full.text(r, c)) << r << "," << c;
  EXPECT_EQ(Page->LLignes->text(), "Rows : 6000");
  EXPECT_EQ(Page->LColonnes->text(), "Columns : 2");
  EXPECT_EQ(Page->LSize->text(), "Size : " + QString::number(getDataSetSize(full)) + " Bytes");
  EXPECT_EQ(Page->LStatus->text(), "");
  EXPECT_EQ(Page->PC->currentIndex(), 0);
  // The columns fit their titles and first rows, as after a read in one go.
  const QList<int> widths{Page->Grid->columnWidth(0), Page->Grid->columnWidth(1)};
  Page->Grid->AutoSizeColumns(25);
  // Sizing the columns again must change nothing, which shows that the widths set during the read
  // in parts were already the final ones.
  EXPECT_EQ(widths, (QList<int>{Page->Grid->columnWidth(0), Page->Grid->columnWidth(1)}));
}
