#include "support/CliRunner.h"
#include "support/ProjectFixture.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {
const QString Sample = QStringLiteral(ZELQA_SAMPLE_RAP);
const QString Grading = QStringLiteral(ZELQA_SAMPLES_DIR "/grading");
const QString Reference = Grading + QStringLiteral("/reference.raq");
const QString Submissions = Grading + QStringLiteral("/submissions");

// The report without its time column, which varies from run to run.
QStringList withoutTimes(const QString &csv) {
  QStringList rows;
  for (const QString &line : csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    QStringList fields = line.split(',');
    if (fields.size() > 5) fields.removeAt(5);
    rows << fields.join(',');
  }
  return rows;
}

TEST(GradeCommand, TheSampleSetIsGradedPastFailingAndEndlessSubmissions) {
  const CliResult r = cli({"grade", Sample, Reference, Submissions, "--timeout", "1"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(withoutTimes(r.out).join('\n').toStdString(),
            QStringList({
                "name,verdict,missing,extra,counterexample,message",
                "changes-grades.sql,fails,,,,Only a query can be compared: the text must be one SELECT statement",
                "correct-difference.raq,equal,0,0,,",
                "correct-not-exists.sql,equal,0,0,,",
                "count-all-courses.sql,different,0,3,2,",
                "difference-wrong-direction.raq,different,2,0,2,",
                "division-as-join.raq,different,0,3,2,",
                "ids-not-names.raq,not comparable,,,,\"Different columns: the reference yields StudentName, the submission StudentId\"",
                "missing-restriction.raq,different,2,0,3,",
                "never-ends.sql,fails,,,,Stopped after 1 s: the query ran too long",
                "no-assignment.raq,fails,,,,Row 1: Missed Assignment Symbol",
                "syntax-error.raq,fails,,,,\"Row 3: Unbalanced parentheses: 1 \"\")\"\" missing\"",
                "wrong-department.raq,different,2,2,3,",
                "wrong-join-condition.raq,different,0,3,2,",
            }).join('\n').toStdString());
  // One progress line per submission on stderr, then the tally.
  EXPECT_EQ(r.err.count('\n'), 14) << r.err.toStdString();
  EXPECT_TRUE(r.err.endsWith("\n13 graded: 2 equal, 6 different, 1 not comparable, 4 failing\n")) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("[1/13] changes-grades.sql ... fails (")) << r.err.toStdString();
  // The submission that tried to change the grades changed nothing.
  EXPECT_EQ(projectRows(Sample, "SELECT count(*) FROM Enrollment WHERE Grade = 20"), QStringList{"0"});
}

TEST(GradeCommand, UnreadableSubmissionsFailAloneAndTheReferenceIsNoSubmission) {
  TempDir dir;
  writeFile(dir.path("ref.raq"), "R<-Project(Restrict(Student,DeptId=1),StudentName)\n");
  writeFile(dir.path("a-latin1.raq"), "// caf\xe9\nR<-Project(Student,StudentName)\n");
  writeFile(dir.path("b-binary.sql"), QByteArray("\x00\x01\x02SELECT", 9));
  writeFile(dir.path("c-good.SQL"), "SELECT StudentName FROM Student WHERE DeptId = 1\n");
  writeFile(dir.path("notes.txt"), "not a query\n");
  const CliResult r = cli({"grade", Sample, dir.path("ref.raq"), dir.root(), "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
  EXPECT_EQ(report["reference"].toString(), "ref.raq");
  EXPECT_EQ(report["comparison"].toString(), "sets");
  const QJsonArray subs = report["submissions"].toArray();
  ASSERT_EQ(subs.size(), 3);
  EXPECT_EQ(subs[0].toObject()["name"].toString(), "a-latin1.raq");
  EXPECT_EQ(subs[0].toObject()["messages"].toArray(), QJsonArray{"The file is not UTF-8 text"});
  EXPECT_EQ(subs[1].toObject()["verdict"].toString(), "fails");
  EXPECT_EQ(subs[2].toObject()["name"].toString(), "c-good.SQL");
  EXPECT_EQ(subs[2].toObject()["verdict"].toString(), "equal");
}

TEST(GradeCommand, CtrlCStopsTheBatchWithTheReportSoFar) {
  QProcess p;
  p.start(QStringLiteral(ZELQA_CLI_PATH), {"grade", Sample, Reference, Submissions, "--timeout", "60"});
  ASSERT_TRUE(p.waitForStarted());
  // Wait until the endless submission runs.
  QByteArray err;
  QElapsedTimer clock;
  clock.start();
  while (!err.contains("never-ends.sql ...") && clock.elapsed() < 20000) {
    p.waitForReadyRead(200);
    err += p.readAllStandardError();
  }
  ASSERT_TRUE(err.contains("never-ends.sql ...")) << err.toStdString();
  ::kill(pid_t(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  err += p.readAllStandardError();
  EXPECT_TRUE(err.endsWith("Interrupted: 8 of 13 submissions graded\n")) << err.toStdString();
  const QString report = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(report.count("\r\n"), 9) << report.toStdString();  // the header and the eight graded before
}

TEST(CompareCommand, ExitStatusFollowsTheVerdict) {
  const struct {
    const char *submission;
    int code;
  } cases[] = {
      {"correct-not-exists.sql", 0}, {"division-as-join.raq", 1}, {"ids-not-names.raq", 1}, {"syntax-error.raq", 1}};
  for (const auto &c : cases) {
    const CliResult r = cli({"compare", Sample, Reference, Submissions + "/" + c.submission});
    EXPECT_EQ(r.code, c.code) << c.submission << r.err.toStdString();
  }
}

TEST(CompareCommand, ShowsTheDifferingRowsAndTheCounterexample) {
  const CliResult r = cli({"compare", Sample, Reference, Submissions + "/count-all-courses.sql"});
  ASSERT_EQ(r.code, 1) << r.err.toStdString();
  const QString expected = QStringLiteral(
      "Reference: reference.raq (algebra)\n"
      "Submission: count-all-courses.sql (SQL)\n"
      "Verdict: different (compared as sets)\n"
      "Rows missing: 0    Rows extra: 3\n"
      "\n"
      "Extra rows (in the submission's result, not in the reference's):\n"
      "  StudentName\n"
      "  -------------\n"
      "  Chloe Petit\n"
      "  Nathan Durand\n"
      "  Louis Michel\n"
      "\n"
      "Counterexample: 2 rows of 47 (1-minimal: removing any one row makes the results equal; ");
  EXPECT_TRUE(r.out.startsWith(expected)) << r.out.toStdString();
  const QString counterexample = QStringLiteral(
      "  Enrollment:\n"
      "    StudentId  CourseId  Semester  Grade\n"
      "    ---------  --------  --------  -----\n"
      "    11         EC101     2022-A    11.5\n"
      "  Student:\n"
      "    StudentId  StudentName  City      BirthDate   DeptId\n"
      "    ---------  -----------  --------  ----------  ------\n"
      "    11         Tom Blanc    Grenoble  2004-05-16  5\n"
      "  Empty: Course\n"
      "  The reference's result on it (1 row):\n"
      "    StudentName\n"
      "    -----------\n"
      "    Tom Blanc\n"
      "  The submission's result on it (0 rows):\n"
      "    StudentName\n"
      "    -----------\n");
  EXPECT_TRUE(r.out.contains(counterexample)) << r.out.toStdString();
}

TEST(CompareCommand, AStoredReferenceAndJson) {
  TempDir dir;
  const QString sub = writeFile(dir.path("s.sql"),
                                "SELECT StudentId FROM Enrollment WHERE CourseId LIKE 'CS%' GROUP BY StudentId HAVING count(*) = 2");
  const CliResult r = cli({"compare", Sample, "--stored", "division", sub, "--format", "json"});
  ASSERT_EQ(r.code, 1) << r.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
  EXPECT_EQ(o["reference"].toString(), "division");
  EXPECT_EQ(o["verdict"].toString(), "different");
  EXPECT_EQ(o["comparison"].toString(), "sets");
  const QJsonObject cx = o["counterexample"].toObject();
  EXPECT_TRUE(cx["found"].toBool());
  EXPECT_TRUE(cx["minimal"].toBool());
  int rows = 0;
  for (const QJsonValue &t : cx["tables"].toArray()) rows += t.toObject()["rows"].toArray().size();
  EXPECT_EQ(rows, cx["size"].toInt());
  // Students 1 and 4 took the three courses; 3 and 10 took two of them.
  EXPECT_EQ(o["missing"].toArray(), QJsonArray({QJsonArray{1}, QJsonArray{4}}));
  EXPECT_EQ(o["extra"].toArray(), QJsonArray({QJsonArray{3}, QJsonArray{10}}));
}

TEST(CompareCommand, UsageAndFileErrors) {
  TempDir dir;
  const QString good = Submissions + "/correct-not-exists.sql";
  const QString txt = writeFile(dir.path("q.txt"), "SELECT 1");
  const QString badRef = writeFile(dir.path("bad.raq"), "R<-Project(Nothing,A)");
  const struct {
    const char *name;
    QStringList args;
    const char *message;
  } cases[] = {
      {"too few arguments", {"compare", Sample, Reference}, nullptr},
      {"a submission of unknown kind", {"compare", Sample, Reference, txt},
       "Cannot tell the kind of \"%1\": name a .raq or .sql file"},
      {"a missing submission", {"compare", Sample, Reference, dir.path("none.sql")}, nullptr},
      {"a missing project", {"compare", dir.path("none.rap"), Reference, good}, nullptr},
      {"a bad time limit", {"compare", Sample, Reference, good, "--timeout", "0"},
       "--timeout needs a number of seconds above 0 (at most 86400)"},
      {"an unknown stored query", {"compare", Sample, "--stored", "nothing", good},
       "The project has no stored query named \"nothing\""},
      {"a failing reference", {"compare", Sample, badRef, good}, nullptr},
      {"grade: a missing folder", {"grade", Sample, Reference, dir.path("none")}, nullptr},
      {"grade: a folder without queries", {"grade", Sample, Reference, QString::fromUtf8(ZELQA_TEST_DATA_DIR)}, nullptr},
      {"grade: an unknown format", {"grade", Sample, Reference, Submissions, "--format", "table"},
       "--format must be csv or json, not \"table\""},
  };
  for (const auto &c : cases) {
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.code, 2) << c.name << ": " << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(r.err.isEmpty()) << c.name;
    QString message = QString::fromUtf8(c.message ? c.message : "");
    if (message.contains("%1")) message = message.arg(txt);
    if (c.message) EXPECT_EQ(r.err.trimmed(), message) << c.name;
  }
  EXPECT_TRUE(cli({"compare", Sample, badRef, good}).err.startsWith("The reference query bad.raq fails:\n  Row 1: "));
}
}  // namespace
