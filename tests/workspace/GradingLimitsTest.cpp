// What a hostile or careless submission cannot do to the grader: outlast its
// time limit, change the connection, exhaust the memory; and what the search
// guarantees: foreign keys kept, the smallest database where the pass proves
// it, hard-coded answers caught on generated databases.

#include "CompareFixture.h"
#include "project/CipherVfs.h"
#include "workspace/TimeLimit.h"

#include <QFile>
#include <QFileInfo>

#include <QElapsedTimer>
#include <QThread>
#include <sqlite3.h>

namespace {
QString tableText(const TCounterexample &cx) {
  QStringList tables;
  for (const TCounterexampleTable &t : cx.Tables) {
    QStringList rows;
    for (const QVariantList &row : t.Rows) {
      QStringList cells;
      for (const QVariant &v : row) cells << cellText(v);
      rows << cells.join(',');
    }
    tables << t.Name + ':' + rows.join('/');
  }
  return tables.join('|');
}

class GradingLimitsTest : public GradingTest {};

TEST_F(GradingLimitsTest, ARunOfFewExpensiveRowsStopsAtItsLimit) {
  // Each row builds a 100 MB value (a fraction of a second); 40 rows would take many seconds.
  openGrading(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 139) "
                             "INSERT INTO Student SELECT i, 'S' || i, 1 FROM n;"),
              QStringLiteral("expensive.rap"));
  QElapsedTimer clock;
  clock.start();
  const TQueryRun run = Session->run(sql("SELECT StudentId, length(randomblob(100000000)) AS n FROM Student"), 1000);
  EXPECT_FALSE(run.Ok);
  EXPECT_TRUE(run.TimedOut);
  EXPECT_EQ(run.Reason, TFailReason::TimeLimit);
  EXPECT_EQ(run.Messages, QStringList{"Stopped after 1 s: the query ran too long"});
  EXPECT_LT(clock.elapsed(), 4000);
}

TEST_F(GradingLimitsTest, ALongCompilationStopsAtTheLimitToo) {
  // Each line uses the one before: substituting the variables grows every
  // later line, minutes of work without a limit.
  QString text = QStringLiteral("R0<-Project(Student,StudentName)\n");
  for (int i = 1; i < 20000; ++i) text += QStringLiteral("R%1<-Restrict(R%2,StudentName<>%1)\n").arg(i).arg(i - 1);
  QElapsedTimer clock;
  clock.start();
  const TQueryRun run = Session->run(TGradedQuery{"long.raq", TQueryKind::Algebra, text}, 500);
  EXPECT_FALSE(run.Ok);
  EXPECT_EQ(run.Reason, TFailReason::TimeLimit) << run.Messages.join('\n').toStdString();
  EXPECT_EQ(run.Messages, QStringList{"Stopped after 0.5 s: the query ran too long"});
  EXPECT_LT(clock.elapsed(), 5000);
}

// Every limit shares one watchdog thread: a short limit made while it sleeps
// for a long one, or after one that ended early, must still fire on time,
// and only the limit whose time is up.
TEST(TimeLimitTest, TheSharedWatchdogFiresEachLimitAtItsOwnTime) {
  auto firesWithin = [](TTimeLimit &limit, qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    while (!limit.hit() && clock.elapsed() < ms) QThread::msleep(5);
    return limit.hit();
  };
  TTimeLimit outer(60000);
  {
    TTimeLimit early(100);
  }  // ended long before its time: the watchdog may still wake for it
  TTimeLimit inner(200);
  EXPECT_FALSE(inner.hit());
  EXPECT_TRUE(firesWithin(inner, 10000));
  EXPECT_GE(inner.elapsedMs(), 200);
  TTimeLimit after(150);
  EXPECT_TRUE(firesWithin(after, 10000));
  EXPECT_GE(after.elapsedMs(), 150);
  EXPECT_FALSE(outer.hit());
}

