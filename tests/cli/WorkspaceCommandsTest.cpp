/*
 * Runs the command-line program on the sample project and on small projects made for one test, and
 * compares exit codes, stdout and stderr with what check and run should give; a few cases cover
 * the options of other commands. Most tests use cli, which returns all three results at once;
 * those that send a signal or limit memory start the program through QProcess. The exit codes tell
 * the stages apart: 0 for success, 1 when a query fails or is interrupted, 2 for wrong usage or a
 * file that cannot be used. The sample project is only read, and tests that write use a TempDir of
 * their own, so they do not depend on their order.
 */
#include "support/CliRunner.h"
#include "support/ProjectFixture.h"
#include "support/TempDir.h"

#include "project/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>

// googletest finds this function through the namespace of QString, the global one, so it must stay
// outside the unnamed namespace below. With it, a failed comparison shows the text instead of a
// list of character codes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That call has an
// #if of its own because a preprocessor without __has_feature could not parse it, even behind a
// defined() on the same line.
#define ZELQA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELQA_UNDER_ASAN 1
#endif
#endif

namespace {
const QString Sample = QStringLiteral(ZELQA_SAMPLE_RAP);

// A missing folder gives an empty list, and a loop over that would pass without checking anything;
// the first test therefore asserts that there are files.
QStringList sampleQueries() {
  QStringList files;
  const QDir dir(QStringLiteral(ZELQA_SAMPLES_DIR "/queries"));
  for (const QString &f : dir.entryList({QStringLiteral("*.raq")}, QDir::Files, QDir::Name)) files << dir.filePath(f);
  return files;
}

// Hands back what writeFile returns, which the tests use as the path of the new file.
QString write(const TempDir &dir, const QString &name, const QString &text) {
  return writeFile(dir.path(name), text.toUtf8());
}

TEST(CheckCommand, EverySampleQueryCompilesSilently) {
  const QStringList files = sampleQueries();
  ASSERT_FALSE(files.isEmpty());
  for (const QString &f : files) {
    const CliResult r = cli({"check", Sample, f});
    EXPECT_EQ(r.code, 0) << f.toStdString() << r.err.toStdString();
    // A query without faults prints nothing at all in the table form, not even a confirmation.
    EXPECT_EQ(r.out, "") << f.toStdString();
  }
}

TEST(CheckCommand, PrintsEachMessageWithItsEditorRow) {
  TempDir dir;
  // The comment and the empty line count as rows, so the fault is in row 4 although it is in the
  // second statement.
  const QString q = write(dir, "bad.raq",
                          "// first a good line\nr1<-Restrict(Student,City='Lyon')\n\nr2<-Project(Nowhere,City)\n");
  const CliResult r = cli({"check", Sample, q});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Row 4: The First Parameter must be a relation, a variable or an algebraic expression: \"Nowhere\" is not a "
          "table, view or variable of this project\n");
}

// The place of a message is data: its editor row and the culprit's columns
// (from 1, the last included), beside the text the table form prints.
TEST(CheckCommand, JsonMessagesCarryRowRangeAndKind) {
  TempDir dir;
  // "r2<-Project(" takes columns 1 to 12 and the two spaces 13 and 14, so the seven letters of
  // Nowhere stand in columns 15 to 21.
  const QString q = write(dir, "bad.raq", "// first\nr1<-Restrict(Student,City='Lyon')\n\nr2<-Project(  Nowhere,City)\n");
  CliResult r = cli({"check", Sample, q, "--format", "json"});
  EXPECT_EQ(r.code, 1);
  const QJsonObject expected{
      {"row", 4},
      {"range", QJsonObject{{"from", 15}, {"to", 21}}},
      {"kind", "error"},
      {"text", "Row 4: The First Parameter must be a relation, a variable or an algebraic expression: \"Nowhere\" is not a "
          "table, view or variable of this project"}};
  // Comparing parsed objects ignores the order of keys and the spacing, but an extra key or a
  // second message would fail.
  EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object(), (QJsonObject{{"messages", QJsonArray{expected}}}))
      << r.out.toStdString();
  // Without messages the array is still there, only empty, so a reader of the JSON needs no
  // special case.
  r = cli({"check", Sample, write(dir, "good.raq", "r1<-Restrict(Student,City='Lyon')\n"), "--format", "json"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object(), (QJsonObject{{"messages", QJsonArray{}}}));
}

