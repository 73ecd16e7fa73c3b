/*
 * Runs the grade and compare commands of zelqa-cli on the sample project, with the sample
 * submissions or with folders written for one test, and checks exit status, standard output,
 * standard error and report files. The status is 0 when the submissions are equal to the
 * reference, 1 when one is not or the batch is interrupted, and 2 for a usage or file error. Times
 * differ between runs, so the two withoutTimes functions remove them before reports are compared.
 * Tests that need a grader to crash name the files in ZELQA_TEST_GRADER_ABORT_ON, which the
 * program gets through its environment.
 */
#include "support/CliRunner.h"
#include "support/ProjectFixture.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <QProcessEnvironment>
#include <iterator>
#include <string>
#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace
// with QString and not move into the unnamed one below. With it a failed comparison shows the text
// of the strings.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {
const QString Sample = QStringLiteral(ZELQA_SAMPLE_RAP);
// Reference and Submissions are built from this string when the program starts, in the order of
// the definitions, so it must stay above them.
const QString Grading = QStringLiteral(ZELQA_SAMPLES_DIR "/grading");
const QString Reference = Grading + QStringLiteral("/reference.raq");
const QString Submissions = Grading + QStringLiteral("/submissions");

// The report without its time column, which varies from run to run.
QStringList withoutTimes(const QString &csv) {
  QStringList rows;
  // The report ends its rows with CRLF; the empty part after the last one is dropped.
  for (const QString &line : csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    QStringList fields = line.split(',');
    // The columns are name, verdict, missing, extra, counterexample, time and message, so the time
    // is field 5 counted from 0. A quoted message with a comma is cut into two fields, but they
    // lie behind the time and the join puts the comma back. A comma in the name would shift the
    // columns. Lines too short to have a time stay as they are.
    if (fields.size() > 5) fields.removeAt(5);
    rows << fields.join(',');
  }
  return rows;
}

TEST(GradeCommand, TheSampleSetIsGradedPastFailingAndEndlessSubmissions) {
  // The searches have as long as the queries: 2 s leave them ten times
  // what they take under the sanitizers, so a loaded machine still ends each.
  const CliResult r = cli({"grade", Sample, Reference, Submissions, "--timeout", "2", "--seed", "1"});
  // Not every submission is equal.
  ASSERT_EQ(r.code, 1) << r.err.toStdString();
  // The rows come in the order of the file names, whichever submission ends first. Where nothing
  // was compared, as with fails and not comparable, the counts are empty and not 0. The
  // counterexample column holds its number of rows.
  EXPECT_EQ(withoutTimes(r.out).join('\n').toStdString(),
            QStringList({
                "name,verdict,missing,extra,counterexample,message",
                "changes-grades.sql,fails,,,,Only a query can be compared: the text must be one SELECT statement",
                "correct-difference.raq,equal,0,0,,",
                "correct-not-exists.sql,equal,0,0,,",
                "count-all-courses.sql,different,0,3,4,",
                "difference-wrong-direction.raq,different,2,0,4,",
                "division-as-join.raq,different,0,3,4,",
                "ids-not-names.raq,not comparable,,,,\"Different columns: the reference yields StudentName, the submission StudentId\"",
                "missing-restriction.raq,different,2,0,6,",
                "never-ends.sql,fails,,,,Stopped after 2 s: the query ran too long",
                "no-assignment.raq,fails,,,,Row 1: Missed Assignment Symbol",
                "syntax-error.raq,fails,,,,\"Row 3: Unbalanced parentheses: 1 \"\")\"\" missing\"",
                "wrong-department.raq,different,2,2,6,",
                "wrong-join-condition.raq,different,0,3,4,",
            }).join('\n').toStdString());
  // The seed, one progress line per submission on stderr (in the order they
  // end), then the tally.
  EXPECT_EQ(r.err.count('\n'), 15) << r.err.toStdString();
  // The 15 lines are the seed, 13 submissions and the tally. Only the counter of the first
  // progress line is compared, because which submission ends first is not fixed.
  EXPECT_TRUE(r.err.startsWith("Generated databases: 5, seed 1\n[1/13] ")) << r.err.toStdString();
  EXPECT_TRUE(r.err.endsWith("\n13 graded: 2 equal, 6 different, 1 not comparable, 4 failing\n")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("] changes-grades.sql ... fails (")) << r.err.toStdString();
  // The submission that tried to change the grades changed nothing.
  EXPECT_EQ(projectRows(Sample, "SELECT count(*) FROM Enrollment WHERE Grade = 20"), QStringList{"0"});
}

