// The query editor as the user types into it: corrections, completion, the
// find and replace dialogs, the operation templates and drag and drop with
// the help panel.
#include "QueryPageFixture.h"

#include "ui/workspaces/CodeList.h"
#include "ui/workspaces/CompletionWords.h"
#include "workspace/ColumnCompletion.h"
#include "project/Project.h"
#include "ui/workspaces/FindReplaceDialogs.h"
#include "ui/workspaces/QueryLexer.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {
QPushButton *button(QDialog *dialog, const QString &text) {
  for (QPushButton *b : dialog->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

// Sends a drag that enters, moves over and drops on `target` at `at`.
bool dropOn(QWidget *target, QMimeData *mime, QPoint at) {
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

QPoint pointOf(TQueryEditor &e, int line, int index) {
  const long pos = e.positionFromLineIndex(line, index);
  return QPoint(int(e.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos)),
                int(e.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos)) + 2);
}
}  // namespace

TEST_F(QueryPageTest, TypingCorrectsTheAlgebraWordsOnly) {
  struct Case {
    const char *kind;
    const char *typed;
    const char *text;
  };
  const Case cases[] = {
      {"ALGEBRA", "r1->Projection(T,a)", "r1<-project(T,a)"},
      {"ALGEBRA", "r2<-restriction(T,a>1)", "r2<-restrict(T,a>1)"},
      {"ALGEBRA", "x<-diff(A,B) renam ", "x<-difference(A,B) rename "},
      {"ALGEBRA", "rename(", "rename("},
      // In SQL these are names and operators of the user's own: "->" is SQLite's JSON operator.
      {"SQL", "SELECT j->'$.a', diff FROM t", "SELECT j->'$.a', diff FROM t"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    open(QLatin1String(c.kind));
    QTest::keyClicks(&editor(), QString::fromLatin1(c.typed));
    if (editor().isListActive()) editor().cancelList();
    EXPECT_EQ(editor().text(), QString::fromLatin1(c.text));
    EXPECT_EQ(Page->workspace().text(), QString::fromLatin1(c.text));
  }
  // One undo takes a correction back to what was typed.
  open(QStringLiteral("ALGEBRA"));
  QTest::keyClicks(&editor(), QStringLiteral("a->"));
  EXPECT_EQ(editor().text(), "a<-");
  editor().undo();
  EXPECT_EQ(editor().text(), "a->");
}

TEST_F(QueryPageTest, TypingReachesTheWorkspace) {
  open(QStringLiteral("ALGEBRA"));
  EXPECT_EQ(Page->editorLines(), QStringList{QString()});
  QTest::keyClicks(&editor(), QStringLiteral("   "));
  EXPECT_FALSE(Page->workspace().Modified) << "only spaces";
  QTest::keyClick(&editor(), Qt::Key_Return);
  QTest::keyClicks(&editor(), QStringLiteral("r1<-"));
  EXPECT_TRUE(Page->workspace().Modified);
  EXPECT_EQ(Page->workspace().Lines, QStringList({"   ", "   r1<-"})) << "the new line keeps the indent";
}

TEST_F(QueryPageTest, CompletionOffersTheWordsAndTheProjectNames) {
  struct Case {
    const char *kind;
    const char *prefix;
    QStringList offered;
  };
  const Case cases[] = {
      {"ALGEBRA", "jo", {"join"}},
      {"ALGEBRA", "STU", {"Student", "StudentId", "StudentName"}},
      {"ALGEBRA", "dept", {"DeptId", "DeptName"}},
      {"ALGEBRA", "depa", {"Department"}},
      {"SQL", "wh", {"WHERE"}},
      {"SQL", "end", {"Endless"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prefix);
    open(QLatin1String(c.kind));
    auto *words = qobject_cast<TCompletionWords *>(editor().styler()->apis());
    ASSERT_NE(words, nullptr);
    QStringList list;
    words->updateAutoCompletionList({QLatin1String(c.prefix)}, list);
    EXPECT_EQ(list, c.offered);
  }
  // The list opens on Ctrl+Space, never by itself: a Return after a name ends the line.
  open(QStringLiteral("ALGEBRA"));
  QTest::keyClicks(&editor(), QStringLiteral("// Student"));
  EXPECT_FALSE(editor().isListActive());
  QTest::keyClick(&editor(), Qt::Key_Return);
  EXPECT_EQ(Page->editorLines(), QStringList({"// Student", ""}));
  QTest::keyClicks(&editor(), QStringLiteral("Depa"));
  QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
  // A single choice is taken at once.
  EXPECT_EQ(Page->editorLines().last(), "Department");

  // An algebra tab adds its own variables and the attributes of the relation
  // being written, here renamed ones no table has.
  Page->setEditorText(QStringLiteral("Named<-Rename(Student,StudentName:Who)\nr<-Restrict(Named,W"));
  editor().setCursorPosition(1, 20);
  QTest::keyClick(&editor(), Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Page->editorLines().last(), "r<-Restrict(Named,Who");
  auto *words = qobject_cast<TCompletionWords *>(editor().styler()->apis());
  QStringList offered;
  words->updateAutoCompletionList({QStringLiteral("na")}, offered);
  EXPECT_EQ(offered, QStringList{"Named"});
  // Typing "(" after an operation shows its parameters.
  Page->setEditorText(QString());
  QTest::keyClicks(&editor(), QStringLiteral("r<-Restrict("));
  EXPECT_TRUE(editor().isCallTipActive());
  QList<int> shifts;
  EXPECT_EQ(words->callTips({QStringLiteral("Restrict"), QString()}, 0, QsciScintilla::CallTipsNoContext, shifts),
            QStringList{"Restrict(R, condition)"});
  // An SQL tab has no operations to explain.
  open(QStringLiteral("SQL"));
  auto *sqlWords = qobject_cast<TCompletionWords *>(editor().styler()->apis());
  EXPECT_TRUE(sqlWords->callTips({QStringLiteral("Restrict")}, 0, QsciScintilla::CallTipsNoContext, shifts).isEmpty());
}

// After a name and a dot the list opens by itself with that relation's
// columns, the name being a table or an alias; Return still ends the line.
TEST_F(QueryPageTest, ADotListsTheColumnsAndReturnStillEndsTheLine) {
  struct Case {
    const char *kind;
    const char *typed;
    QStringList columns;
  };
  const Case cases[] = {
      {"SQL", "SELECT S.", {"StudentId", "StudentName", "DeptId"}},  // the alias comes later in the text
      {"SQL", "SELECT * FROM Department AS D WHERE D.", {"DeptId", "DeptName"}},
      {"SQL", "SELECT Student.", {"StudentId", "StudentName", "DeptId"}},
      {"ALGEBRA", "r1<-Join(Student:S,Department:D,D.", {"DeptId", "DeptName"}},
      {"SQL", "SELECT 3.", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    open(QLatin1String(c.kind));
    Page->setEditorText(QStringLiteral("\nFROM Student S"));
    editor().setCursorPosition(0, 0);
    QTest::keyClicks(&editor(), QLatin1String(c.typed));
    EXPECT_EQ(editor().isListActive(), !c.columns.isEmpty());
    if (c.columns.isEmpty()) continue;
    QTest::keyClick(&editor(), Qt::Key_Return);
    EXPECT_FALSE(editor().isListActive());
    EXPECT_EQ(Page->editorLines().first(), QLatin1String(c.typed));
    EXPECT_EQ(Page->editorLines().size(), 3);
  }
  EXPECT_EQ(columnsAfterDot("SELECT S. FROM Student S", "S"), (QStringList{"StudentId", "StudentName", "DeptId"}));
  EXPECT_EQ(columnsAfterDot("r1<-Project(Department:Dep,Dep.", "dep"), (QStringList{"DeptId", "DeptName"}));
  EXPECT_EQ(columnsAfterDot("SELECT X.", "X"), QStringList());
}

// A table or column that SQL cannot read plain (a keyword, a space) is
// offered quoted, and found by its own first letters.
TEST_F(QueryPageTest, NamesThatNeedQuotesAreOfferedQuoted) {
  open(QStringLiteral("ALGEBRA"));
  TColumn keyword, plain;
  keyword.Name = QStringLiteral("order");
  plain.Name = QStringLiteral("Label");
  TTable spaced, odd;
  spaced.Name = QStringLiteral("My Table");
  spaced.Columns << plain;
  odd.Name = QStringLiteral("Odd");
  odd.Columns << keyword << plain;
  CurrentProject.Tables << spaced << odd;
  auto *words = qobject_cast<TCompletionWords *>(editor().styler()->apis());
  ASSERT_NE(words, nullptr);
  QStringList table, column;
  words->updateAutoCompletionList({QStringLiteral("my")}, table);
  words->updateAutoCompletionList({QStringLiteral("ord")}, column);
  const QStringList columns = columnsAfterDot(QStringLiteral("r<-Project(Odd:O,O."), QStringLiteral("O"));
  CurrentProject.Tables.removeLast();
  CurrentProject.Tables.removeLast();
  EXPECT_EQ(table, QStringList{"\"My Table\""});
  EXPECT_EQ(column, QStringList{"\"order\""});
  EXPECT_EQ(columns, (QStringList{"\"order\"", "Label"}));
}

TEST_F(QueryPageTest, FindDialogSearchesDownAndSaysWhatIsMissing) {
  auto &page = open(QStringLiteral("ALGEBRA"));
  page.setEditorText(QStringLiteral("r1<-Restrict(Student,DeptId=1)\nr2<-Project(r1,StudentName)"));
  editor().setCursorPosition(0, 5);
  whenDialogOpens([&](QDialog *d) {
    auto *find = static_cast<TFindDialog *>(d);
    EXPECT_TRUE(find->fromCursor()->isChecked()) << "the algebra's find starts at the caret";
    find->findEdit()->setText(QStringLiteral("r1"));
    button(d, QStringLiteral("Find Next"))->click();
    int line = -1, index = -1;
    editor().getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1) << "the first r1 is before the caret";
    EXPECT_EQ(editor().selectedText(), "r1");
    button(d, QStringLiteral("Find Next"))->click();
    find->findEdit()->setText(QStringLiteral("Nowhere"));
    button(d, QStringLiteral("Find Next"))->click();
  });
  Page->ErrorList->setFocus();
  QTest::keyClick(&editor(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(Dialogs.Alerts, QStringList({"Text r1 not found", "Text Nowhere not found"}));
  EXPECT_EQ(Page->focusWidget(), &editor()) << "the editor has the focus back";

  // The SQL tab's first search starts at the top.
  open(QStringLiteral("SQL"));
  Page->setEditorText(QStringLiteral("SELECT 1;\nSELECT 2;"));
  editor().setCursorPosition(1, 9);
  whenDialogOpens([&](QDialog *d) {
    static_cast<TFindDialog *>(d)->findEdit()->setText(QStringLiteral("select"));
    button(d, QStringLiteral("Find Next"))->click();
    int line = -1, index = -1;
    editor().getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
  });
  Page->ErrorList->setFocus();
  Page->BFind->click();
  EXPECT_EQ(Page->focusWidget(), &editor());
}

TEST_F(QueryPageTest, ReplaceDialogReplacesAsOneStep) {
  auto &page = open(QStringLiteral("ALGEBRA"));
  page.setEditorText(QStringLiteral("r1<-Project(Student,DeptId)\nr2<-Restrict(r1,DeptId=1)"));
  whenDialogOpens([&](QDialog *d) {
    auto *replace = static_cast<TReplaceDialog *>(d);
    replace->findEdit()->setText(QStringLiteral("deptid"));
    replace->replaceEdit()->setText(QStringLiteral("DeptIdDeptId"));
    button(d, QStringLiteral("Replace All"))->click();
    replace->findEdit()->setText(QStringLiteral("Nowhere"));
    button(d, QStringLiteral("Replace"))->click();
  });
  Page->ErrorList->setFocus();
  QTest::keyClick(&editor(), Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(Page->editorLines(), QStringList({"r1<-Project(Student,DeptIdDeptId)", "r2<-Restrict(r1,DeptIdDeptId=1)"}));
  EXPECT_EQ(Dialogs.Alerts, QStringList({"Text not found"}));
  EXPECT_EQ(Page->focusWidget(), &editor());
  editor().undo();
  EXPECT_EQ(Page->editorLines(), QStringList({"r1<-Project(Student,DeptId)", "r2<-Restrict(r1,DeptId=1)"}));
}

TEST_F(QueryPageTest, TemplatesAndAssignFollowTheCaret) {
  auto &page = open<TAlgebraQueryPage>(QStringLiteral("ALGEBRA"));
  page.setEditorText(QStringLiteral("r0<-Project(Student,*)\nr1<-\n"));
  editor().setCursorPosition(2, 0);
  page.getOperation(QStringLiteral("tjoin"));
  EXPECT_EQ(page.editorLines().at(2), "r2<-Join(,,)");
  EXPECT_EQ(editor().caret().Line, 2);
  EXPECT_EQ(editor().caret().Column, 9) << "right after Join(";
  editor().setCursorPosition(1, 4);
  page.getOperation(QStringLiteral("project"));
  EXPECT_EQ(page.editorLines().at(1), "r1<-Project(,)");
  EXPECT_EQ(editor().caret().Column, 12);
  page.BAssign->click();
  EXPECT_EQ(page.editorLines().last(), "r3<-");
  EXPECT_EQ(editor().caret().Line, 3);
  EXPECT_EQ(editor().caret().Column, 4);
  EXPECT_EQ(Page->focusWidget(), &editor());
  // Each insertion is one undoable edit of the editor.
  editor().undo();
  editor().undo();
  EXPECT_EQ(page.editorLines(), QStringList({"r0<-Project(Student,*)", "r1<-", "r2<-Join(,,)"}));

  open(QStringLiteral("SQL"));
  Page->getOperation(QStringLiteral("restrict"));
  EXPECT_EQ(Page->editorLines(), QStringList({"SELECT *", "FROM Table", "WHERE Condition"}));
  Page->getOperation(QStringLiteral("division"));
  EXPECT_EQ(Page->editorLines(), QStringList({"SELECT *", "FROM Table", "WHERE Condition"}));
}

// Every operation command of the window has a place in the tab itself: the
// Operations button and the editor's context menu.
TEST_F(QueryPageTest, OperationsMenuInsertsEachTemplateFromTheToolbarAndTheContextMenu) {
  open(QStringLiteral("ALGEBRA"));
  ASSERT_TRUE(Page->BOperations);
  EXPECT_EQ(Page->BOperations->menu(), Page->OperationsMenu);
  EXPECT_EQ(Page->BOperations->accessibleName(), "Operations");
  QStringList codes;
  for (QAction *a : Page->OperationsMenu->actions()) codes << a->objectName();
  EXPECT_EQ(codes, QStringList({"union", "difference", "product", "project", "restrict", "tjoin", "njoin", "intersect",
                                "division", "xjoin", "sjoin", "agregat", "rename"}));
  EXPECT_EQ(Page->OperationsMenu->actions().at(4)->text(), QString("σ  Restrict\tRestrict(R, condition)"));
  const struct {
    const char *Code;
    const char *Line;
  } cases[] = {{"tjoin", "r0<-Join(,,)"}, {"njoin", "r0<-Join(,)"}, {"rename", "r0<-Rename(,,)"},
               {"agregat", "r0<-Agregat(,,)"}, {"union", "r0<-Union(,)"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Code);
    Page->setEditorText(QString());
    Page->OperationsMenu->findChild<QAction *>(c.Code)->trigger();
    EXPECT_EQ(Page->editorLines(), QStringList{c.Line});
    EXPECT_EQ(Page->focusWidget(), &editor());
  }
  // The context menu keeps the editor's own commands and ends with the same menu.
  {
    std::unique_ptr<QMenu> context(Page->editorContextMenu());
    ASSERT_GT(context->actions().size(), 2);
    EXPECT_EQ(context->actions().last()->menu(), Page->OperationsMenu);
  }

  // An SQL tab offers the operations it has a template for.
  open(QStringLiteral("SQL"));
  ASSERT_TRUE(Page->OperationsMenu);
  EXPECT_EQ(Page->OperationsMenu->actions().size(), 11);
  EXPECT_EQ(Page->OperationsMenu->actions().at(4)->text(), QString("σ  Restrict"));
  Page->OperationsMenu->findChild<QAction *>("restrict")->trigger();
  EXPECT_EQ(Page->editorLines(), QStringList({"SELECT *", "FROM Table", "WHERE Condition"}));
}

TEST_F(QueryPageTest, CodeBlocksDropIntoTheEditorAndSelectionsBecomeBlocks) {
  open(QStringLiteral("ALGEBRA"));
  Page->BHelp->click();
  TCodeList &list = *Page->CodeList;
  Page->setEditorText(QStringLiteral("r1<-\nr2<-"));

  // A block dropped behind the first line's assignment inserts its expression there.
  std::unique_ptr<QMimeData> block(list.model()->mimeData({list.model()->index(3, 0)}));
  ASSERT_TRUE(block);
  EXPECT_TRUE(dropOn(editor().viewport(), block.get(), pointOf(editor(), 0, 4)));
  EXPECT_EQ(Page->editorLines(), QStringList({"r1<-Project(Course,Title,Credits)", "r2<-"}));

  // Text from anywhere else (an explorer node, another program) inserts nothing.
  QMimeData plain;
  plain.setText(QStringLiteral("Student"));
  dropOn(editor().viewport(), &plain, pointOf(editor(), 1, 4));
  EXPECT_EQ(Page->editorLines(), QStringList({"r1<-Project(Course,Title,Credits)", "r2<-"}));
  EXPECT_EQ(list.count(), 13);
  dropOn(list.viewport(), &plain, QPoint(10, 10));
  EXPECT_EQ(list.count(), 13) << "only an editor's text becomes a block";

  // The editor's selection, as the editor itself hands it out, becomes a block with the first picture.
  editor().setSelection(0, 4, 0, 33);
  editor().copy();
  const QMimeData *selection = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(selection->hasFormat(QLatin1String(editorTextMimeType())));
  EXPECT_TRUE(dropOn(list.viewport(), const_cast<QMimeData *>(selection), QPoint(10, 10)));
  ASSERT_EQ(list.count(), 14);
  EXPECT_EQ(list.block(13).Code, QStringList{"Project(Course,Title,Credits)"});
  EXPECT_EQ(list.block(13).Caption, "Project(Course,Title,Credits)");
  EXPECT_EQ(list.blockPicture(13), 0);
  EXPECT_EQ(Page->editorLines().first(), "r1<-Project(Course,Title,Credits)") << "the editor keeps what it lent";

  // Text pasted into the list gets the second picture.
  QApplication::clipboard()->setText(QStringLiteral("Union(A,B)\nr9<-A"));
  list.setFocus();
  QTest::keyClick(&list, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(list.count(), 15);
  EXPECT_EQ(list.block(14).Code, QStringList({"Union(A,B)", "r9<-A"}));
  EXPECT_EQ(list.blockPicture(14), 1);

  // Into an empty tab a block drops whole, its own assignment included.
  Page->setEditorText(QString());
  std::unique_ptr<QMimeData> again(list.model()->mimeData({list.model()->index(3, 0)}));
  EXPECT_TRUE(dropOn(editor().viewport(), again.get(), pointOf(editor(), 0, 0)));
  EXPECT_EQ(Page->editorLines(), QStringList({"Courses<-Project(Course,Title,Credits)"}));
}
