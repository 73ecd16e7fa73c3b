// An exercise in the window: opened from the explorer, checked, its
// counterexample shown, and the reference's text in no widget of the tab.
#include "ShellFixture.h"

#include "project/Exercises.h"
#include "project/Settings.h"
#include "workspace/ExerciseCheck.h"
#include "ui/workspaces/QueryEditor.h"
#include "ui/workspaces/QueryPage.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTimer>

namespace {
// Matches by prefix, because the node's text carries the state after the name, as in "Every CS
// course  (not tried)". The parent's text keeps out equal names in other groups. A longer name
// with the same start would match too, so the names used in a test must not begin alike. Returns
// nullptr when there is none.
QTreeWidgetItem *exerciseNode(QTreeWidget *tree, const QString &name) {
  const QList<QTreeWidgetItem *> found = tree->findItems(name, Qt::MatchStartsWith | Qt::MatchRecursive);
  for (QTreeWidgetItem *item : found)
    if (item->parent() && item->parent()->text(0) == QLatin1String("Exercises")) return item;
  return nullptr;
}

// Every text of an item view's model, tree rows included.
void modelTexts(const QAbstractItemModel *m, const QModelIndex &parent, QStringList &out) {
  // Walks the model and not the painted cells, so rows scrolled out of view count too.
  for (int r = 0; r < m->rowCount(parent); ++r)
    for (int c = 0; c < m->columnCount(parent); ++c) {
      const QModelIndex i = m->index(r, c, parent);
      out << i.data(Qt::DisplayRole).toString() << i.data(Qt::ToolTipRole).toString();
      // Child rows hang from column 0 by Qt's convention; going down once per row is enough to
      // reach the whole tree.
      if (c == 0) modelTexts(m, i, out);
    }
  // Runs at each level, so a tree's headers can be listed several times. That does no harm, as the
  // texts are only searched.
  for (int c = 0; c < m->columnCount(parent); ++c) out << m->headerData(c, Qt::Horizontal).toString();
}

// Every text the tab shows or tells a screen reader.
QStringList everyText(QWidget *root) {
  QStringList out;
  QList<QWidget *> widgets = root->findChildren<QWidget *>();
  // findChildren() leaves out the widget it is called on, so the root is added by hand.
  widgets << root;
  for (QWidget *w : widgets) {
    // Taken for each widget whatever its class; the casts below add the text that only certain
    // classes have.
    out << w->accessibleName() << w->accessibleDescription() << w->toolTip() << w->windowTitle();
    if (auto *l = qobject_cast<QLabel *>(w)) out << l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) out << b->text();
    if (auto *p = qobject_cast<QPlainTextEdit *>(w)) out << p->toPlainText();
    if (auto *e = qobject_cast<TQueryEditor *>(w)) out << e->text();
    if (auto *v = qobject_cast<QAbstractItemView *>(w))
      if (v->model()) modelTexts(v->model(), QModelIndex(), out);
  }
  return out;
}

// Exact match at any depth. When a label occurs more than once in the tree, the first one found is
// returned.
QTreeWidgetItem *stepNamed(QTreeWidget *steps, const QString &label) {
  const QList<QTreeWidgetItem *> found = steps->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}
}  // namespace

