// The help panels' code blocks as a student uses them: dropped into an empty
// tab of the sample project, each one runs, and each SQL block gives the rows
// of the algebra block of the same caption.

#include "WorkspaceFixture.h"
#include "core/Parser.h"
#include "workspace/AlgebraWorkspace.h"
#include "workspace/CodeBlocks.h"
#include "workspace/SqlWorkspace.h"

#include <QFile>
#include <algorithm>

namespace {

class CodeBlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Path = Dir.path(QStringLiteral("university.rap"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_SAMPLE_RAP), Path));
    ASSERT_TRUE(OpenProject(Path));
  }
  void TearDown() override { CloseProject(); }

  QStringList sortedRows(const QString &sql) {
    QStringList rows = projectRows(Path, sql);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TempDir Dir;
  QString Path;
  ScriptedDialogs Dialogs;
};

QStringList captions(const QList<TCodeBlock> &blocks) {
  QStringList out;
  for (const TCodeBlock &b : blocks) out << b.Caption;
  return out;
}

TEST_F(CodeBlocksTest, EveryBlockRunsInAnEmptyTabAndBothKindsAgree) {
  const QList<TCodeBlock> algebra = algebraCodeBlocks(), sql = sqlCodeBlocks();
  EXPECT_EQ(captions(algebra),
            QStringList({"Union", "Difference", "Product", "Project", "Restrict", "Theta-Join", "Natural Join",
                         "Intersection", "Division", "Outer Join", "Semi-Join", "Aggregate", "Rename"}));
  ASSERT_EQ(captions(sql), captions(algebra));
  for (int i = 0; i < algebra.size(); ++i) {
    SCOPED_TRACE(algebra.at(i).Caption.toStdString());
    const QString algebraText = algebra.at(i).Code.join(QLatin1Char('\n'));
    const QString sqlText = sql.at(i).Code.join(QLatin1Char('\n'));
    EXPECT_TRUE(isAffectationExists(algebra.at(i).Code.first())) << "starts with an assignment";

    TFQueryAlgebra a;
    a.Title = QStringLiteral("Query1");
    ASSERT_TRUE(a.Connect(true));
    a.setText(algebraText);
    EXPECT_TRUE(a.Compiler()) << a.errorTexts().join(QLatin1Char('\n')).toStdString();
    a.Executer();
    ASSERT_TRUE(a.ErrorList.isEmpty()) << a.errorTexts().join(QLatin1Char('\n')).toStdString();

    TFQuerySQL s;
    s.Title = QStringLiteral("SQL1");
    ASSERT_TRUE(s.Connect(true));
    s.setText(sqlText);
    EXPECT_TRUE(s.Compiler()) << s.errorTexts().join(QLatin1Char('\n')).toStdString();

    // Each example shows something, and the two kinds show the same.
    const QStringList rows = sortedRows(a.Query.SQL);
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_EQ(sortedRows(sqlText), rows) << sqlText.toStdString();
  }
}

}  // namespace