TEST(RunCommand, EverySampleQueryRunsInJson) {
  for (const QString &f : sampleQueries()) {
    SCOPED_TRACE(f.toStdString());
    const CliResult r = cli({"run", Sample, f, "--format", "json", "--seed", "7"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // The keys must be present for every query, even where their value is empty.
    for (const char *key : {"messages", "columns", "rows", "labels", "details", "tree", "plan"})
      EXPECT_TRUE(doc.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(doc.value("messages").toArray().isEmpty());
    // The label has to agree with the rows really written. Its number has no padding, unlike the
    // two digits in the lines of "details".
    EXPECT_EQ(doc.value("labels").toObject().value("LLignes").toString(),
              "Rows : " + QString::number(doc.value("rows").toArray().size()));
    EXPECT_EQ(doc.value("tree").toArray().size(), 1);
  }
}

TEST(RunCommand, AlgebraJsonCarriesRowsDetailsAndTree) {
  const CliResult r = cli({"run", Sample, ZELQA_SAMPLES_DIR "/queries/variables.raq", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
  const QJsonArray columns = doc.value("columns").toArray();
  ASSERT_EQ(columns.size(), 2);
  EXPECT_EQ(columns.at(0).toObject().value("Name").toString(), "StudentName");
  EXPECT_EQ(columns.at(1).toObject().value("Name").toString(), "Average");
  const QJsonArray details = doc.value("details").toArray();
  ASSERT_EQ(details.size(), 2 + 4);
  EXPECT_EQ(details.at(0).toString(), "Details");
  // The line ends with a time that changes from run to run, so only the part before it is
  // compared.
  EXPECT_TRUE(details.at(2).toString().startsWith("Variable : CSDept\tRows : 01\tColumns : 03\tTime : "));
  // The node's columns follow its name after a carriage return.
  EXPECT_EQ(doc.value("tree").toArray().at(0).toObject().value("Text").toString(), "0: project\rStudentName,Average");
  // An algebra run keeps the "plan" key, but with nothing in it.
  EXPECT_TRUE(doc.value("plan").toArray().isEmpty());
}

TEST(RunCommand, SqlFromStdinAsCsvWithMessageAndPlanOnStderr) {
  TempDir dir;
  // Each row tries one CSV rule: plain text as it is, a comma that calls for quotes, a quote that
  // is doubled, and a NULL that becomes an empty field.
  const QString project = makeProject(dir, "CREATE TABLE t (a INTEGER, b TEXT);"
                                           "INSERT INTO t VALUES (1,'plain'),(2,'with, comma'),(3,'say \"hi\"'),(4,NULL);");
  // "-" reads the query from stdin, which has no file suffix to tell the kind by, so --kind is
  // given.
  const CliResult r = cli({"run", project, "-", "--kind", "sql", "--format", "csv"}, "SELECT a, b FROM t ORDER BY a;\n");
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, "a,b\r\n1,plain\r\n2,\"with, comma\"\r\n3,\"say \"\"hi\"\"\"\r\n4,\r\n");
  // The counts, the plan and the closing message go to stderr, so stdout holds nothing but CSV and
  // can be piped on.
  EXPECT_TRUE(r.err.contains("Rows : 4\nColumns : 2\n"));
  EXPECT_TRUE(r.err.contains("ID : ") && r.err.contains("\tDetail : SCAN t"));
  EXPECT_TRUE(r.err.contains("  Query executed successfully with 4 returned rows.\n"));
}

TEST(RunCommand, SqlScriptRunsEveryStatementAndStopsAtTheFirstError) {
  TempDir dir;
  const QString project = makeProject(dir, "");
  const QString script = write(dir, "script.sql",
                               "CREATE TABLE s (a int);\nINSERT INTO s VALUES (1);\nINSERT INTO s VALUES (2);\n");
  CliResult r = cli({"run", project, script});
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("  TABLE S created successfully.\n"));
  EXPECT_EQ(r.out.count("  Data inserted successfully in s\n"), 2);
  EXPECT_EQ(projectRows(project, "SELECT a FROM s ORDER BY a"), (QStringList{"1", "2"}));

  r = cli({"run", project, "-", "--kind", "sql", "--format", "json"}, "INSERT INTO s VALUES (3); INSERT INTO nope VALUES (1);");
  EXPECT_EQ(r.code, 1);
  const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
  // Each statement's outcome is a note; the error names the failing statement's row.
  const QJsonArray messages = doc.value("messages").toArray();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_EQ(messages.at(0).toObject().value("kind"), "note");
  // The text goes on with a part that is not fixed here, so the comparison stops at the
  // parenthesis.
  EXPECT_TRUE(messages.at(0).toObject().value("text").toString().startsWith("statement 1 of 2: 1 row inserted ("));
  // Both statements stand on one line, so the failing one is in row 1 too. The range is null, as
  // the message names no columns.
  const QJsonObject noTable{{"row", 1}, {"range", QJsonValue::Null}, {"kind", "error"}, {"text", "Row 1: no such table: nope"}};
  EXPECT_EQ(messages.at(1).toObject(), noTable);
  EXPECT_EQ(doc.value("details").toArray().size(), 1);
  // Two rows from the script file and one from here: the first INSERT is kept although the next
  // statement fails.
  EXPECT_EQ(projectRows(project, "SELECT count(*) FROM s"), QStringList{"3"});
}

// Cells are written as SQLite holds them: numbers as numbers, BLOBs in
// hexadecimal, text escaped (bytes that are not UTF-8 as U+FFFD).
TEST(RunCommand, CsvAndJsonWriteEachCellByItsStorageClass) {
  TempDir dir;
  // The column has no declared type, so SQLite converts nothing and each value keeps its own
  // storage class. The product 1e300*1e300 overflows to infinity, and the CAST puts the byte FF,
  // which is not valid UTF-8, into a text.
  const QString project = makeProject(dir, "CREATE TABLE c (v);"
                                           "INSERT INTO c VALUES (42),(-2.5),('a\"b\\c\n\t'),(NULL),(x'00FF41'),"
                                           "(CAST(x'41FF42' AS TEXT)),(1e300*1e300),('é');");
  const QByteArray select = "SELECT v FROM c ORDER BY rowid;";
  CliResult r = cli({"run", project, "-", "--kind", "sql", "--format", "json"}, select);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
  // The infinity becomes null just as the NULL does, because JSON has no number for it.
  const QJsonArray expected{QJsonArray{42}, QJsonArray{-2.5}, QJsonArray{"a\"b\\c\n\t"}, QJsonArray{QJsonValue()},
                            QJsonArray{"00FF41"}, QJsonArray{QString::fromUtf8("A\xEF\xBF\xBD" "B")},
                            QJsonArray{QJsonValue()}, QJsonArray{QString::fromUtf8("é")}};
  EXPECT_EQ(doc.value("rows").toArray(), expected) << r.out.toStdString();
  EXPECT_EQ(doc.value("labels").toObject().value("LLignes").toString(), "Rows : 8");
  // Parsed values no longer show how a number was written, so the raw output is looked at as well.
  EXPECT_TRUE(r.out.contains("[42],[-2.5],")) << "numbers as SQLite wrote them";

  r = cli({"run", project, "-", "--kind", "sql", "--format", "csv"}, select);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // The NULL is the only field of its row and leaves an empty line. The backslash stays as it is;
  // only the quote is doubled, and the whole field is quoted.
  EXPECT_TRUE(r.out.startsWith("v\r\n42\r\n-2.5\r\n\"a\"\"b\\c\n\t\"\r\n\r\n00FF41\r\n")) << r.out.toStdString();
}

// Numbers are held in binary and written as SQLite's own text of them: every
// cell of CSV and JSON reads as sqlite3_column_text gives it, whether the
// rows stream out or the tab holds them (a query before another statement).
TEST(RunCommand, NumbersAreWrittenAsSqliteText) {
  // The rows hold the ends of the 64-bit range, a negative zero, both infinities and fractions
  // with no exact binary form; 300 computed rows follow. The largest integer among those, 300 to
  // the seventh power, is about 2.2e17 and still fits 64 bits.
  const QString script = QStringLiteral(
      "CREATE TABLE m (r REAL, i INTEGER, v, t TEXT);"
      "INSERT INTO m VALUES (0.1, 1, 0.1, 'a,b'), (-0.0, -9223372036854775808, 1e16, 'x'),"
      " (1.5e-7, 9223372036854775807, x'00FF', NULL), (123456789012345678, 0, 'e', ''), (3, -1, -1e308 * 10, 'y'),"
      " (1.0 / 3, 255, 19.99, 'z'), (1e308 * 10, 128, 2.5e-300, 'w'), (0.1 + 0.2, -129, 100, '1.0');"
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 300)"
      " INSERT INTO m SELECT x * 0.01, x * x * x * x * x * x * x, x / 7.0, 'r' || x FROM c;");
  // `csv` is the whole expected output, header included. `json` collects only the rows, without
  // the outer brackets, to be looked for inside the document.
  QString csv = QStringLiteral("r,i,v,t\r\n"), json;
  {
    // The reference: the same script in a database in memory, read through SQLite's own functions
    // and not through the program.
    SqliteDatabase db;
    db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.exec(script);
    SqliteStatement st(db, QStringLiteral("SELECT * FROM m ORDER BY rowid"));
    sqlite3_stmt *h = st.handle();
    while (st.step()) {
      json += json.isEmpty() ? QStringLiteral("[") : QStringLiteral(",[");
      for (int c = 0; c < 4; ++c) {
        // The type is asked for first, because sqlite3_column_text may convert the value, and
        // after a conversion the reported type is undefined. For a NULL the text pointer is null,
        // which gives an empty string.
        const int type = sqlite3_column_type(h, c);
        QString text = type == SQLITE_BLOB ? QString::fromLatin1(QByteArray(static_cast<const char *>(sqlite3_column_blob(h, c)),
                                                                            sqlite3_column_bytes(h, c)).toHex().toUpper())
                                           : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(h, c)));
        if (c) csv += QLatin1Char(',');
        // Quoting for commas alone is enough, as no text in the script contains a quote or a line
        // break. A value added there with one of these would need more here, in the JSON branch
        // too.
        csv += text.contains(QLatin1Char(',')) ? QLatin1Char('"') + text + QLatin1Char('"') : text;
        if (c) json += QLatin1Char(',');
        const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
        // SQLite writes infinities as Inf and -Inf. CSV keeps that text, while JSON gets null.
        json += type == SQLITE_NULL || text.endsWith(QLatin1String("Inf")) ? QStringLiteral("null")
                : number                                                   ? text
                                                                           : QLatin1Char('"') + text + QLatin1Char('"');
      }
      csv += QStringLiteral("\r\n");
      json += QLatin1Char(']');
    }
  }
  TempDir dir;
  const QString project = makeProject(dir, script);
  // The second script puts a statement after the query, so its rows are held instead of streamed.
  // The added table is temporary, so the project's data stay the same for the next run.
  for (const QByteArray &sql : {QByteArray("SELECT * FROM m ORDER BY rowid"),
                                QByteArray("SELECT * FROM m ORDER BY rowid;\nCREATE TEMP TABLE z (a);")}) {
    SCOPED_TRACE(sql.toStdString());
    CliResult r = cli({"run", project, "-", "--kind", "sql", "--format", "csv"}, sql);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, csv);
    r = cli({"run", project, "-", "--kind", "sql", "--format", "json"}, sql);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The raw text is searched because parsing would round the numbers and hide a difference in
    // their digits.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\"rows\":[") + json + QStringLiteral("],\"messages\":"))) << r.out.toStdString();
  }
}

