#include "CompareFixture.h"

namespace {
struct MistakeCase {
  const char *name;
  TGradedQuery reference, submission;
};

const MistakeCase Mistakes[] = {
    {"a join on the wrong attributes",
     algebra("R<-Project(Join(Student:S,Dept:D,S.DeptId=D.DeptId),StudentName,DeptName)"),
     algebra("R<-Project(Join(Student:S,Dept:D,S.StudentId=D.DeptId),StudentName,DeptName)")},
    {"a missing restriction", algebra("R<-Project(Restrict(Student,DeptId=1),StudentName)"),
     algebra("R<-Project(Student,StudentName)")},
    {"a difference in the wrong direction",
     algebra("R<-Difference(Project(Student,StudentId),Project(Enrollment,StudentId))"),
     algebra("R<-Difference(Project(Enrollment,StudentId),Project(Student,StudentId))")},
    {"a division written as a join",
     algebra("C<-Project(Restrict(Course,DeptId=1),CourseId)\nR<-Division(Project(Enrollment,StudentId,CourseId),C)"),
     algebra("C<-Project(Restrict(Course,DeptId=1),CourseId)\nR<-Project(Join(Enrollment,C),StudentId)")},
    {"an aggregate grouped too finely",
     sql("SELECT s.DeptId, count(*) AS n FROM Student s JOIN Enrollment e ON e.StudentId = s.StudentId GROUP BY s.DeptId"),
     sql("SELECT s.DeptId, count(*) AS n FROM Student s JOIN Enrollment e ON e.StudentId = s.StudentId "
         "GROUP BY s.DeptId, e.CourseId")},
    {"a reference that reads a view", sql("SELECT StudentName FROM StudentDept WHERE DeptName = 'Computing'"),
     sql("SELECT StudentName FROM Student WHERE DeptId IN (1, 3)")},
    {"a sum for an average", algebra("R<-Agregat(Enrollment,StudentId,avg,Grade:G)"),
     sql("SELECT StudentId, sum(Grade) AS G FROM Enrollment GROUP BY StudentId")},
};

class CounterexampleTest : public GradingTest {
 protected:
  TVerdict verdictOn(const MistakeCase &c, const TCounterexample &cx, int skip, int build) {
    openGrading(counterexampleRows(cx, skip), QStringLiteral("check%1.rap").arg(build));
    return grade(c.reference, c.submission).Verdict;
  }
};

TEST_F(CounterexampleTest, TypicalMistakesGetAOneMinimalCounterexample) {
  int builds = 0;
  for (const MistakeCase &c : Mistakes) {
    openGrading(QString::fromUtf8(gradingRows()), QStringLiteral("full%1.rap").arg(++builds));
    const TSubmissionGrade g = grade(c.reference, c.submission);
    ASSERT_EQ(verdictName(g.Verdict), "different") << c.name << ": " << g.Messages.join('\n').toStdString();
    const TCounterexample cx = g.Counterexample;
    ASSERT_TRUE(cx.Found) << c.name << ": " << cx.Note.toStdString();
    EXPECT_TRUE(cx.Minimal) << c.name;
    EXPECT_EQ(cx.Note, QString()) << c.name;
    EXPECT_LT(cx.rowCount(), cx.StartRows / 2) << c.name;
    // Both results shown are those on the counterexample.
    EXPECT_EQ(verdictName(compareResults(cx.Reference, cx.Submission, g.Mode).Verdict), "different") << c.name;

    // Checked on a project of its own: the two differ on its rows, and agree
    // as soon as any single row is left out.
    EXPECT_EQ(verdictName(verdictOn(c, cx, -1, ++builds)), "different") << c.name;
    for (int skip = 0; skip < cx.rowCount(); ++skip)
      EXPECT_EQ(verdictName(verdictOn(c, cx, skip, ++builds)), "equal") << c.name << ", without row " << skip;
  }
}

TEST_F(CounterexampleTest, OnlyTheTablesTheQueriesReadAreCopied) {
  const TSubmissionGrade g = grade(Mistakes[1].reference, Mistakes[1].submission);
  ASSERT_TRUE(g.Counterexample.Found);
  QStringList names;
  for (const TCounterexampleTable &t : g.Counterexample.Tables) names << t.Name;
  EXPECT_EQ(names, QStringList{"Student"});
  EXPECT_EQ(g.Counterexample.StartRows, 7);
  // A student outside department 1 is all it takes.
  ASSERT_EQ(g.Counterexample.rowCount(), 1);
  EXPECT_NE(g.Counterexample.Tables.first().Rows.first().at(2), QVariant(qint64(1)));
}

TEST_F(CounterexampleTest, ADifferenceThatNeedsNoRowsHasAnEmptyCounterexample) {
  const TSubmissionGrade g = grade(algebra("R<-Project(Restrict(Student,DeptId=1),StudentName)"),
                                   sql("SELECT 'Nobody' AS StudentName"));
  ASSERT_TRUE(g.Counterexample.Found);
  EXPECT_TRUE(g.Counterexample.Minimal);
  EXPECT_EQ(g.Counterexample.rowCount(), 0);
  EXPECT_EQ(g.Counterexample.Submission.Rows.size(), 1);
}

TEST_F(CounterexampleTest, TheSearchStopsAtItsTimeLimitWithTheBestSoFar) {
  openGrading(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 2099) "
                              "INSERT INTO Student SELECT i, 'S' || i, i % 3 FROM n;"),
              QStringLiteral("large.rap"));
  const TQueryRun ref = Session->run(sql("SELECT count(*) AS n FROM Student a, Student b WHERE a.DeptId = b.DeptId"), 0);
  const TQueryRun sub = Session->run(sql("SELECT count(*) AS n FROM Student a, Student b WHERE a.DeptId <= b.DeptId"), 0);
  ASSERT_TRUE(ref.Ok && sub.Ok);
  TCounterexampleSearch search;
  search.ReferenceSql = ref.SQL;
  search.SubmissionSql = sub.SQL;
  search.Tables = ref.Tables;
  search.Mode = TCompareMode::Multisets;
  search.ReferenceRows = ref.Result;
  search.SubmissionRows = sub.Result;
  // The copy of the tables counts against the limit too: in 1 ms not even
  // that is done; in 300 ms the copy is, but not the search.
  search.LimitMs = 1;
  const TCounterexample none = findCounterexample(Session->connection(), search);
  EXPECT_FALSE(none.Found);
  EXPECT_EQ(none.Note, "no counterexample found in 0.001 s");
  search.LimitMs = 300;
  const TCounterexample cx = findCounterexample(Session->connection(), search);
  EXPECT_TRUE(cx.Found);
  EXPECT_FALSE(cx.Minimal);
  EXPECT_EQ(cx.Note, "no smaller counterexample found in 0.3 s");
  EXPECT_EQ(cx.StartRows, 2000);
  EXPECT_GE(cx.rowCount(), 2);
  EXPECT_LT(cx.Ms, 1500);
  EXPECT_EQ(verdictName(compareResults(cx.Reference, cx.Submission, TCompareMode::Multisets).Verdict), "different");
}
}  // namespace