TEST(GradeCommand, UnreadableSubmissionsFailAloneAndTheReferenceIsNoSubmission) {
  TempDir dir;
  // The reference lies in the folder that is graded, yet it must not show up as a submission: of
  // the five files written here three are graded, one is skipped and this one is left out.
  writeFile(dir.path("ref.raq"), "R<-Project(Restrict(Student,DeptId=1),StudentName)\n");
  // The byte E9 is an é in Latin-1. Followed by a line end it is no valid UTF-8, so the file is
  // refused although the byte is only in a comment.
  writeFile(dir.path("a-latin1.raq"), "// caf\xe9\nR<-Project(Student,StudentName)\n");
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end: three bytes and the six letters of SELECT make 9.
  writeFile(dir.path("b-binary.sql"), QByteArray("\x00\x01\x02SELECT", 9));
  // The extension in capitals must count as .sql.
  writeFile(dir.path("c-good.SQL"), "SELECT StudentName FROM Student WHERE DeptId = 1\n");
  writeFile(dir.path("notes.txt"), "not a query\n");
  const CliResult r = cli({"grade", Sample, dir.path("ref.raq"), dir.root(), "--format", "json"});
  ASSERT_EQ(r.code, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("skipped: notes.txt (not a .raq or .sql file)\n")) << r.err.toStdString();
  const QJsonObject report = QJsonDocument::fromJson(r.out.toUtf8()).object();
  EXPECT_EQ(report["reference"].toString(), "ref.raq");
  EXPECT_EQ(report["comparison"].toString(), "sets");
  const QJsonArray subs = report["submissions"].toArray();
  ASSERT_EQ(subs.size(), 3);
  EXPECT_EQ(subs[0].toObject()["name"].toString(), "a-latin1.raq");
  EXPECT_EQ(subs[0].toObject()["messages"].toArray(), QJsonArray{"The file is not UTF-8 text"});
  EXPECT_EQ(subs[0].toObject()["reason"].toString(), "unreadable");
  EXPECT_EQ(subs[1].toObject()["verdict"].toString(), "fails");
  // A skipped file is named in the report as well as on standard error, so a program that reads
  // only the JSON learns of it.
  EXPECT_EQ(report["skipped"].toArray(), QJsonArray{QJsonObject({{"name", "notes.txt"}, {"reason", "not a .raq or .sql file"}})});
  EXPECT_EQ(subs[2].toObject()["name"].toString(), "c-good.SQL");
  EXPECT_EQ(subs[2].toObject()["verdict"].toString(), "equal");
}