// The rows of CSV and JSON go out as the statement yields them: a result
// that cannot be held in the memory the process may use is written whole.
// Held, these rows take about 340 MB.
TEST(RunCommand, CsvAndJsonStreamTheirRows) {
#ifdef ZELQA_UNDER_ASAN
  GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#else
  TempDir dir;
  const QString sql = write(dir, QStringLiteral("big.sql"),
                            QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 3000000) "
                                           "SELECT x, printf('%.100c','a') AS t FROM c"));
  // Returns the number of bytes written to stdout and puts stderr into `err`. wc does the
  // counting, so the test itself never holds the output. The limit is in KiB, about 256 MB, and
  // applies to what the shell starts. The paths go in as $0 to $2 and need no quoting. The
  // pipeline ends with the status of wc, so a failure shows in the count and the text, not in an
  // exit code.
  const auto run = [&](const char *format, QString &err) {
    QProcess p;
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("ulimit -v 250000; \"$0\" run \"$1\" \"$2\" --format $3 | wc -c"),
             QStringLiteral(ZELQA_CLI_PATH), Sample, sql, QString::fromLatin1(format)});
    // ASSERT_TRUE cannot be used here, as it returns without a value and this lambda returns a
    // number.
    EXPECT_TRUE(p.waitForFinished(120000));
    err = QString::fromUtf8(p.readAllStandardError());
    return p.readAllStandardOutput().trimmed().toLongLong();
  };
  QString err;
  // A table needs every row before its first line: these do not fit. The
  // limit leaves the streaming formats room to spare and the table none,
  // whatever the libraries the program maps take of it.
  EXPECT_EQ(run("table", err), 0);
  EXPECT_TRUE(err.contains(QStringLiteral("There is not enough memory to hold the result"))) << err.toStdString();
  for (const char *format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    // A CSV row has 100 letters, a comma and CR LF, 103 bytes even without its number, so 3000000
    // rows make over 309 million. Output that stops well short of the end stays below the bound.
    // JSON rows are longer still.
    EXPECT_GT(run(format, err), 300000000);
    EXPECT_FALSE(err.contains(QStringLiteral("memory"))) << err.toStdString();
  }