TEST_F(GradingLimitsTest, OnlyAQueryIsASubmissionAndNothingChangesTheConnection) {
  const qint64 heapBefore = sqlite3_hard_heap_limit64(-1);
  const char *refused[] = {
      "PRAGMA hard_heap_limit=100000",
      "PRAGMA locking_mode=EXCLUSIVE",
      "PRAGMA query_only=0",
      "SELECT * FROM pragma_locking_mode",
      "SELECT * FROM pragma_soft_heap_limit",
      "EXPLAIN SELECT 1",
      "WITH x AS (SELECT 1) DELETE FROM Student",
      "SELECT 1; SELECT 2",
  };
  for (const char *text : refused) {
    const TQueryRun run = Session->run(sql(text), 5000);
    EXPECT_FALSE(run.Ok) << text;
    EXPECT_EQ(run.Reason, TFailReason::Refused) << text << ": " << run.Messages.join('\n').toStdString();
  }
  EXPECT_EQ(sqlite3_hard_heap_limit64(-1), heapBefore);
  // The connection is as it was: a query runs, and another connection may write the project.
  const TQueryRun after = Session->run(sql("SELECT count(*) AS n FROM Student"), 5000);
  ASSERT_TRUE(after.Ok) << after.Messages.join('\n').toStdString();
  SqliteDatabase writer;
  openProjectConnection(writer, Path, false);
  writer.exec(QStringLiteral("BEGIN IMMEDIATE; UPDATE Student SET StudentName = StudentName; COMMIT"));
  for (const char *text : {"VALUES (1)", "WITH t(a) AS (SELECT 1) SELECT a FROM t", "  /* c */ -- d\n select 1"})
    EXPECT_TRUE(Session->run(sql(text), 5000).Ok) << text;
}

// Deeper than SQLite's parser takes nested: the workspace runs it through
// a WITH list, and grading must too.
TEST_F(GradingLimitsTest, AQueryNestedDeeperThanTheParserIsGradedAsItRuns) {
  QString deep = QStringLiteral("Student");
  for (int i = 0; i < 40; ++i) deep = QStringLiteral("Restrict(%1,StudentId>%2)").arg(deep).arg(i - 100);
  const QByteArray text = QStringLiteral("R<-Project(%1,StudentName)").arg(deep).toUtf8();
  const TSubmissionGrade same = grade(algebra("R<-Project(Student,StudentName)"), algebra(text.constData()));
  EXPECT_EQ(verdictName(same.Verdict), "equal") << same.Messages.join('\n').toStdString();
  const TSubmissionGrade wrong = grade(algebra("R<-Project(Restrict(Student,DeptId=1),StudentName)"), algebra(text.constData()));
  EXPECT_EQ(verdictName(wrong.Verdict), "different") << wrong.Messages.join('\n').toStdString();
  EXPECT_TRUE(wrong.Counterexample.Found) << wrong.Counterexample.Note.toStdString();
}

TEST_F(GradingLimitsTest, AMemoryHungrySubmissionFailsAlone) {
  const char *hungry[] = {
      "SELECT length(zeroblob(2000000000)) AS n",
      "SELECT length(group_concat(randomblob(1000000))) AS n FROM Student a, Student b, Student c",
      "SELECT randomblob(50000000) AS b FROM Student a, Student b",
  };
  for (const char *text : hungry) {
    const TQueryRun run = Session->run(sql(text), 20000);
    EXPECT_FALSE(run.Ok) << text;
    EXPECT_EQ(run.Reason, TFailReason::Memory) << text << ": " << run.Messages.join('\n').toStdString();
    EXPECT_EQ(run.Messages, QStringList{"the query used too much memory"}) << text;
  }
  EXPECT_TRUE(Session->run(sql("SELECT count(*) AS n FROM Student"), 5000).Ok);
}