TEST_F(ShellTest, AnExerciseIsCheckedAndItsReferenceNeverShown) {
  // The state of an exercise is kept in the settings, so the test gets a settings file in its own
  // folder and never writes to the user's.
  useSettingsFile(Dir.path("user.conf"));
  const QString rap = Dir.path("exercises.rap");
  // A copy is opened, so nothing the test does can alter the sample file.
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_EXERCISES_RAP), rap));
  ASSERT_TRUE(Main->OpenProject(rap));
  TExercise exercise;
  ASSERT_TRUE(findProjectExercise(QStringLiteral("Every CS course"), exercise));

  QTreeWidgetItem *node = exerciseNode(Main->DBExplorer, QStringLiteral("Every CS course"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), "Every CS course  (not tried)");
  Main->DBExplorer->setCurrentItem(node);
  // The slot works on the current item, which is why the node is made current first.
  Main->DBExplorer->DBExplorerDblClick();
  // The current tab comes back as a more general type; the cast gives nullptr if something other
  // than a query page was opened.
  auto *page = dynamic_cast<TQueryPageBase *>(Main->getCurrentQuery());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->workspace().Kind, "ALGEBRA");
  // The editor must start empty: the student gets the statement but nothing of the reference.
  EXPECT_TRUE(page->editorLines().join("").trimmed().isEmpty());
  auto *statement = page->findChild<QPlainTextEdit *>(QStringLiteral("ExerciseStatement"));
  ASSERT_NE(statement, nullptr);
  EXPECT_TRUE(statement->isReadOnly());
  EXPECT_EQ(statement->toPlainText(), exercise.Statement);

  QFile wrong(QStringLiteral(ZELQA_SAMPLES_DIR "/exercises/wrong/Every-CS-course.raq"));
  ASSERT_TRUE(wrong.open(QIODevice::ReadOnly));
  const QByteArray wrongText = wrong.readAll();
  page->setEditorText(QString::fromUtf8(wrongText));
  // The click returns only when the check has ended, so the verdict can be read on the next line.
  page->findChild<QPushButton *>(QStringLiteral("BCheck"))->click();
  auto *verdict = page->findChild<QLabel *>(QStringLiteral("ExerciseVerdict"));
  EXPECT_TRUE(verdict->text().startsWith("Not yet: your query returns")) << verdict->text().toStdString();
  QWidget *counter = page->findChild<QWidget *>(QStringLiteral("CounterexampleTab"));
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(page->PC->currentWidget(), counter);
  EXPECT_GT(counter->findChild<QListWidget *>()->count(), 0);
  auto *yours = counter->findChild<QTableWidget *>(QStringLiteral("Your result"));
  // The smallest database may be one where dividing by no course keeps a student the join drops.
  auto *expected = counter->findChild<QTableWidget *>(QStringLiteral("Expected result"));
  // Either table alone may be empty, but a counterexample means the results differ, so they cannot
  // both be. With 0 rows of yours and 1 expected the sum is 1 and passes.
  EXPECT_GT(yours->rowCount() + expected->rowCount(), 0);
  // Looked up again, since the explorer's node for the exercise may have been replaced when its
  // state changed.
  node = exerciseNode(Main->DBExplorer, QStringLiteral("Every CS course"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), "Every CS course  (wrong)");

  // The answer ran on the counterexample alone: its rows are the student's result shown, and each
  // step of its tree gives its own rows there, a relation the counterexample's rows of it.
  auto *caption = counter->findChild<QLabel *>(QStringLiteral("CounterexampleStepCaption"));
  auto *stepRows = counter->findChild<QAbstractItemView *>(QStringLiteral("CounterexampleStepRows"));
  auto *steps = counter->findChild<QTreeWidget *>(QStringLiteral("CounterexampleSteps"));
  ASSERT_TRUE(caption && stepRows && steps);
  // The caption must agree with the other table and use the right number: "1 row", but "0 rows" or
  // "2 rows".
  EXPECT_EQ(caption->text(), QStringLiteral("On the counterexample \u2014 your query (%1)")
                                 .arg(yours->rowCount() == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(yours->rowCount())));
  EXPECT_EQ(stepRows->model()->rowCount(), yours->rowCount());
  // The top of the tree is the whole query, so its rows are the ones shown before any step is
  // chosen.
  EXPECT_EQ(steps->currentItem(), steps->topLevelItem(0));
  QTreeWidgetItem *course = stepNamed(steps, QStringLiteral("Course"));
  ASSERT_NE(course, nullptr) << "the relation Course is a step of the answer's tree";
  auto *tables = counter->findChild<QListWidget *>();
  // Stays -1 if no entry for Course is found, which the ASSERT after the loop tells apart from a
  // table with 0 rows. The "(" in the prefix keeps out relations whose names merely begin with
  // Course.
  int courses = -1;
  for (int i = 0; i < tables->count(); ++i)
    if (tables->item(i)->text().startsWith(QLatin1String("Course ("))) {
      tables->setCurrentRow(i);
      courses = counter->findChild<QTableWidget *>(QStringLiteral("Counterexample rows"))->rowCount();
    }
  ASSERT_GE(courses, 0);
  // Choosing the step must show as many rows as the counterexample holds for that relation,
  // counted just before in the other table.
  steps->setCurrentItem(course);
  EXPECT_TRUE(caption->text().startsWith(QStringLiteral("On the counterexample \u2014 Course ("))) << caption->text().toStdString();
  EXPECT_EQ(stepRows->model()->rowCount(), courses);
  // A run that fails says why, and the grid shows no stale rows.
  page->setEditorText(QStringLiteral("R<-Project(Nobody,StudentName)"));
  QTest::mouseClick(counter->findChild<QPushButton *>(QStringLiteral("BRunOnCounterexample")), Qt::LeftButton);
  EXPECT_TRUE(caption->text().startsWith(QStringLiteral("On the counterexample \u2014 your query: Row 1: "))) << caption->text().toStdString();
  // The previous run left rows and steps here, so both must be cleared and not just the caption
  // changed.
  EXPECT_EQ(stepRows->model()->rowCount(), 0);
  EXPECT_EQ(steps->topLevelItemCount(), 0);
  // Enter on a table runs the editor's query there again.
  page->setEditorText(QString::fromUtf8(wrongText));
  tables->setFocus();
  QTest::keyClick(tables, Qt::Key_Return);
  // The same wrong answer as at the start, so the row count must be the student's result once
  // more.
  EXPECT_EQ(stepRows->model()->rowCount(), yours->rowCount());
  EXPECT_GT(steps->topLevelItemCount(), 0);

  // No line of the reference in any text of the tab (a line the answer shares is the student's own).
  const QStringList texts = everyText(Main->ModuleContainer);
  // Counts the lines really searched for. If the answer shared every line with the reference, the
  // loop would skip them all and prove nothing, so at least one is demanded below.
  int hidden = 0;
  for (const QString &line : exercise.Reference.split('\n', Qt::SkipEmptyParts)) {
    if (QString::fromUtf8(wrongText).contains(line.trimmed())) continue;
    ++hidden;
    for (const QString &t : texts) EXPECT_FALSE(t.contains(line.trimmed())) << t.toStdString();
  }
  EXPECT_GE(hidden, 1);

  // A right answer, written another way.
  page->setEditorText(QStringLiteral("CS<-Project(Restrict(Course,DeptId=1),CourseId)\n"
                                     "T<-Division(Project(Enrollment,StudentId,CourseId),CS)\n"
                                     "R<-Project(Join(T,Student),StudentName)"));
  // The division keeps the students whose enrolments include each course in CS, and the join then
  // brings in their names. The text differs from the reference, so the verdict has to come from
  // comparing results.
  page->findChild<QPushButton *>(QStringLiteral("BCheck"))->click();
  EXPECT_EQ(verdict->text(), "Right");
  // A right answer takes the counterexample away again; -1 means that the page is no longer among
  // the tabs.
  EXPECT_EQ(page->PC->indexOf(counter), -1);
  EXPECT_EQ(exerciseNode(Main->DBExplorer, QStringLiteral("Every CS course"))->text(0), "Every CS course  (right)");
  useSettingsFile(QString());
}