#endif
}

TEST(RunCommand, UsageAndFileErrorsExitWithTwo) {
  TempDir dir;
  const QString txt = write(dir, "q.txt", "SELECT 1");
  const QString none = dir.path("none.sql"), noProject = dir.path("none.rap");
  // A .txt file without --kind would be refused by itself, so the seed cases also show that option
  // values are judged before the kind of the file.
  const struct {
    const char *name;
    QStringList args;
    QString err;
  } cases[] = {
      {"unknown kind of file", {"run", Sample, txt},
       "Cannot tell the kind of \"" + txt + "\": name a .raq or .sql file, or give --kind algebra|sql\n"},
      {"bad format", {"run", Sample, txt, "--kind", "sql", "--format", "xml"}, "--format must be table or csv or json, not \"xml\"\n"},
      {"bad kind", {"run", Sample, txt, "--kind", "prolog"}, "--kind must be algebra or sql, not \"prolog\"\n"},
      {"bad seed", {"run", Sample, txt, "--seed", "-1"}, "--seed needs a whole number of 0 or more, not \"-1\"\n"},
      {"the same seed rule for translate", {"translate", Sample, txt, "--seed", "x"},
       "--seed needs a whole number of 0 or more, not \"x\"\n"},
      {"missing query file", {"run", Sample, none}, "Cannot read " + none + ": No such file or directory\n"},
      {"missing project", {"run", noProject, txt, "--kind", "sql"}, "Project file not found: " + noProject + "\n"},
      {"check without query", {"check", Sample}, "Usage: zelqa-cli check PROJECT.rap QUERY.raq [--format table|json]\n"},
      {"an option of another command", {"check", Sample, txt, "--seed", "1"}, "Unknown option --seed for check\n"},
      {"a format check does not write", {"check", Sample, txt, "--format", "csv"}, "--format must be table or json, not \"csv\"\n"},
  };
  for (const auto &c : cases) {
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.code, 2) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
  // Here the text file is given as the project too; it exists and can be read but is no project.
  const CliResult notProject = cli({"run", txt, txt, "--kind", "sql"});
  EXPECT_EQ(notProject.code, 2);
  EXPECT_TRUE(notProject.err.startsWith("The specified file is corrupted or is not a correct DOR file")) << notProject.err.toStdString();
}