// The counterexamples of the sample set, as the search found them before it
// kept foreign keys or tried the smallest databases: the same rows and the
// same number of runs, now that both statements are prepared once.
TEST(SampleCounterexamples, TheSearchWithoutConstraintsFindsTheSameAsEver) {
  const struct {
    const char *submission;
    int runs;
    const char *tables;
  } cases[] = {
      {"count-all-courses.sql", 55, "Course:|Enrollment:11,EC101,2022-A,11.5|Student:11,Tom Blanc,Grenoble,2004-05-16,5"},
      {"difference-wrong-direction.raq", 55, "Course:|Enrollment:11,EC101,2022-A,11.5|Student:11,Tom Blanc,Grenoble,2004-05-16,5"},
      {"division-as-join.raq", 55, "Course:|Enrollment:11,EC101,2022-A,11.5|Student:11,Tom Blanc,Grenoble,2004-05-16,5"},
      {"missing-restriction.raq", 77,
       "Course:EC210,Econometrics,5,5,NULL|Enrollment:1,CS101,2022-A,15.5|Student:1,Lucas Bernard,Lyon,2003-04-12,1"},
      {"wrong-department.raq", 118,
       "Course:MA201,Probability,5,2,4|Enrollment:11,EC101,2022-A,11.5|Student:11,Tom Blanc,Grenoble,2004-05-16,5"},
      {"wrong-join-condition.raq", 55, "Course:|Enrollment:11,EC101,2022-A,11.5|Student:11,Tom Blanc,Grenoble,2004-05-16,5"},
  };
  ASSERT_TRUE(OpenProject(QStringLiteral(ZELQA_SAMPLE_RAP)));
  TGradingSession session;
  session.connect();
  auto load = [](const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    TGradedQuery q;
    q.Name = QFileInfo(path).fileName();
    queryKindOfFile(path, q.Kind);
    q.Text = QString::fromUtf8(f.readAll());
    return q;
  };
  const QString dir = QStringLiteral(ZELQA_SAMPLES_DIR "/grading/");
  const TQueryRun reference = session.run(load(dir + "reference.raq"), 0);
  ASSERT_TRUE(reference.Ok);
  for (const auto &c : cases) {
    TGradingOptions options;
    options.KeepConstraints = false;
    options.TrySmallest = false;
    const TSubmissionGrade g =
        gradeSubmission(session, reference, TCompareMode::Sets, load(dir + "submissions/" + c.submission), options);
    ASSERT_TRUE(g.Counterexample.Found) << c.submission;
    EXPECT_TRUE(g.Counterexample.Minimal) << c.submission;
    EXPECT_EQ(g.Counterexample.StartRows, 47) << c.submission;
    EXPECT_EQ(g.Counterexample.Tests, c.runs) << c.submission;
    EXPECT_EQ(tableText(g.Counterexample).toStdString(), c.tables) << c.submission;
  }
  CloseProject();
}

// The same with the foreign keys kept and the exhaustive pass (what grade
// does), as the search found them when it removed rows one at a time.
TEST(SampleCounterexamples, TheSearchWithConstraintsFindsTheSameAsEver) {
  const char *louis = "Course:EC210,Econometrics,5,5,NULL|Department:5,Economics,Keynes Tower|"
                      "Enrollment:7,EC210,2023-S,10.5|Professor:|Student:7,Louis Michel,Annecy,2003-12-14,5";
  const struct {
    const char *submission;
    int runs;
    const char *tables;
  } cases[] = {
      {"count-all-courses.sql", 131, louis},
      {"difference-wrong-direction.raq", 139, louis},
      {"division-as-join.raq", 131, louis},
      {"missing-restriction.raq", 387,
       "Course:EC101,Microeconomics,5,5,7/EC210,Econometrics,5,5,NULL|Department:5,Economics,Keynes Tower|"
       "Enrollment:7,EC101,2022-A,12.0|Professor:7,Helene Roux,Paris,5,4900.0,2012-09-01|"
       "Student:7,Louis Michel,Annecy,2003-12-14,5"},
      {"wrong-department.raq", 457,
       "Course:CS101,Introduction to Programming,6,1,1/CS301,Operating Systems,5,1,1|Department:1,Computer Science,Turing Hall|"
       "Enrollment:1,CS301,2023-A,12.5|Professor:1,Alice Martin,Lyon,1,5200.0,2009-09-01|"
       "Student:1,Lucas Bernard,Lyon,2003-04-12,1"},
      {"wrong-join-condition.raq", 139, louis},
  };
  ASSERT_TRUE(OpenProject(QStringLiteral(ZELQA_SAMPLE_RAP)));
  TGradingSession session;
  session.connect();
  const QString dir = QStringLiteral(ZELQA_SAMPLES_DIR "/grading/");
  auto load = [](const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    TGradedQuery q;
    q.Name = QFileInfo(path).fileName();
    queryKindOfFile(path, q.Kind);
    q.Text = QString::fromUtf8(f.readAll());
    return q;
  };
  const TQueryRun reference = session.run(load(dir + "reference.raq"), 0);
  ASSERT_TRUE(reference.Ok);
  for (const auto &c : cases) {
    const TSubmissionGrade g =
        gradeSubmission(session, reference, TCompareMode::Sets, load(dir + "submissions/" + c.submission), TGradingOptions());
    ASSERT_TRUE(g.Counterexample.Found) << c.submission;
    EXPECT_TRUE(g.Counterexample.Minimal && g.Counterexample.ConstraintsKept) << c.submission;
    EXPECT_EQ(g.Counterexample.StartRows, 60) << c.submission;
    EXPECT_EQ(g.Counterexample.Tests, c.runs) << c.submission;
    EXPECT_EQ(tableText(g.Counterexample).toStdString(), c.tables) << c.submission;
  }
  CloseProject();
}