TEST_F(ShellTest, AProjectWithoutExercisesShowsNoExercisesGroup) {
  open();
  EXPECT_TRUE(Main->DBExplorer->findItems(QStringLiteral("Exercises"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

TEST_F(ShellTest, ATeacherSavesRenamesAndDeletesAnExercise) {
  useSettingsFile(Dir.path("user.conf"));
  open();
  TQueryPage *tab = Main->NewQuerySQL(QString());
  tab->setEditorText(QStringLiteral("SELECT Name FROM Student"));
  Dialogs.expectPrompt(QStringLiteral("Names"));
  Dialogs.expectPrompt(QStringLiteral("Give every name."));
  // Uses the two queued answers in order, the name and then the statement; kind and reference come
  // from the active tab.
  Main->GoSaveAsExerciseExecute();
  TExercise stored;
  ASSERT_TRUE(findProjectExercise(QStringLiteral("Names"), stored));
  EXPECT_EQ(stored.Kind, "SQL");
  EXPECT_EQ(stored.Reference, "SELECT Name FROM Student");
  EXPECT_EQ(stored.Statement, "Give every name.");
  QTreeWidgetItem *node = exerciseNode(Main->DBExplorer, QStringLiteral("Names"));
  ASSERT_NE(node, nullptr);

  // The same name again asks before it replaces.
  Dialogs.expectPrompt(QStringLiteral("Names"));
  // A different statement on purpose: after the answer No, finding the old text shows that nothing
  // was replaced.
  Dialogs.expectPrompt(QStringLiteral("Other."));
  Dialogs.expectAsk(QStringLiteral("An exercise with same name already exists. Do you want to replace it ?"), false);
  Main->GoSaveAsExerciseExecute();
  ASSERT_TRUE(findProjectExercise(QStringLiteral("Names"), stored));
  EXPECT_EQ(stored.Statement, "Give every name.");

  // The student's state of it goes with it through a rename, and away with it when it is deleted.
  storeExerciseState(CurrentProject.Path, QStringLiteral("Names"), TExerciseState::Right);
  Main->DBExplorer->setCurrentItem(exerciseNode(Main->DBExplorer, QStringLiteral("Names")));
  Dialogs.expectPrompt(QStringLiteral("Every name"));
  // The exercise was marked Right just before, so "(right)" on the renamed node shows that the
  // state moved to the new name.
  Main->DBExplorer->RenameExercise();
  EXPECT_FALSE(findProjectExercise(QStringLiteral("Names"), stored));
  ASSERT_TRUE(findProjectExercise(QStringLiteral("Every name"), stored));
  EXPECT_EQ(exerciseNode(Main->DBExplorer, QStringLiteral("Every name"))->text(0), "Every name  (right)");

  Main->DBExplorer->setCurrentItem(exerciseNode(Main->DBExplorer, QStringLiteral("Every name")));
  Dialogs.expectPrompt(QStringLiteral("Give all the names."));
  Main->DBExplorer->EditExercise();
  ASSERT_TRUE(findProjectExercise(QStringLiteral("Every name"), stored));
  EXPECT_EQ(stored.Statement, "Give all the names.");
  // Only the statement was edited; the reference must come through unchanged.
  EXPECT_EQ(stored.Reference, "SELECT Name FROM Student");

  Main->DBExplorer->setCurrentItem(exerciseNode(Main->DBExplorer, QStringLiteral("Every name")));
  Dialogs.expectAsk(QStringLiteral("Do you want to delete the exercise Every name ?"), true);
  Main->DBExplorer->MDeleteClick();
  EXPECT_TRUE(projectExercises().isEmpty());
  EXPECT_EQ(exerciseNode(Main->DBExplorer, QStringLiteral("Every name")), nullptr);
  // Looks at the stored list itself, since a state left behind would not show in a tree that has
  // no node for it.
  EXPECT_TRUE(settingList(TSetting::ExerciseStates).isEmpty());
  useSettingsFile(QString());
}

TEST_F(ShellTest, StopEndsAnExerciseCheckWithoutAVerdict) {
  useSettingsFile(Dir.path("user.conf"));
  const QString rap = Dir.path("exercises.rap");
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_EXERCISES_RAP), rap));
  const QString name = QStringLiteral("Graded enrolments");
  // Stored before the project is opened, so that there is an earlier result which a stopped check
  // could wrongly overwrite.
  storeExerciseState(rap, name, TExerciseState::Right);
  ASSERT_TRUE(Main->OpenProject(rap));
  Main->DBExplorer->setCurrentItem(exerciseNode(Main->DBExplorer, name));
  QTest::keyClick(Main->DBExplorer, Qt::Key_Return);  // opened from the keyboard
  auto *page = dynamic_cast<TQueryPageBase *>(Main->getCurrentQuery());
  ASSERT_NE(page, nullptr);
  auto *check = page->findChild<QPushButton *>(QStringLiteral("BCheck"));
  auto *verdict = page->findChild<QLabel *>(QStringLiteral("ExerciseVerdict"));
  // Right on the project's rows, after a count far longer than the check's limit.
  page->setEditorText(QStringLiteral(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 4000000000)\n"
      "SELECT CourseId, count(Grade) AS Graded FROM Enrollment WHERE (SELECT count(*) FROM n) > 0 GROUP BY CourseId"));
  // Captured by reference in the timer's lambda, which runs while click() below is still waiting,
  // so the variable is alive when it is set.
  bool stopShown = false;
  // Has to be set up before the click, which does not return until the check ends. The query
  // counts to 4000000000, so it is still running after 300 ms. With the page as context, the call
  // is dropped if the page is destroyed first.
  QTimer::singleShot(300, page, [&] {
    stopShown = !page->BStop->isHidden();
    QTest::mouseClick(page->BStop, Qt::LeftButton);
  });
  check->click();
  EXPECT_TRUE(stopShown);
  EXPECT_EQ(verdict->text(), stoppedCheckVerdict());
  EXPECT_EQ(verdict->accessibleName(), stoppedCheckVerdict());
  EXPECT_TRUE(page->BStop->isHidden());
  // Also holds if no such tab was ever made: findChild() then gives nullptr, for which indexOf()
  // returns -1.
  EXPECT_EQ(page->PC->indexOf(page->findChild<QWidget *>(QStringLiteral("CounterexampleTab"))), -1);
  // Neither right nor wrong: the state stays what the last finished check said.
  EXPECT_EQ(exerciseState(rap, name), TExerciseState::Right);
  EXPECT_EQ(exerciseNode(Main->DBExplorer, name)->text(0), name + QStringLiteral("  (right)"));

  // The tab checks again as before.
  QFile wrong(QStringLiteral(ZELQA_SAMPLES_DIR "/exercises/wrong/Graded-enrolments.sql"));
  ASSERT_TRUE(wrong.open(QIODevice::ReadOnly));
  page->setEditorText(QString::fromUtf8(wrong.readAll()));
  // Runs on the same page after the stop, so a stop request that was not cleared would end this
  // check too and give no "Not yet".
  check->click();
  EXPECT_TRUE(verdict->text().startsWith("Not yet: ")) << verdict->text().toStdString();
  // A check that finishes does replace the state, in contrast to the stopped one above.
  EXPECT_EQ(exerciseState(rap, name), TExerciseState::Wrong);
  useSettingsFile(QString());
}