// A value is accepted or refused the same way by every command: choices in
// any ASCII case, the query kind by a suffix in any case.
TEST(RunCommand, OptionValuesMeanTheSameEverywhere) {
  TempDir dir;
  const QString upper = write(dir, "Q.RAQ", "r<-Project(Student,City)\n");
  // Save changes the project it is given, so it gets one of its own and the sample stays as it is.
  const QString project = makeProject(dir, "");
  const struct {
    const char *name;
    QStringList args;
  } cases[] = {
      {"run --format JSON", {"run", Sample, upper, "--format", "JSON"}},
      {"schema --format JSON", {"schema", Sample, "--format", "JSON"}},
      {"decompose --format Json", {"decompose", Sample, upper, "--format", "Json"}},
      {"run --kind SQL", {"run", Sample, "-", "--kind", "SQL"}},
      {"save of a .RAQ file", {"save", project, "q", upper}},
  };
  for (const auto &c : cases) {
    // Each command is given the same stdin, though only the case with "-" names it as its query.
    const CliResult r = cli(c.args, "SELECT 1;");
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.err.toStdString();
    // Only the form is checked, and the top of the document may be an object or an array. Table
    // text in its place would not parse.
    if (c.args.contains("--format")) EXPECT_TRUE(QJsonDocument::fromJson(r.out.toUtf8()).isObject() ||
                                                 QJsonDocument::fromJson(r.out.toUtf8()).isArray())
        << c.name;
  }
}