TEST(GradeCommand, CtrlCStopsTheBatchWithTheReportSoFar) {
  QProcess p;
  // One at a time, so that the submissions before the endless one are graded when it runs.
  p.start(QStringLiteral(ZELQA_CLI_PATH), {"grade", Sample, Reference, Submissions, "--timeout", "60", "--jobs", "1"});
  ASSERT_TRUE(p.waitForStarted());
  // Wait until the endless submission runs.
  QByteArray err;
  QElapsedTimer clock;
  clock.start();
  // A progress line can arrive in pieces, so the output is collected in err and the whole of it
  // searched again each time. The wait ends after 20 s, well before the 60 s at which the time
  // limit would stop the endless query by itself.
  while (!err.contains("never-ends.sql ...") && clock.elapsed() < 20000) {
    p.waitForReadyRead(200);
    err += p.readAllStandardError();
  }
  ASSERT_TRUE(err.contains("never-ends.sql ...")) << err.toStdString();
  ::kill(pid_t(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(20000));
  // The program must catch the signal and leave by its own exit; a process killed by SIGINT would
  // count as crashed and could not have written its report.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  err += p.readAllStandardError();
  // Eight file names sort before never-ends.sql, and with one job they are all graded by the time
  // it runs. The interrupted submission itself is not counted.
  EXPECT_TRUE(err.endsWith("Interrupted: 8 of 13 submissions graded\n")) << err.toStdString();
  const QString report = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(report.count("\r\n"), 9) << report.toStdString();  // the header and the eight graded before
}

TEST(CompareCommand, ExitStatusFollowsTheVerdict) {
  // One submission for each verdict: equal, different, not comparable and failing. The last three
  // share the status 1, so a script that needs to tell them apart has to read the output.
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
      "Counterexample: 4 rows of 60 (1-minimal: removing any one row, with the rows that reference it, makes the "
      "results equal; ");
  // Only the start is compared: what follows "results equal; " is left open here, and the part on
  // the counterexample is checked separately below.
  EXPECT_TRUE(r.out.startsWith(expected)) << r.out.toStdString();
  // The course and the department that the rows reference are there too.
  const QString counterexample = QStringLiteral(
      "  Every foreign key holds on it: a row is kept only with the rows it references.\n"
      "  Course:\n"
      "    CourseId  Title         Credits  DeptId  ProfId\n"
      "    --------  ------------  -------  ------  ------\n"
      "    EC210     Econometrics  5        5       NULL\n"
      "  Department (kept for the foreign keys):\n"
      "    DeptId  DeptName   Building\n"
      "    ------  ---------  ------------\n"
      "    5       Economics  Keynes Tower\n"
      "  Enrollment:\n"
      "    StudentId  CourseId  Semester  Grade\n"
      "    ---------  --------  --------  -----\n"
      "    7          EC210     2023-S    10.5\n"
      "  Student:\n"
      "    StudentId  StudentName   City    BirthDate   DeptId\n"
      "    ---------  ------------  ------  ----------  ------\n"
      "    7          Louis Michel  Annecy  2003-12-14  5\n"
      "  Empty: Professor\n"
      "  On these rows the reference gives 1 row, yours gives 0 rows:\n"
      "    missing from yours: Louis Michel\n"
      "  The reference's result on it (1 row):\n"
      "    StudentName\n"
      "    ------------\n"
      "    Louis Michel\n"
      "  The submission's result on it (0 rows):\n"
      "    StudentName\n"
      "    -----------\n");
  // The four rows of the counterexample are one each of Course, Department, Enrollment and
  // Student. The difference may run the other way than on the sample data: there the submission
  // has three rows too many, here it lacks one.
  EXPECT_TRUE(r.out.contains(counterexample)) << r.out.toStdString();
}

TEST(CompareCommand, AStoredReferenceAndJson) {
  TempDir dir;
  // This keeps the students with exactly two CS courses, while the stored query wants those who
  // took all of them. So the result has rows to spare and rows it lacks, and both lists of the
  // report are filled.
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
  // The size the report states has to be the number of rows it really lists, added up over the
  // tables.
  int rows = 0;
  for (const QJsonValue &t : cx["tables"].toArray()) rows += t.toObject()["rows"].toArray().size();
  EXPECT_EQ(rows, cx["size"].toInt());
  // Students 1 and 4 took the three courses; 3 and 10 took two of them.
  EXPECT_EQ(o["missing"].toArray(), QJsonArray({QJsonArray{1}, QJsonArray{4}}));
  // Each row is an array of its column values, even with a single column, and the ids are JSON
  // numbers and not strings.
  EXPECT_EQ(o["extra"].toArray(), QJsonArray({QJsonArray{3}, QJsonArray{10}}));
}

