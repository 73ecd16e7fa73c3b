#include "CompareFixture.h"
#include "core/Hooks.h"
#include "project/CipherVfs.h"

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
  void openLargeProject() {
    openGrading(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 4099) "
                                "INSERT INTO Student SELECT i, 'S' || i, i % 3 FROM n;"),
                QStringLiteral("large.rap"));
  }
  // The search of `reference` against `submission`, both SQL, on the open project, without a time limit.
  TCounterexampleSearch searchFor(const char *reference, const char *submission) {
    const TQueryRun r = Session->run(sql(reference), 0), s = Session->run(sql(submission), 0);
    EXPECT_TRUE(r.Ok && s.Ok) << submission;
    TCounterexampleSearch search;
    search.ReferenceSql = r.SQL;
    search.SubmissionSql = s.SQL;
    search.Tables = r.Tables;
    search.Mode = TCompareMode::Multisets;
    search.ReferenceRows = r.Result;
    search.SubmissionRows = s.Result;
    return search;
  }
  TCounterexampleSearch searchOn4000Students(const char *reference, const char *submission) {
    openLargeProject();
    return searchFor(reference, submission);
  }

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

void expectSameCounterexample(const TCounterexample &a, const TCounterexample &b, const char *name) {
  EXPECT_EQ(a.Found, b.Found) << name;
  EXPECT_EQ(a.Minimal, b.Minimal) << name;
  EXPECT_EQ(a.Smallest, b.Smallest) << name;
  EXPECT_EQ(a.Note, b.Note) << name;
  EXPECT_EQ(a.Tests, b.Tests) << name;
  ASSERT_EQ(a.Tables.size(), b.Tables.size()) << name;
  for (int t = 0; t < a.Tables.size(); ++t) {
    EXPECT_EQ(a.Tables.at(t).Name, b.Tables.at(t).Name) << name;
    EXPECT_EQ(a.Tables.at(t).Rows, b.Tables.at(t).Rows) << name << ", " << a.Tables.at(t).Name.toStdString();
  }
  EXPECT_EQ(a.Reference.Columns, b.Reference.Columns) << name;
  EXPECT_EQ(a.Reference.Rows, b.Reference.Rows) << name;
  EXPECT_EQ(a.Submission.Rows, b.Submission.Rows) << name;
}

// A session keeps the reference's results on the databases its searches
// try, and the copies they work on; what a search finds must not depend on
// what the session searched before, nor on results or copies kept before
// the project's rows changed.
TEST_F(CounterexampleTest, KeptReferenceResultsChangeNoCounterexample) {
  // The reference's statement the same each time, as a grading run has it.
  const auto search = [](TGradingSession &session, const MistakeCase &c) {
    seedRandom(7);
    const TQueryRun ref = session.run(c.reference, 10000);
    EXPECT_TRUE(ref.Ok) << c.name;
    return gradeSubmission(session, ref, compareModeFor(c.reference.Kind), c.submission, 10000).Counterexample;
  };
  std::vector<TCounterexample> alone;
  for (const MistakeCase &c : Mistakes) {
    TGradingSession own;
    own.connect();
    alone.push_back(search(own, c));
    ASSERT_TRUE(alone.back().Found) << c.name;
  }
  // Twice each: the second search finds the first one's results kept.
  for (size_t i = 0; i < std::size(Mistakes); ++i)
    for (int round = 0; round < 2; ++round)
      expectSameCounterexample(search(*Session, Mistakes[i]), alone[i], Mistakes[i].name);

  // Every name changes: results kept on the old cells would differ from
  // the submission's everywhere.
  const MistakeCase &missing = Mistakes[1];
  search(*Session, missing);
  SqliteDatabase writer;
  openProjectConnection(writer, Path, false);
  writer.exec(QStringLiteral("UPDATE Student SET StudentName = StudentName || ' Jr'"));
  writer.close();
  const TCounterexample changed = search(*Session, missing);
  TGradingSession fresh;
  fresh.connect();
  expectSameCounterexample(changed, search(fresh, missing), missing.name);
  ASSERT_EQ(changed.Tables.size(), 1);
  EXPECT_TRUE(changed.Tables.first().Rows.first().at(1).toString().endsWith(QLatin1String(" Jr")));
}

// Within a search the submission's rows are kept by the rows left in the
// tables it reads: delta debugging often takes rows of the others only. A
// search that keeps them must find what one running it every time finds,
// runs counted included; one whose rows depend on the connection is run.
TEST_F(CounterexampleTest, KeptSubmissionResultsChangeNoCounterexample) {
  // The submission does not read Course, whose rows the search removes too.
  const char *submission = "SELECT DISTINCT s.StudentName FROM Student s JOIN Enrollment e ON e.StudentId = s.StudentId";
  TCounterexampleSearch search = searchFor("SELECT DISTINCT s.StudentName FROM Student s JOIN Enrollment e ON e.StudentId = "
                                           "s.StudentId JOIN Course c ON c.CourseId = e.CourseId WHERE c.DeptId = 1",
                                           submission);
  const TCounterexample everyTime = findCounterexample(Session->connection(), search);
  ASSERT_TRUE(everyTime.Found);
  search.SubmissionTables = Session->run(sql(submission), 0).Tables;
  ASSERT_EQ(search.SubmissionTables.size(), 2);
  expectSameCounterexample(findCounterexample(Session->connection(), search), everyTime, "kept");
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
  TCounterexampleSearch search = searchOn4000Students(
      "SELECT count(*) AS n FROM Student a, Student b WHERE a.DeptId = b.DeptId",
      "SELECT count(*) AS n FROM Student a, Student b WHERE a.DeptId <= b.DeptId");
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
  EXPECT_EQ(cx.StartRows, 4000);
  EXPECT_GE(cx.rowCount(), 2);
  EXPECT_LT(cx.Ms, 1500);
  EXPECT_EQ(verdictName(compareResults(cx.Reference, cx.Submission, TCompareMode::Multisets).Verdict), "different");
}

// A copy kept across searches is whole again for each, even after one that
// stopped while copying: each search finds what it finds on a fresh copy.
TEST_F(CounterexampleTest, AKeptCopyIsWholeForEverySearch) {
  TCounterexampleSearch search = searchOn4000Students(
      "SELECT count(*) AS n FROM Student a, Student b WHERE a.DeptId = b.DeptId",
      "SELECT count(*) AS n FROM Student a, Student b WHERE a.DeptId <= b.DeptId");
  TSearchCopies copies;
  search.Copies = &copies;
  search.LimitMs = 1;
  EXPECT_FALSE(findCounterexample(Session->connection(), search).Found);
  // A student of department 0 tells the first pair apart, the last student alone the second.
  for (const TCounterexampleSearch &q :
       {searchFor("SELECT StudentName FROM Student WHERE DeptId = 1", "SELECT StudentName FROM Student WHERE DeptId <= 1"),
        searchFor("SELECT StudentName FROM Student WHERE StudentId >= 4000",
                  "SELECT StudentName FROM Student WHERE StudentId BETWEEN 4000 AND 4098")}) {
    const TCounterexample fresh = findCounterexample(Session->connection(), q);
    ASSERT_TRUE(fresh.Minimal);
    ASSERT_EQ(fresh.rowCount(), 1);
    TCounterexampleSearch kept = q;
    kept.Copies = &copies;
    expectSameCounterexample(findCounterexample(Session->connection(), kept), fresh, "on the kept copy");
  }
}
}  // namespace
