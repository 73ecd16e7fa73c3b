// An exercise in the window: opened from the explorer, checked, its
// counterexample shown, and the reference's text in no widget of the tab.
#include "ShellFixture.h"

#include "project/Exercises.h"
#include "project/Settings.h"
#include "ui/workspaces/QueryEditor.h"
#include "ui/workspaces/QueryPage.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

namespace {
QTreeWidgetItem *exerciseNode(QTreeWidget *tree, const QString &name) {
  const QList<QTreeWidgetItem *> found = tree->findItems(name, Qt::MatchStartsWith | Qt::MatchRecursive);
  for (QTreeWidgetItem *item : found)
    if (item->parent() && item->parent()->text(0) == QLatin1String("Exercises")) return item;
  return nullptr;
}

// Every text the tab shows or tells a screen reader.
QStringList everyText(QWidget *root) {
  QStringList out;
  QList<QWidget *> widgets = root->findChildren<QWidget *>();
  widgets << root;
  for (QWidget *w : widgets) {
    out << w->accessibleName() << w->accessibleDescription() << w->toolTip() << w->windowTitle();
    if (auto *l = qobject_cast<QLabel *>(w)) out << l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) out << b->text();
    if (auto *p = qobject_cast<QPlainTextEdit *>(w)) out << p->toPlainText();
    if (auto *e = qobject_cast<TQueryEditor *>(w)) out << e->text();
    if (auto *list = qobject_cast<QListWidget *>(w))
      for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    if (auto *t = qobject_cast<QTableWidget *>(w))
      for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c)
          if (t->item(r, c)) out << t->item(r, c)->text();
  }
  return out;
}
}  // namespace

TEST_F(ShellTest, AnExerciseIsCheckedAndItsReferenceNeverShown) {
  useSettingsFile(Dir.path("user.conf"));
  const QString rap = Dir.path("exercises.rap");
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_EXERCISES_RAP), rap));
  ASSERT_TRUE(Main->OpenProject(rap));
  TExercise exercise;
  ASSERT_TRUE(findProjectExercise(QStringLiteral("Every CS course"), exercise));

  QTreeWidgetItem *node = exerciseNode(Main->DBExplorer, QStringLiteral("Every CS course"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), "Every CS course  (not tried)");
  Main->DBExplorer->setCurrentItem(node);
  Main->DBExplorer->DBExplorerDblClick();
  auto *page = dynamic_cast<TQueryPageBase *>(Main->getCurrentQuery());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->workspace().Kind, "ALGEBRA");
  EXPECT_TRUE(page->editorLines().join("").trimmed().isEmpty());
  auto *statement = page->findChild<QPlainTextEdit *>(QStringLiteral("ExerciseStatement"));
  ASSERT_NE(statement, nullptr);
  EXPECT_TRUE(statement->isReadOnly());
  EXPECT_EQ(statement->toPlainText(), exercise.Statement);

  QFile wrong(QStringLiteral(ZELQA_SAMPLES_DIR "/exercises/wrong/Every-CS-course.raq"));
  ASSERT_TRUE(wrong.open(QIODevice::ReadOnly));
  page->setEditorText(QString::fromUtf8(wrong.readAll()));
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
  EXPECT_GT(yours->rowCount() + expected->rowCount(), 0);
  node = exerciseNode(Main->DBExplorer, QStringLiteral("Every CS course"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), "Every CS course  (wrong)");

  // No line of the reference, nor its SQL, in any text of the tab.
  const QStringList texts = everyText(Main->ModuleContainer);
  for (const QString &line : exercise.Reference.split('\n', Qt::SkipEmptyParts))
    if (!wrong.fileName().isEmpty() && line.contains("Division("))
      for (const QString &t : texts) EXPECT_FALSE(t.contains(line.trimmed())) << t.toStdString();
  for (const QString &t : texts) EXPECT_FALSE(t.contains("Division(")) << t.toStdString();

  // A right answer, written another way.
  page->setEditorText(QStringLiteral("CS<-Project(Restrict(Course,DeptId=1),CourseId)\n"
                                     "T<-Division(Project(Enrollment,StudentId,CourseId),CS)\n"
                                     "R<-Project(Join(T,Student),StudentName)"));
  page->findChild<QPushButton *>(QStringLiteral("BCheck"))->click();
  EXPECT_EQ(verdict->text(), "Right");
  EXPECT_EQ(page->PC->indexOf(counter), -1);
  EXPECT_EQ(exerciseNode(Main->DBExplorer, QStringLiteral("Every CS course"))->text(0), "Every CS course  (right)");
  useSettingsFile(QString());
}

TEST_F(ShellTest, AProjectWithoutExercisesShowsNoExercisesGroup) {
  open();
  EXPECT_TRUE(Main->DBExplorer->findItems(QStringLiteral("Exercises"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}
