// The student's own query, and each node of its tree, run on a counterexample
// alone: the copy gives back exactly the results the check showed, and no
// row of the project mixes in.
#include "CompareFixture.h"
#include "workspace/CounterexampleRun.h"
#include "workspace/ExerciseCheck.h"

#include "project/Sqlite.h"

#include <QFile>
#include <sqlite3.h>

namespace {
// Copies a result set cell by cell into the form compareResults takes, so rows from a
// counterexample run can be set against the rows the check kept.
TCompareRows compareRows(const TResultSet &rs) {
  TCompareRows out;
  for (const TField &f : rs.fields()) out.Columns << f.Name;
  for (qint64 r = 0; r < rs.rowCount(); ++r) {
    QVariantList row;
    for (int c = 0; c < rs.columnCount(); ++c) row << rs.value(r, c);
    out.Rows << row;
  }
  return out;
}

// Lists the path of every node, parents before children, a path being the child indices from the
// root list down. One root with two children gives {0}, {0,0}, {0,1}. The prefix is passed by
// value, so siblings never see each other's index.
void collectPaths(const QList<TTreeNode> &nodes, QList<int> prefix, QList<QList<int>> &out) {
  for (int i = 0; i < nodes.size(); ++i) {
    QList<int> path = prefix;
    path << i;
    out << path;
    collectPaths(nodes.at(i).Children, path, out);
  }
}

TExercise exercise(const char *kind, const char *reference) {
  return {QStringLiteral("Names"), QStringLiteral("Give the names."), QString::fromUtf8(kind), QString::fromUtf8(reference)};
}
}  // namespace

class CounterexampleRunTest : public GradingTest {};

// For each wrong answer, takes the counterexample from checkExercise, runs the answer on it
// through TCounterexampleRun, then builds a second copy by hand to check the rows it should hold.
// Algebra answers go on to have every tree node run.
TEST_F(CounterexampleRunTest, TheAnswerAndEachNodeRunOnTheCounterexampleAlone) {
  struct Case {
    const char *name;
    const char *kind;
    const char *reference;
    const char *answer;
    // Whether the check must have needed generated rows because both queries agree on the
    // project's own.
    bool onGenerated;
  };
  // On the project's rows department 1 holds students 1, 2 and 7. DeptId<>2 adds Eva of department
  // 3, but not Fred, whose NULL fails the test. Naming 1, 2 and 7 outright gives the same rows as
  // the reference, so only a generated database tells them apart. The division keeps students 1
  // and 7, who take both C1 and C2; the join also lets in 2 and 4, who take only C1.
  const Case cases[] = {
      {"on the project's rows", "ALGEBRA", "R<-Project(Restrict(Student,DeptId=1),StudentName)",
       "C<-Restrict(Student,DeptId<>2)\nR<-Project(C,StudentName)", false},
      {"on a generated database", "ALGEBRA", "R<-Project(Restrict(Student,DeptId=1),StudentName)",
       "R<-Project(Restrict(Student,StudentId=1 or StudentId=2 or StudentId=7),StudentName)", true},
      {"a division written as a join", "ALGEBRA",
       "C<-Project(Restrict(Course,DeptId=1),CourseId)\nR<-Division(Project(Enrollment,StudentId,CourseId),C)",
       "C<-Project(Restrict(Course,DeptId=1),CourseId)\nR<-Project(Join(Enrollment,C),StudentId)", false},
      {"SQL through a view", "SQL", "SELECT StudentName FROM StudentDept WHERE DeptName = 'Computing'",
       "SELECT StudentName FROM Student WHERE DeptId IN (1, 3);", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TExercise e = exercise(c.kind, c.reference);
    const TExerciseCheck check = checkExercise(*Session, e, QString::fromUtf8(c.answer), exerciseCheckOptions());
    ASSERT_TRUE(check.hasCounterexample()) << check.Verdict.toStdString();
    EXPECT_EQ(check.Grade.OnGenerated, c.onGenerated);
    const TCounterexample &cx = check.Grade.Counterexample;
    const TQueryKind kind = exerciseKind(e);

    TCounterexampleRun run;
    const TStepRows yours = run.run(Session->connection(), cx, kind, QString::fromUtf8(c.answer));
    ASSERT_TRUE(yours.Succeeded) << yours.Error.toStdString();
    EXPECT_EQ(yours.Caption, QStringLiteral("On the counterexample \u2014 your query"));
    // Exactly the student's result that the check showed on these rows.
    EXPECT_EQ(compareResults(cx.Submission, compareRows(yours.Rows), TCompareMode::Multisets).Verdict, TVerdict::Equal);

    // The reference, run on a copy built the same way, gives the expected rows shown: the copy is faithful.
    SqliteDatabase copy;
    copy.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    buildCounterexampleDatabase(Session->connection(), cx, copy);
    // This run on the project serves only to get the reference's SQL; its rows are not used. The
    // SQL is then read on the copy.
    const TQueryRun reference = Session->run({e.Name, kind, e.Reference}, 10000);
    ASSERT_TRUE(reference.Ok);
    EXPECT_EQ(compareResults(cx.Reference, readCompareRows(copy, reference.SQL), TCompareMode::Multisets).Verdict,
              TVerdict::Equal);
    // Only the counterexample's rows, and every table empty that it leaves out.
    for (const char *table : {"Dept", "Student", "Course", "Enrollment"}) {
      // Stays 0 for a table the counterexample does not list, so the count below also proves that
      // table exists and is empty.
      qint64 rows = 0;
      for (const TCounterexampleTable &t : cx.Tables)
        if (t.Name == QLatin1String(table)) rows = t.Rows.size();
      const TCompareRows held = readCompareRows(copy, QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table));
      EXPECT_EQ(held.Rows.value(0).value(0).toLongLong(), rows) << table;
    }

    // An SQL answer has no tree, so the node and renamed-file checks below are for algebra only.
    if (kind == TQueryKind::Sql) {
      EXPECT_TRUE(run.tree().isEmpty());
      continue;
    }
    // Every node of the tree runs on the copy, relations included, under a caption that says so.
    QList<QList<int>> paths;
    collectPaths(run.tree(), {}, paths);
    ASSERT_GE(paths.size(), 2);
    bool relation = false;
    for (const QList<int> &path : paths) {
      const TStepRows node = run.nodeRows(path);
      ASSERT_TRUE(node.Succeeded) << node.Error.toStdString();
      EXPECT_TRUE(node.Caption.startsWith(QStringLiteral("On the counterexample \u2014 "))) << node.Caption.toStdString();
      // Only leaves labelled Student go on to the row count; the other nodes just have to run.
      if (node.Label != QLatin1String("Student")) continue;
      relation = true;
      qint64 students = 0;
      for (const TCounterexampleTable &t : cx.Tables)
        if (t.Name == QLatin1String("Student")) students = t.Rows.size();
      EXPECT_EQ(node.Rows.rowCount(), students);
      EXPECT_LT(students, 7) << "the project's seven students are not the counterexample's";
    }
    // The first two answers read Student directly and must show that leaf; the division case reads
    // Course and Enrollment, and must not.
    EXPECT_EQ(relation, QString::fromUtf8(c.answer).contains(QStringLiteral("(Student,"))) << "the relation leaf was not found";

    // Nothing is asked of the project but its schema, read on the connection
    // given: with the file gone, the algebra still compiles on the copy alone.
    ASSERT_TRUE(QFile::rename(Path, Path + QStringLiteral(".away")));
    const TStepRows alone = run.run(Session->connection(), cx, kind, QString::fromUtf8(c.answer));
    // EXPECT rather than ASSERT, so that a failure here still reaches the rename that puts the
    // project file back for the next case.
    EXPECT_TRUE(alone.Succeeded) << alone.Error.toStdString();
    ASSERT_TRUE(QFile::rename(Path + QStringLiteral(".away"), Path));
  }
}