class ForeignKeyTest : public ProjectTest {
 protected:
  void SetUp() override {
    openProject(QStringLiteral(
        "CREATE TABLE Supplier(Sno TEXT PRIMARY KEY, City TEXT NOT NULL);"
        "CREATE TABLE Part(Pno TEXT PRIMARY KEY, Color TEXT);"
        "CREATE TABLE Shipment(Sno TEXT NOT NULL REFERENCES Supplier, Pno TEXT NOT NULL REFERENCES Part(Pno), Qty INTEGER,"
        " PRIMARY KEY(Sno, Pno));"
        "INSERT INTO Supplier VALUES ('S1','London'),('S2','Paris'),('S3','Paris');"
        "INSERT INTO Part VALUES ('P1','Red'),('P2','Green'),('P3','Red');"
        "INSERT INTO Shipment VALUES ('S1','P1',300),('S1','P2',200),('S2','P3',400),('S3','P2',100);"));
    Session.connect();
  }
  TSubmissionGrade grade(const char *reference, const char *submission, const TGradingOptions &options) {
    const TQueryRun ref = Session.run(sql(reference), 10000);
    EXPECT_TRUE(ref.Ok) << ref.Messages.join('\n').toStdString();
    return gradeSubmission(Session, ref, TCompareMode::Multisets, sql(submission), options);
  }
  TGradingSession Session;
};

TEST_F(ForeignKeyTest, ACounterexampleKeepsTheRowsItsRowsReference) {
  // Reads only the shipments; the counterexample brings the supplier and the part along.
  const char *reference = "SELECT Sno FROM Shipment WHERE Qty > 250";
  const char *submission = "SELECT Sno FROM Shipment WHERE Qty > 350";
  TGradingOptions options;
  options.LimitMs = 10000;
  const TSubmissionGrade kept = grade(reference, submission, options);
  ASSERT_TRUE(kept.Counterexample.Found) << kept.Counterexample.Note.toStdString();
  EXPECT_TRUE(kept.Counterexample.ConstraintsKept);
  EXPECT_TRUE(kept.Counterexample.Smallest);
  EXPECT_EQ(tableText(kept.Counterexample).toStdString(), "Part:P1,Red|Shipment:S1,P1,300|Supplier:S1,London");
  EXPECT_EQ(counterexampleGuarantee(kept.Counterexample),
            "smallest: no database of fewer rows that keeps the foreign keys makes the results differ");
  for (const TCounterexampleTable &t : kept.Counterexample.Tables)
    EXPECT_EQ(t.Referenced, t.Name != QLatin1String("Shipment")) << t.Name.toStdString();
  // Without the constraints the shipment stands alone, referencing nothing.
  options.KeepConstraints = false;
  const TSubmissionGrade alone = grade(reference, submission, options);
  EXPECT_EQ(tableText(alone.Counterexample).toStdString(), "Shipment:S1,P1,300");
  EXPECT_FALSE(alone.Counterexample.ConstraintsKept);
}

