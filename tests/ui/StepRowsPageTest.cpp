// Clicking a node of the tree or a line of the details shows that step's rows
// in the grid under its caption; the button or Escape brings the whole result back.

#include "QueryPageFixture.h"

#include "ui/workspaces/AlgebraTreeView.h"
#include "ui/workspaces/ResultGrid.h"
#include "workspace/AlgebraWorkspace.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

namespace {
class StepRowsPageTest : public QueryPageTest {};

TEST_F(StepRowsPageTest, ANodeOrADetailsLineShowsItsRowsAndEscapeReturns) {
  auto &page = open<TAlgebraQueryPage>(QStringLiteral("ALGEBRA"));
  page.setEditorText(QStringLiteral("r1<-Restrict(Student,DeptId=1)\nr2<-Project(r1,StudentName)"));
  page.Executer();
  ASSERT_EQ(page.Grid->result()->rowCount(), 2);
  const TResultSet *whole = page.Grid->result();
  page.PC->setCurrentWidget(page.PlanTab);
  QApplication::processEvents();

  // The leaf Student, clicked where the chart drew it.
  const TOrgChart::TPlacedNode *leaf = nullptr;
  for (const auto &n : page.Plan->placedNodes())
    if (n.Text == QLatin1String("Student")) leaf = &n;
  ASSERT_NE(leaf, nullptr);
  const QPoint at = page.Plan->mapFromScene(leaf->Rect.center());
  QTest::mouseClick(page.Plan->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(page.PC->currentWidget(), page.DataTab);
  EXPECT_EQ(page.PC->tabText(0), QStringLiteral("Data \u2014 Student"));
  EXPECT_EQ(page.Grid->result()->rowCount(), 3);
  EXPECT_EQ(page.LLignes->text(), "Rows : 3");
  EXPECT_EQ(page.LColonnes->text(), "Columns : 3");
  EXPECT_TRUE(page.BWholeResult->isVisible());
  const QString wholeSize = page.workspace().LSize;
  EXPECT_EQ(page.LSize->text(), "Size : " + QString::number(getDataSetSize(*page.Grid->result())) + " Bytes");

  // Escape in the grid: the whole result again.
  QTest::keyClick(page.Grid, Qt::Key_Escape);
  EXPECT_EQ(page.PC->tabText(0), QStringLiteral("Data"));
  EXPECT_EQ(page.Grid->result(), whole);
  EXPECT_EQ(page.LLignes->text(), "Rows : 2");
  EXPECT_EQ(page.LSize->text(), wholeSize);
  EXPECT_FALSE(page.BWholeResult->isVisible());

  // The details line of r1, by putting the cursor on it.
  page.PC->setCurrentWidget(page.DetailTab);
  QTextCursor c(page.MDetail->document()->findBlockByNumber(2));
  page.MDetail->setTextCursor(c);
  EXPECT_EQ(page.PC->tabText(0), QStringLiteral("Data \u2014 r1"));
  EXPECT_EQ(page.Grid->result()->rowCount(), 2);
  EXPECT_EQ(page.Grid->result()->columnCount(), 3);
  EXPECT_EQ(page.LColonnes->text(), "Columns : 3");
  page.BWholeResult->click();
  EXPECT_EQ(page.Grid->result(), whole);
  EXPECT_EQ(page.LColonnes->text(), "Columns : 1");

  // A new Execute while a step is shown shows its own result.
  page.showDetailRows(0);
  page.setEditorText(QStringLiteral("r<-Project(Department,DeptName)"));
  page.Executer();
  EXPECT_EQ(page.PC->tabText(0), QStringLiteral("Data"));
  EXPECT_EQ(page.Grid->result()->columnCount(), 1);
  EXPECT_EQ(page.Grid->result()->rowCount(), 2);
}
}  // namespace