TEST_F(CounterexampleRunTest, AFailingOrRefusedRunSaysWhy) {
  const TExercise e = exercise("SQL", "SELECT StudentName FROM Student WHERE DeptId = 1");
  // The answer lacks the restriction to department 1, which guarantees a counterexample for the
  // refused queries to run on.
  const TExerciseCheck check = checkExercise(*Session, e, QStringLiteral("SELECT StudentName FROM Student"), exerciseCheckOptions());
  ASSERT_TRUE(check.hasCounterexample());
  const TCounterexample &cx = check.Grade.Counterexample;
  struct Case {
    TQueryKind kind;
    const char *answer;
    const char *error;  // the start of the message
  };
  const Case cases[] = {
      {TQueryKind::Sql, "DELETE FROM Student", "Only a query can be compared"},
      {TQueryKind::Sql, "SELECT 1; SELECT 2", "Only a query can be compared"},
      {TQueryKind::Sql, "PRAGMA table_info(Student)", "Only a query can be compared"},
      {TQueryKind::Sql, "SELECT nope FROM Student", "no such column: nope"},
      {TQueryKind::Algebra, "R<-Project(Nobody,StudentName)", "Row 1: "},
  };
  // One object serves all the cases, so each failure must also leave its tree empty.
  TCounterexampleRun run;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    const TStepRows s = run.run(Session->connection(), cx, c.kind, QString::fromUtf8(c.answer));
    EXPECT_FALSE(s.Succeeded);
    EXPECT_TRUE(s.Error.startsWith(QString::fromUtf8(c.error))) << s.Error.toStdString();
    EXPECT_TRUE(run.tree().isEmpty());
  }
  // After a failed run there is no node at path {0}; asking for it must report failure.
  EXPECT_FALSE(run.nodeRows({0}).Succeeded);
}