TEST_F(ForeignKeyTest, TheSmallestPassFindsOneAndTwoRowDatabasesThatDeltaDebuggingMisses) {
  // Delta debugging keeps the first half that still differs: x and y (or p,
  // q and r); one row (z), or two (x and y), do it too.
  const struct {
    const char *name;
    const char *rows;
    const char *condition;
    const char *smallest;
    const char *oneMinimal;
  } cases[] = {
      {"one row instead of two", "('x','a'),('y','a'),('f','a'),('z','a')",
       "(EXISTS(SELECT 1 FROM Supplier WHERE Sno='x') AND EXISTS(SELECT 1 FROM Supplier WHERE Sno='y')) OR "
       "EXISTS(SELECT 1 FROM Supplier WHERE Sno='z')",
       "Part:|Shipment:|Supplier:z,a", "Part:|Shipment:|Supplier:x,a/y,a"},
      {"two rows instead of three", "('p','a'),('q','a'),('r','a'),('f','a'),('x','a'),('y','a')",
       "(EXISTS(SELECT 1 FROM Supplier WHERE Sno='p') AND EXISTS(SELECT 1 FROM Supplier WHERE Sno='q') AND "
       "EXISTS(SELECT 1 FROM Supplier WHERE Sno='r')) OR "
       "(EXISTS(SELECT 1 FROM Supplier WHERE Sno='x') AND EXISTS(SELECT 1 FROM Supplier WHERE Sno='y'))",
       "Part:|Shipment:|Supplier:x,a/y,a", "Part:|Shipment:|Supplier:p,a/q,a/r,a"},
  };
  int built = 0;
  for (const auto &c : cases) {
    CloseProject();
    Path = makeProject(Dir, QStringLiteral("CREATE TABLE Supplier(Sno TEXT PRIMARY KEY, City TEXT NOT NULL);"
                               "CREATE TABLE Part(Pno TEXT PRIMARY KEY, Color TEXT);"
                               "CREATE TABLE Shipment(Sno TEXT REFERENCES Supplier, Pno TEXT REFERENCES Part, Qty INTEGER);"
                               "INSERT INTO Supplier VALUES %1;").arg(QString::fromUtf8(c.rows)),
                       QStringLiteral("smallest%1.rap").arg(++built));
    ASSERT_TRUE(OpenProject(Path));
    Session.connect();
    const QString reference = QStringLiteral("SELECT 1 AS k FROM Shipment, Part WHERE 0 UNION ALL SELECT 1 WHERE %1").arg(c.condition);
    const QByteArray ref = reference.toUtf8();
    TGradingOptions options;
    options.LimitMs = 10000;
    const TSubmissionGrade best = grade(ref.constData(), "SELECT 1 AS k WHERE 0", options);
    ASSERT_TRUE(best.Counterexample.Found) << c.name << ": " << best.Counterexample.Note.toStdString();
    EXPECT_TRUE(best.Counterexample.Smallest) << c.name;
    EXPECT_EQ(tableText(best.Counterexample).toStdString(), c.smallest) << c.name;
    EXPECT_TRUE(counterexampleGuarantee(best.Counterexample).startsWith("smallest: ")) << c.name;
    options.TrySmallest = false;
    const TSubmissionGrade minimal = grade(ref.constData(), "SELECT 1 AS k WHERE 0", options);
    EXPECT_TRUE(minimal.Counterexample.Minimal) << c.name;
    EXPECT_FALSE(minimal.Counterexample.Smallest) << c.name;
    EXPECT_EQ(tableText(minimal.Counterexample).toStdString(), c.oneMinimal) << c.name;
    EXPECT_TRUE(counterexampleGuarantee(minimal.Counterexample).startsWith("1-minimal: ")) << c.name;
  }
}

// A trial takes rows off the copy one by one, in one statement, or by
// emptying the table and bringing back the few it keeps; whichever it does,
// a WITHOUT ROWID table and a rowid table without an integer key come out of
// it with exactly the rows and rowids the search means.
class RemovalTest : public ProjectTest {};

TEST_F(RemovalTest, EveryWayOfRemovingRowsLeavesTheRowsTheSearchMeans) {
  openProject(QStringLiteral(
      "CREATE TABLE W(k TEXT PRIMARY KEY, v INTEGER) WITHOUT ROWID;"
      "CREATE TABLE R(id INTEGER, w TEXT REFERENCES W(k));"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)"
      " INSERT INTO W SELECT 'K' || i, i FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 299)"
      " INSERT INTO R(rowid, id, w) SELECT 1000 - i, i, 'K' || i FROM n;"));
  TGradingSession session;
  session.connect();
  // Row 137 of R, with the row of W it joins, only where its rowid is as copied.
  const TQueryRun ref = session.run(sql("SELECT r.id, w.v FROM R r JOIN W w ON w.k = r.w WHERE r.id = 137 AND r.rowid = 863"), 0);
  ASSERT_TRUE(ref.Ok) << ref.Messages.join('\n').toStdString();
  for (const bool kept : {true, false}) {
    TGradingOptions options;
    options.KeepConstraints = kept;
    options.TrySmallest = false;
    const TSubmissionGrade g = gradeSubmission(session, ref, TCompareMode::Multisets, sql("SELECT 1 AS id, 2 AS v WHERE 0"), options);
    ASSERT_TRUE(g.Counterexample.Found) << g.Counterexample.Note.toStdString();
    EXPECT_TRUE(g.Counterexample.Minimal) << kept;
    EXPECT_EQ(g.Counterexample.StartRows, 600) << kept;
    EXPECT_EQ(tableText(g.Counterexample).toStdString(), "R:137,K137|W:K137,137") << kept;
    ASSERT_EQ(g.Counterexample.Reference.Rows.size(), 1) << kept;
    EXPECT_EQ(g.Counterexample.Reference.Rows.first(), (QVariantList{qint64(137), qint64(137)})) << kept;
  }
}