TEST(CompareCommand, UsageAndFileErrors) {
  TempDir dir;
  const QString good = Submissions + "/correct-not-exists.sql";
  // The text is a valid query; the file is refused for its extension alone.
  const QString txt = writeFile(dir.path("q.txt"), "SELECT 1");
  // The relation does not exist, so this reference compiles into an error. A failing reference
  // ends with 2, where a failing submission gives 1, since there is nothing left to compare with.
  const QString badRef = writeFile(dir.path("bad.raq"), "R<-Project(Nothing,A)");
  const struct {
    const char *name;
    QStringList args;
    // With nullptr only the status and the presence of some message are checked; otherwise the
    // whole of standard error must match.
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
    // The path is known only when the test runs. Messages without the mark are left alone, since
    // QString::arg prints a warning when it finds none.
    if (message.contains("%1")) message = message.arg(txt);
    if (c.message) EXPECT_EQ(r.err.trimmed(), message) << c.name;
  }
  EXPECT_TRUE(cli({"compare", Sample, badRef, good}).err.startsWith("The reference query bad.raq fails:\n  Row 1: "));
}
}  // namespace

namespace {
// A report without what varies from run to run (times).
QJsonValue withoutTimes(QJsonValue v) {
  // Arrays and objects are rebuilt from the inside out, so a time is removed at any depth;
  // numbers, strings and the like come back unchanged.
  if (v.isArray()) {
    QJsonArray a;
    for (const QJsonValue &e : v.toArray()) a.append(withoutTimes(e));
    return a;
  }
  if (!v.isObject()) return v;
  QJsonObject o;
  const QJsonObject in = v.toObject();
  for (auto it = in.begin(); it != in.end(); ++it)
    if (it.key() != QLatin1String("time")) o.insert(it.key(), withoutTimes(it.value()));
  return o;
}

TEST(GradeCommand, TheReportDoesNotDependOnTheNumberOfJobs) {
  // A search cut short by its time limit keeps whatever it had reached, which
  // depends on the machine's load; the limit must be one no search here reaches
  // even in a sanitizer build with eight jobs, so only never-ends.sql meets it.
  const QStringList args{"grade", Sample, Reference, Submissions, "--timeout", "10", "--seed", "5", "--format", "json"};
  const CliResult one = cli(args + QStringList{"--jobs", "1"});
  const CliResult eight = cli(args + QStringList{"--jobs", "8"});
  ASSERT_EQ(one.code, 1) << one.err.toStdString();
  ASSERT_EQ(eight.code, 1) << eight.err.toStdString();
  const QJsonValue a = withoutTimes(QJsonDocument::fromJson(one.out.toUtf8()).object());
  const QJsonValue b = withoutTimes(QJsonDocument::fromJson(eight.out.toUtf8()).object());
  // Two empty reports would also be equal to each other, so the number of submissions is checked
  // first.
  EXPECT_EQ(a.toObject()["submissions"].toArray().size(), 13);
  // QJsonObject keeps its keys sorted, so the order in which they were inserted makes no
  // difference in the text. The order of the submissions does: with eight jobs they must still be
  // listed as with one, not as they ended.
  EXPECT_EQ(QJsonDocument(a.toObject()).toJson().toStdString(), QJsonDocument(b.toObject()).toJson().toStdString());
}

TEST(GradeCommand, AHostileFolderIsGradedToTheEnd) {
  TempDir dir;
  writeFile(dir.path("a-pragma.sql"), "PRAGMA hard_heap_limit=100000\n");
  // Asks for a million random bytes for each pair of rows of the two tables and joins them into
  // one string, so memory runs out long before there is a result.
  writeFile(dir.path("b-memory.sql"), "SELECT length(group_concat(randomblob(1000000))) AS StudentName FROM Enrollment, Student\n");
  // Not the text of another file here: a copy would share that file's grade, never being sent to a grader.
  writeFile(dir.path("c-crash.sql"), "SELECT StudentId FROM Student\n");
  // Names the two students by their ids, which is right for the sample data only. The run below
  // passes --generated 0, so the submission is compared on no other data and counts as equal.
  writeFile(dir.path("d-right.sql"), "SELECT StudentName FROM Student WHERE StudentId IN (1, 4)\n");
  // The name starts with an escape sequence that would turn a terminal red. The program has to
  // print the byte as the four characters \x1b; that the raw byte never reaches standard error is
  // checked at the end.
  writeFile(dir.path("\x1b[31mred.sql"), "SELECT StudentName FROM Student\n");
  {
    // A name that is not UTF-8, made from its bytes.
    const QByteArray raw = dir.path("caf").toUtf8() + "\xe9.sql";
    // Opened by its bytes with the system call, because a QString would be encoded as UTF-8 on the
    // way to the file system and the lone E9 would be lost.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // 32 is the length of the text with its line end and without the final zero.
    ASSERT_EQ(::write(fd, "SELECT StudentName FROM Student\n", 32), 32);
    ::close(fd);
  }
  writeFile(dir.path("notes.txt"), "no query\n");
  // Reading /dev/zero never comes to an end, so this link must be skipped before anything is read
  // from it.
  ASSERT_EQ(::symlink("/dev/zero", dir.path("zero.sql").toUtf8().constData()), 0);
  ASSERT_EQ(::symlink("/etc/hostname", dir.path("outside.sql").toUtf8().constData()), 0);
  // Opening a FIFO for reading blocks until someone opens it for writing, which nobody does here:
  // the command would hang if it tried.
  ASSERT_EQ(::mkfifo(dir.path("fifo.sql").toUtf8().constData(), 0600), 0);
  // In the child process that grades it, c-crash.sql makes the grader abort.
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Set in the environment of this one process, so the other tests are not affected.
  env.insert("ZELQA_TEST_GRADER_ABORT_ON", "c-crash.sql");
  p.setProcessEnvironment(env);
  // The time limit is well above what the memory cap takes to reach even in a
  // slow sanitizer build on a loaded machine, so the cap is what stops b-memory.sql.
  p.start(QStringLiteral(ZELQA_CLI_PATH), {"grade", Sample, Reference, dir.root(), "--timeout", "120", "--generated", "0"});
  ASSERT_TRUE(p.waitForFinished(600000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput()), err = QString::fromUtf8(p.readAllStandardError());
  EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
  // The skipped files have no row here. The two submissions that select every name return twelve,
  // of which two are right, hence 0 missing and 10 extra. Signal 6 is SIGABRT, and a crash costs
  // only the submission that caused it: d-right.sql comes after it and is still graded.
  EXPECT_EQ(withoutTimes(out).join('\n').toStdString(),
            QStringList({
                "name,verdict,missing,extra,counterexample,message",
                "\\x1b[31mred.sql,different,0,10,1,",
                "a-pragma.sql,fails,,,,Only a query can be compared: the text must be one SELECT statement",
                "b-memory.sql,fails,,,,the query used too much memory",
                "c-crash.sql,fails,,,,the submission stopped the grader (signal 6)",
                "caf\\xe9.sql,different,0,10,1,",
                "d-right.sql,equal,0,0,,",
            }).join('\n').toStdString());
  // Each line is looked for by itself, since the order of the progress lines depends on which
  // submission ends first.
  for (const char *line : {"skipped: fifo.sql (not a regular file (a FIFO, a device or a socket))\n",
                           "skipped: notes.txt (not a .raq or .sql file)\n", "skipped: outside.sql (a link that leaves the folder)\n",
                           "skipped: zero.sql (a link that leaves the folder)\n", "\\x1b[31mred.sql ... different (",
                           "6 graded: 1 equal, 2 different, 0 not comparable, 3 failing, 4 skipped\n"})
    EXPECT_TRUE(err.contains(line)) << line << "\n" << err.toStdString();
  EXPECT_FALSE(err.contains('\x1b')) << err.toStdString();
}

// Where `name` would be graded, the grader's process aborts (names separated by '/').
struct TAbortOn {
  // Changes the environment of the test process, which the programs started by cli() inherit. The
  // destructor clears it even when an assertion leaves the test early; otherwise graders in later
  // tests would abort too.
  explicit TAbortOn(const QByteArray &names) { qputenv("ZELQA_TEST_GRADER_ABORT_ON", names); }
  ~TAbortOn() { qunsetenv("ZELQA_TEST_GRADER_ABORT_ON"); }
};

TEST(GradeCommand, IdenticalSubmissionsAreGradedOnceAndAlike) {
  // Gives an empty text for a file that cannot be opened. The assertion below then stops the test,
  // because empty texts would all count as copies of one another.
  auto sampleText = [](const char *name) {
    QFile f(Submissions + "/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray right = sampleText("correct-not-exists.sql"), wrong = sampleText("division-as-join.raq"),
                   broken = sampleText("syntax-error.raq");
  ASSERT_FALSE(right.isEmpty() || wrong.isEmpty() || broken.isEmpty());
  // The abort list names the copies b, d and f, which would crash if they
  // went to a grader; g and h, which must go to one; and x, whose crash
  // fails its copy y alike.
  const struct {
    const char *name;
    QByteArray text;
    // True for the files whose result must be a crash. The copies b, d and f are on the abort list
    // and still false here: they take over the grade of the first file with their text. For y it
    // is the reverse: it is not on the list and fails only through x.
    bool crashes;
  } files[] = {
      {"a-right.sql", right, false},
      {"b-right.sql", right, false},
      {"c-wrong.raq", wrong, false},
      {"d-wrong.raq", wrong, false},
      {"e-fails.raq", broken, false},
      {"f-fails.raq", broken, false},
      {"g-fails.sql", broken, true},  // the same text of another kind
      {"h-right.sql", right + " ", true},  // the same answer, but not the same text
      {"x-crash.sql", "SELECT StudentName FROM Student\n", true},  // the first of its text, which crashes ...
      {"y-crash.sql", "SELECT StudentName FROM Student\n", true},  // ... and so fails its copy alike
  };
  TempDir dir;
  for (const auto &f : files) writeFile(dir.path(f.name), f.text);
  // Has to live until the last command has run. The slash can separate the names because no file
  // name contains one.
  TAbortOn abort("b-right.sql/d-wrong.raq/f-fails.raq/g-fails.sql/h-right.sql/x-crash.sql");
  // Both commands get the same seed and limit; with another seed the generated databases, and so
  // the counterexamples, could differ.
  const QStringList options{"--timeout", "10", "--seed", "3"};
  // Removes the times and the given keys and returns the rest as text, so that a single grade from
  // compare and an entry from grade can be compared directly.
  auto withoutKeys = [](QJsonObject o, const QStringList &keys) {
    for (const QString &k : keys) o.remove(k);
    return QJsonDocument(withoutTimes(o).toObject()).toJson().toStdString();
  };
  // Each graded alone, in the command's own process.
  std::string alone[std::size(files)];
  for (size_t i = 0; i < std::size(files); ++i) {
    // There is no grade to compare with for these: the batch must report a crash, which is checked
    // separately below.
    if (files[i].crashes) continue;
    const CliResult r = cli(QStringList{"compare", Sample, Reference, dir.path(files[i].name), "--format", "json"} + options);
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    ASSERT_FALSE(o.isEmpty()) << files[i].name << r.err.toStdString();
    // These four keys describe the whole comparison, and compare writes them beside the grade. In
    // the other direction the two counts are taken out of the batch's entries further down.
    alone[i] = withoutKeys(o, {"reference", "referenceKind", "seed", "generated"});
  }
  for (const char *jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const CliResult r = cli(QStringList{"grade", Sample, Reference, dir.root(), "--format", "json", "--jobs", jobs} + options);
    ASSERT_EQ(r.code, 1) << r.err.toStdString();
    const QJsonArray graded = QJsonDocument::fromJson(r.out.toUtf8()).object()["submissions"].toArray();
    // The loop uses the same index for the report and for the table, so the rows of files must
    // stay sorted by name, as the report is.
    ASSERT_EQ(graded.size(), int(std::size(files))) << r.out.toStdString();
    for (int i = 0; i < graded.size(); ++i) {
      const auto &f = files[i];
      const QJsonObject g = graded[i].toObject();
      EXPECT_EQ(g["name"].toString(), f.name);
      if (f.crashes) {
        EXPECT_EQ(g["reason"].toString(), "crashed") << f.name;
        EXPECT_EQ(g["messages"].toArray(), QJsonArray{"the submission stopped the grader (signal 6)"}) << f.name;
        continue;
      }
      EXPECT_EQ(withoutKeys(g, {"missingCount", "extraCount"}), alone[i]) << f.name;
    }
    // With four jobs the lines come in the order the submissions end, so only the run with one job
    // can be checked line by line.
    if (QByteArray(jobs) == "1") {
      // One at a time, a progress line each, in the folder's order, a copy's too.
      QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
      ASSERT_EQ(lines.size(), int(std::size(files)) + 2) << r.err.toStdString();
      for (int i = 0; i < int(std::size(files)); ++i)
        EXPECT_TRUE(lines.at(i + 1).startsWith(QStringLiteral("[%1/10] %2 ... ").arg(i + 1).arg(files[i].name)))
            << lines.at(i + 1).toStdString();
    }
  }
}

// A worker has the next submission in its pipe while it grades one. A text
// larger than the pipe must not be written while the worker writes a grade
// larger than the pipe too: each would wait for the other to read.
TEST(GradeCommand, ALargeSubmissionAfterALargeGradeIsGraded) {
  TempDir dir;
  // Twelve rows of 70 000 characters the reference does not give: a grade of megabytes.
  writeFile(dir.path("a-wide.sql"), "SELECT StudentName || replace(hex(zeroblob(35000)), '0', 'x') AS StudentName FROM Student\n");
  // The comment makes the text longer than the 65 536 bytes a Linux pipe holds by default without
  // changing what the query returns, so its row in the report equals that of c-short.sql.
  writeFile(dir.path("b-long.sql"), "-- " + QByteArray(100000, 'y') + "\nSELECT StudentName FROM Student\n");
  writeFile(dir.path("c-short.sql"), "SELECT StudentName FROM Student\n");
  for (const char *jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const CliResult r = cli({"grade", Sample, Reference, dir.root(), "--generated", "0", "--jobs", jobs});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    // The 35 000 zero bytes become 70 000 hexadecimal digits, which are appended to every name as
    // x. No name of a-wide.sql matches any more, so all twelve rows are extra and both right ones
    // are missing.
    EXPECT_EQ(withoutTimes(r.out).join('\n').toStdString(), QStringList({
                                                                "name,verdict,missing,extra,counterexample,message",
                                                                "a-wide.sql,different,2,12,1,",
                                                                "b-long.sql,different,0,10,1,",
                                                                "c-short.sql,different,0,10,1,",
                                                            })
                                                                .join('\n')
                                                                .toStdString());
  }
}

TEST(GradeCommand, ReportsPerSubmissionAndTheExitStatus) {
  TempDir dir, reports;
  writeFile(dir.path("one.sql"), "SELECT StudentName FROM Student WHERE StudentId IN (1, 4)\n");
  writeFile(dir.path("two.raq"), "R<-Project(Join(Division(Project(Enrollment,StudentId,CourseId),"
                                 "Project(Restrict(Course,DeptId=1),CourseId)),Student),StudentName)\n");
  // Both submissions are equal, one by naming the ids and one by writing out the division, so this
  // is the run that must end with 0.
  const CliResult equal = cli({"grade", Sample, Reference, dir.root(), "--generated", "0", "--reports", reports.root()});
  EXPECT_EQ(equal.code, 0) << equal.err.toStdString();
  // One wrong submission added to the same folder is enough to turn the status of the whole batch
  // into 1.
  writeFile(dir.path("three.sql"), "SELECT StudentName FROM Student\n");
  const CliResult different = cli({"grade", Sample, Reference, dir.root(), "--generated", "0", "--reports", reports.root()});
  EXPECT_EQ(different.code, 1) << different.err.toStdString();
  // The report's name is the full name of the submission with .txt behind it, so one.sql and
  // one.raq would not overwrite each other's report.
  QFile report(reports.path("three.sql.txt"));
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(report.readAll());
  EXPECT_TRUE(text.startsWith("Reference: reference.raq (algebra)\nSubmission: three.sql (SQL)\nVerdict: different"))
      << text.toStdString();
  // The report holds the counterexample too and not just the verdict.
  EXPECT_TRUE(text.contains("On these rows the reference gives ")) << text.toStdString();
  EXPECT_TRUE(QFile::exists(reports.path("one.sql.txt")));
  EXPECT_TRUE(QFile::exists(reports.path("two.raq.txt")));
}

TEST(GradeCommand, AnAssignmentGivesATableOfStudentsAndExercises) {
  TempDir dir;
  writeFile(dir.path("names.sql"), "SELECT StudentName FROM Student WHERE DeptId = 1\n");
  ASSERT_TRUE(QDir().mkpath(dir.path("students/ann")) && QDir().mkpath(dir.path("students/bob")));
  QFile ref(Reference);
  ASSERT_TRUE(ref.open(QIODevice::ReadOnly));
  const QByteArray reference = ref.readAll();
  // Ann hands in the text of the reference itself, so her result for this exercise must be equal.
  writeFile(dir.path("students/ann/takers.raq"), reference);
  // The name in capitals must still be matched to the exercise called names.
  writeFile(dir.path("students/ann/NAMES.sql"), "SELECT StudentName FROM Student WHERE DeptId = 1\n");
  // The exercise is found by the name without its extension, so an SQL file can answer an exercise
  // whose reference is algebra. Bob has no file for names, which the table shows as missing.
  writeFile(dir.path("students/bob/takers.sql"), "SELECT StudentName FROM Student\n");
  // names.sql and students are given without a directory and lie beside this file, so they must be
  // found from there.
  writeFile(dir.path("assignment.json"),
            QByteArray("{\"exercises\": {\"takers\": \"") + Reference.toUtf8() +
                "\", \"names\": \"names.sql\"}, \"submissions\": \"students\"}");
  const CliResult r = cli({"grade", Sample, dir.path("assignment.json"), "--generated", "0"});
  EXPECT_EQ(r.code, 1) << r.err.toStdString();
  // One row for each student's folder and one column for each exercise. The column names stands
  // before takers although the assignment lists them the other way round.
  EXPECT_EQ(r.out.toStdString(), "student,names,takers\r\nann,equal,equal\r\nbob,missing,different\r\n");
}
}  // namespace

namespace {
TEST(CompareCommand, ASubmissionThatIsNotUtf8Fails) {
  TempDir dir;
  // Apart from the one Latin-1 byte this is a valid query with the right column name, so the
  // encoding alone makes it fail.
  const QString sub = writeFile(dir.path("latin1.sql"), "SELECT 'caf\xe9' AS StudentName\n");
  const CliResult r = cli({"compare", Sample, Reference, sub, "--format", "json"});
  EXPECT_EQ(r.code, 1) << r.err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
  EXPECT_EQ(o["verdict"].toString(), "fails");
  EXPECT_EQ(o["reason"].toString(), "unreadable");
  EXPECT_EQ(o["messages"].toArray(), QJsonArray{"The file is not UTF-8 text"});
  // The kind comes from the extension, so it is known even though the text could not be read.
  EXPECT_EQ(o["kind"].toString(), "SQL");
  EXPECT_EQ(o["referenceKind"].toString(), "algebra");
}
}  // namespace
