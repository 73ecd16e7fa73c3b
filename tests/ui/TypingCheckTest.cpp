// Checking as the user types: after a pause the lines at fault are marked
// with their messages, and nothing runs: no statement of the workspace's
// connection is stepped, no attribute lookup runs one, the project file stays
// byte for byte the same and the Messages page stays where it was.

#include "QueryPageFixture.h"

#include "core/Catalog.h"
#include "ui/workspaces/ResultGrid.h"
#include "workspace/AlgebraWorkspace.h"

#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

namespace {
int stepped = 0;
int countSteps(unsigned, void *, void *, void *) {
  ++stepped;
  return 0;
}

// Forwards to the installed catalog and counts the lookups that run a statement.
class CountingCatalog : public TCatalog {
 public:
  explicit CountingCatalog(TCatalog *inner) : Inner(inner) {}
  bool isTable(const QString &name) override { return Inner->isTable(name); }
  QString getQueryAttributes(const QString &sql, const QString &sep) override {
    ++Runs;
    return Inner->getQueryAttributes(sql, sep);
  }
  QString getStatementAttributes(const QString &sql, const QString &sep) override {
    ++Runs;
    return Inner->getStatementAttributes(sql, sep);
  }
  TCatalog *Inner;
  int Runs = 0;
};

class TypingCheckTest : public QueryPageTest {};

TEST_F(TypingCheckTest, APauseMarksTheLinesAtFaultAndRunsNothing) {
  auto &page = open<TAlgebraQueryPage>(QStringLiteral("ALGEBRA"));
  page.setEditorText(QStringLiteral("r1<-Restrict(Student,DeptId=1)"));
  page.Executer();
  ASSERT_EQ(page.Grid->result()->rowCount(), 2);
  page.PC->setCurrentWidget(page.DataTab);

  QFile file(Path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  CountingCatalog counting(catalog());
  setCatalog(&counting);
  stepped = 0;
  sqlite3_trace_v2(page.workspace().connection().handle(), SQLITE_TRACE_STMT, countSteps, nullptr);

  // Typed line by line: the second line names a table that does not exist,
  // the fourth an operation that does not exist.
  editor().setFocus();
  QTest::keyClicks(&editor(), QStringLiteral("x"));
  page.setEditorText(QStringLiteral("r1<-Restrict(Student,DeptId=1)\nr2<-Project(Nowhere,a)\n\nr3<-Frob(r1)"));
  EXPECT_TRUE(page.TypingCheck->isActive());
  EXPECT_TRUE(page.TypingMessages.isEmpty()) << "the check waits for a pause";
  QTest::qWait(TAlgebraQueryPage::TypingPauseMs + 300);

  setCatalog(counting.Inner);
  sqlite3_trace_v2(page.workspace().connection().handle(), 0, nullptr, nullptr);
  ASSERT_FALSE(page.TypingMessages.isEmpty());
  QList<int> rows;
  for (const TMessage &m : page.TypingMessages) rows << m.Row;
  EXPECT_TRUE(rows.contains(2)) << page.TypingMessages.first().Text.toStdString();
  EXPECT_FALSE(rows.contains(1));
  EXPECT_TRUE(page.TypingMessages.first().Text.startsWith(QLatin1String("Row 2: ")));
  EXPECT_TRUE(editor().errorMarks().contains(2));
  EXPECT_FALSE(editor().errorMarks().contains(1));
  EXPECT_TRUE(editor().messageTip(2).startsWith(QLatin1String("Row 2: "))) << editor().messageTip(2).toStdString();
  EXPECT_TRUE(editor().messageTip(1).isEmpty());
  EXPECT_EQ(stepped, 0) << "no statement runs while typing";
  EXPECT_EQ(counting.Runs, 0) << "no attribute lookup runs a statement";
  EXPECT_EQ(page.PC->currentWidget(), page.DataTab) << "the Messages page is not brought to the front";
  EXPECT_EQ(page.Grid->result()->rowCount(), 2) << "the last result stays";
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);

  // Mended, the marks go away at the next pause.
  page.setEditorText(QStringLiteral("r1<-Restrict(Student,DeptId=1)\nr2<-Project(r1,StudentName)"));
  QTest::qWait(TAlgebraQueryPage::TypingPauseMs + 300);
  EXPECT_TRUE(page.TypingMessages.isEmpty());
  EXPECT_TRUE(editor().errorMarks().isEmpty());
  EXPECT_TRUE(editor().messageTip(2).isEmpty());
}
}  // namespace