TEST(RunCommand, CtrlCInterruptsARunningStatement) {
  TempDir dir;
  const QString project = makeProject(dir, "");
  QProcess p;
  p.start(QStringLiteral(ZELQA_CLI_PATH), {"run", project, "-", "--kind", "sql", "--format", "csv"});
  ASSERT_TRUE(p.waitForStarted());
  p.write("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n;");
  ASSERT_TRUE(p.waitForBytesWritten(5000));
  // Closing the channel marks the end of the script on stdin.
  p.closeWriteChannel();
  // CSV rows stream while the endless statement runs: the first ones on
  // stdout show that it is running.
  ASSERT_TRUE(p.waitForReadyRead(20000));
  ASSERT_TRUE(p.readAllStandardOutput().startsWith("i\r\n1\r\n"));
  ::kill(pid_t(p.processId()), SIGINT);
  ASSERT_TRUE(p.waitForFinished(20000));
  // The signal must be handled: a process killed by it would be reported as CrashExit.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  // The same lines as the window's Messages list.
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError())
                  .startsWith("Row 1: interrupted\nInterrupted: the statement was stopped before it finished.\n"));
}
}  // namespace


// A result larger than the memory the process may use ends in a message, not a crash.
TEST(RunCommand, AResultBeyondTheMemoryLimitIsAMessage) {
#ifdef ZELQA_UNDER_ASAN
  GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#else
  TempDir dir;
  // 50 million rows of 100 letters are some 5 GB, far beyond the limit of 600000 KiB set below. No
  // format is given, so the rows are gathered for a table.
  const QString sql = write(dir, QStringLiteral("big.sql"),
                            QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 50000000) "
                                           "SELECT x, printf('%.100c','a') AS t FROM c"));
  QProcess p;
  // exec puts the program in the place of the shell, so the exit status read below is the
  // program's own and not one passed on by the shell.
  p.start(QStringLiteral("/bin/sh"),
          {QStringLiteral("-c"), QStringLiteral("ulimit -v 600000; exec \"$0\" run \"$1\" \"$2\""),
           QStringLiteral(ZELQA_CLI_PATH), Sample, sql});
  ASSERT_TRUE(p.waitForFinished(120000));
  // An allocation failure that nobody catches would abort the process, which shows as CrashExit.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("There is not enough memory to hold the result")));
#endif
}