// A copy of many rows indexes the keys of a join that ignores case in that
// order; the rows that join, the counterexample and its results stay those
// of the comparison itself.
TEST_F(RemovalTest, AJoinThatIgnoresCaseFindsItsRowsThroughTheIndexesOfTheCopy) {
  openProject(QStringLiteral(
      "CREATE TABLE P(k TEXT PRIMARY KEY, n INTEGER);"
      "CREATE TABLE C(id INTEGER PRIMARY KEY, pk TEXT REFERENCES P(k));"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199)"
      " INSERT INTO P SELECT 'K' || i, i FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1199)"
      " INSERT INTO C SELECT i, CASE WHEN i = 137 THEN 'k137' ELSE 'K' || i END FROM n;"));
  TGradingSession session;
  session.connect();
  const TQueryRun ref = session.run(algebra("R<-Project(Join(C:X,P:Y,X.pk=Y.k),id,n)"), 0);
  ASSERT_TRUE(ref.Ok) << ref.Messages.join('\n').toStdString();
  ASSERT_EQ(ref.Result.Rows.size(), 1200);
  for (const bool kept : {true, false}) {
    TGradingOptions options;
    options.KeepConstraints = kept;
    const TSubmissionGrade g = gradeSubmission(session, ref, TCompareMode::Sets,
                                               sql("SELECT x.id, y.n FROM C x JOIN P y ON x.pk = y.k"), options);
    ASSERT_TRUE(g.Counterexample.Found) << g.Counterexample.Note.toStdString();
    EXPECT_TRUE(g.Counterexample.Minimal) << kept;
    EXPECT_EQ(tableText(g.Counterexample).toStdString(), "C:137,k137|P:K137,137") << kept;
    EXPECT_EQ(g.Counterexample.Reference.Rows, (QList<QVariantList>{{qint64(137), qint64(137)}})) << kept;
    EXPECT_TRUE(g.Counterexample.Submission.Rows.isEmpty()) << kept;
  }
}

TEST_F(GradingLimitsTest, AHardCodedAnswerIsCaughtOnAGeneratedDatabase) {
  const TGradedQuery reference = algebra("R<-Project(Restrict(Student,DeptId=1),StudentName)");
  const TGradedQuery hardCoded = sql("SELECT StudentName FROM Student WHERE StudentName IN ('Ann', 'Bob', 'Gus')");
  const TQueryRun ref = Session->run(reference, 10000);
  ASSERT_TRUE(ref.Ok);
  TGradingOptions options;
  options.LimitMs = 10000;
  EXPECT_EQ(gradeSubmission(*Session, ref, TCompareMode::Sets, hardCoded, options).Verdict, TVerdict::Equal);
  options.Generated = 10;
  options.Seed = 42;
  const TSubmissionGrade g = gradeSubmission(*Session, ref, TCompareMode::Sets, hardCoded, options);
  ASSERT_EQ(g.Verdict, TVerdict::Different);
  EXPECT_TRUE(g.OnGenerated);
  EXPECT_GE(g.GeneratedSeed, 42u);
  EXPECT_LT(g.GeneratedSeed, 52u);
  EXPECT_EQ(verdictText(g), QStringLiteral("different (on a generated database, seed %1)").arg(g.GeneratedSeed));
  ASSERT_TRUE(g.Counterexample.Found) << g.Counterexample.Note.toStdString();
  EXPECT_EQ(compareResults(g.Counterexample.Reference, g.Counterexample.Submission, g.Mode).Verdict, TVerdict::Different);
  // The same seed gives the same database, and so the same verdict; a
  // correct answer stays equal on every generated database.
  const TSubmissionGrade again = gradeSubmission(*Session, ref, TCompareMode::Sets, hardCoded, options);
  EXPECT_EQ(again.GeneratedSeed, g.GeneratedSeed);
  EXPECT_EQ(tableText(again.Counterexample), tableText(g.Counterexample));
  const TSubmissionGrade right =
      gradeSubmission(*Session, ref, TCompareMode::Sets, sql("SELECT StudentName FROM Student WHERE DeptId = 1"), options);
  EXPECT_EQ(right.Verdict, TVerdict::Equal);
}
}  // namespace
