/*
 * Grades submitted queries, in algebra or SQL, against a reference query and checks the verdict,
 * the rows that differ and the messages. Each call to grade() runs the submission in the fixture's
 * session, which later calls in the same test go on using. The tests also hold the grader to two
 * promises: a submission leaves the project unchanged, and one that runs too long is stopped
 * without harming the next.
 */
#include "CompareFixture.h"

#include <QElapsedTimer>

namespace {
// The reference for most of the tests. Being algebra, it is compared as a set, so repeated rows in
// a submission do not count against it.
const TGradedQuery ComputingStudents = algebra("// students of department 1\nR<-Project(Restrict(Student,DeptId=1),StudentName)");

TEST_F(GradingTest, VerdictsOfSubmissions) {
  struct Case {
    const char *name;
    TGradedQuery submission;
    TVerdict verdict;
    int missing, extra;
  };
  // Missing rows are those of the reference that the submission lacks, extra rows the reverse.
  // StudentId<3 loses one of the three students of department 1, and DeptId<3 lets in the two of
  // department 2. The join with Dept only repeats names, which a set ignores.
  const Case cases[] = {
      {"the same query in SQL", sql("SELECT StudentName FROM Student WHERE DeptId = 1;"), TVerdict::Equal, 0, 0},
      {"an equal query in algebra", algebra("A<-Restrict(Student,DeptId<2)\nB<-Project(Restrict(A,DeptId>0),StudentName)"),
       TVerdict::Equal, 0, 0},
      {"duplicates of SQL, compared as sets", sql("SELECT s.StudentName FROM Student s, Dept WHERE s.DeptId = 1"),
       TVerdict::Equal, 0, 0},
      {"a restriction too strong", algebra("R<-Project(Restrict(Student,StudentId<3),StudentName)"), TVerdict::Different, 1, 0},
      {"a restriction too weak", algebra("R<-Project(Restrict(Student,DeptId<3),StudentName)"), TVerdict::Different, 0, 2},
      {"the wrong column", algebra("R<-Project(Restrict(Student,DeptId=1),StudentId)"), TVerdict::NotComparable, 0, 0},
      {"an algebra error", algebra("// first\n\nR<-Project(Restrict(Students,DeptId=1),StudentName)"), TVerdict::Fails, 0, 0},
      {"an SQL error", sql("SELECT StudentName FROM Students"), TVerdict::Fails, 0, 0},
  };
  for (const Case &c : cases) {
    const TSubmissionGrade g = grade(ComputingStudents, c.submission);
    // Compares names rather than enum values so that a failure prints readable verdicts.
    EXPECT_EQ(verdictName(g.Verdict), verdictName(c.verdict)) << c.name << ": " << g.Messages.join('\n').toStdString();
    EXPECT_EQ(g.Comparison.Missing.size(), c.missing) << c.name;
    EXPECT_EQ(g.Comparison.Extra.size(), c.extra) << c.name;
    // The further search is made for a Different verdict alone; equal, failing and incomparable
    // submissions skip it.
    EXPECT_EQ(g.Searched, c.verdict == TVerdict::Different) << c.name;
  }
}

TEST_F(GradingTest, AFailingSubmissionCarriesItsMessage) {
  // The message is the algebraic tab's, at the editor row of the failing line.
  EXPECT_EQ(grade(ComputingStudents, algebra("// first\n\nR<-Project(Restrict(Student,DeptId=1),StudentName")).Messages,
            (QStringList{"Row 3: Unbalanced parentheses: 1 \")\" missing"}));
  // Algebra messages begin with a row, while the SQL messages below come without one.
  EXPECT_EQ(grade(ComputingStudents, algebra("Project(Student,StudentName)")).Messages,
            (QStringList{"Row 1: Missed Assignment Symbol"}));
  EXPECT_EQ(grade(ComputingStudents, sql("SELECT StudentName FROM Students")).Messages, (QStringList{"no such table: Students"}));
  EXPECT_EQ(grade(ComputingStudents, sql("-- nothing")).Messages, (QStringList{"There is no statement to execute"}));
}

TEST_F(GradingTest, ASubmissionCannotChangeTheProject) {
  // Covers a plain change, a change hidden behind a correct query, and a table made from a query.
  // The second would be graded equal if the text after its first semicolon were ignored.
  const char *texts[] = {
      "DELETE FROM Student",
      "SELECT StudentName FROM Student WHERE DeptId = 1; DROP TABLE Student",
      "CREATE TABLE Stolen AS SELECT * FROM Student",
  };
  for (const char *text : texts) {
    const TSubmissionGrade g = grade(ComputingStudents, sql(text));
    EXPECT_EQ(verdictName(g.Verdict), "fails") << text;
  }
  EXPECT_EQ(grade(ComputingStudents, sql("SELECT StudentName FROM Student WHERE DeptId = 1; DROP TABLE Student")).Messages,
            (QStringList{"The text holds more than one statement; only one query can be compared"}));
  // The session is dropped first, and the counts are then read through the project's path, so they
  // show what is in the file.
  Session.reset();
  EXPECT_EQ(projectRows(Path, "SELECT count(*) FROM Student"), (QStringList{"7"}));
  EXPECT_EQ(projectRows(Path, "SELECT count(*) FROM sqlite_master WHERE name = 'Stolen'"), (QStringList{"0"}));
}

TEST_F(GradingTest, ALongSubmissionIsStoppedAtItsTimeLimit) {
  // Neither query could end by itself within the limit. In the first, i starts at 1 and only
  // grows, so i = 0 never holds and no row ever comes out.
  const struct {
    const char *name;
    TGradedQuery submission;
  } cases[] = {
      {"an endless recursive query", sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                         "SELECT StudentName FROM Student, n WHERE i = 0")},
      // The projection learns the aggregate's columns with LIMIT 1 while it
      // compiles, and the aggregate needs the whole product of 13^7 rows first.
      {"an aggregate over a large product",
       algebra("P<-Product(Product(Product(Product(Product(Product(Enrollment:A,Enrollment:B),Enrollment:C),"
               "Enrollment:D),Enrollment:E),Enrollment:F),Enrollment:G)\n"
               "R<-Project(Agregat(P,StudentId,count,Grade:N),N)")},
  };
  for (const auto &c : cases) {
    QElapsedTimer clock;
    clock.start();
    // The limit is in milliseconds: 300 appears as 0.3 s in the message.
    const TSubmissionGrade g = grade(ComputingStudents, c.submission, 300);
    EXPECT_EQ(verdictName(g.Verdict), "fails") << c.name;
    EXPECT_EQ(g.Messages, (QStringList{"Stopped after 0.3 s: the query ran too long"})) << c.name << ": " << g.Messages.join('\n').toStdString();
    // Far above the limit, to allow for a slow machine, yet low enough to catch a query that was
    // not stopped.
    EXPECT_LT(clock.elapsed(), 5000) << c.name;
  }
  // The session goes on with the next submission.
  EXPECT_EQ(verdictName(grade(ComputingStudents, sql("SELECT StudentName FROM Student WHERE DeptId = 1")).Verdict), "equal");
}

TEST_F(GradingTest, AnSqlReferenceComparesMultisets) {
  const TGradedQuery reference = sql("SELECT DeptId FROM Student WHERE DeptId IS NOT NULL");
  // The projection removes duplicates and gives 1 and 2 once each. As a set that would equal the
  // reference, so the verdict depends on the mode, which an SQL reference turns to multisets.
  const TSubmissionGrade g = grade(reference, algebra("R<-Project(Restrict(Student,DeptId>0),DeptId)"));
  EXPECT_EQ(compareModeName(g.Mode), "multisets");
  EXPECT_EQ(verdictName(g.Verdict), "different");
  EXPECT_EQ(g.Comparison.Missing.size(), 3);  // 1 three times and 2 twice, against one copy each
  EXPECT_EQ(g.Comparison.Extra.size(), 0);
}
}  // namespace
