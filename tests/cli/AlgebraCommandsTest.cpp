// translate and decompose end to end, through the zelqa-cli program itself.
#include "support/CliRunner.h"
#include "support/ProjectFixture.h"

#include "core/ZelqaError.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Relation_1.Attribute_1 and Relation_2.Attribute_2 hold the same values, 1, 7 and 9, in a
// different order, so a join on them pairs each row with exactly one other. Both tables also have
// an Attribute_2, which forces the join to rename one of them: the expected SQL below calls the
// second Attribute_2_1.
const char *kSchema =
    "CREATE TABLE Relation_1(Attribute_1, Attribute_2);\n"
    "CREATE TABLE Relation_2(Attribute_2, Attribute_3);\n"
    "INSERT INTO Relation_1 VALUES (1,'a'),(7,'b'),(9,'c');\n"
    "INSERT INTO Relation_2 VALUES (7,'x'),(9,'y'),(1,'z');\n";

// The byte order mark, the CRLF line ends and the comment line are part of what the tests check:
// the query has to compile in spite of them. The character after \xBF must not be a hexadecimal
// digit, or the compiler would read it as part of the escape; J is none. The last line uses J, so
// its result depends on the first.
const QByteArray kTrace =
    "\xEF\xBB\xBFJ<-Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)\r\n"
    "// keep one attribute\r\n"
    "P<-Project(Restrict(J:T,T.Attribute_1>5),Attribute_1)\r\n";

// GoogleTest builds a new fixture object for each test, so no test sees a file that another one
// wrote.
class AlgebraCommandsTest : public ::testing::Test {
 protected:
  // Must stay above Rap: members are initialised in the order of their declaration, and
  // makeProject needs the directory.
  TempDir Dir;
  QString Rap = makeProject(Dir, QString::fromUtf8(kSchema));
  // A second call with the default name reuses the same path, so a test that needs two queries at
  // once has to pass a name.
  QString query(const QByteArray &text, const QString &name = QStringLiteral("q.raq")) {
    const QString path = Dir.path(name);
    writeFile(path, text);
    return path;
  }
};

TEST_F(AlgebraCommandsTest, TranslatePrintsTheSqlOfTheWholeQuery) {
  const QString file = query(kTrace);
  const CliResult r = cli({"translate", Rap, file, "--seed", "5"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.err, QString());
  QString masked = r.out;
  // The alias of the outer subquery is an O with a number the test does not fix, so O12 and O7
  // both become O# before the comparison. The unmasked text in r.out is kept, since that is what
  // runs on the project below.
  masked.replace(QRegularExpression(QStringLiteral("\\bO\\d+\\b")), QStringLiteral("O#"));
  EXPECT_EQ(masked.toStdString(),
            "SELECT DISTINCT Attribute_1 FROM (SELECT * FROM (SELECT R.Attribute_1 AS Attribute_1,R.Attribute_2 AS "
            "Attribute_2,S.Attribute_2 AS Attribute_2_1,S.Attribute_3 AS Attribute_3 FROM Relation_1 AS R JOIN "
            "Relation_2 AS S ON R.Attribute_1=S.Attribute_2 COLLATE NOCASE) As T WHERE T.Attribute_1>5 COLLATE "
            "NOCASE) As O#\n");
  // Both spellings of the option must be read alike, and the same seed must give the same text,
  // the alias number included.
  EXPECT_EQ(cli({"translate", Rap, file, "--seed=5"}).out, r.out);
  // Comparing text does not show that SQLite accepts it, so the SQL is run too. The join keeps 1,
  // 7 and 9, and the restriction to values above 5 leaves 7 and 9. The rows are sorted because a
  // SELECT without ORDER BY promises no order.
  QStringList rows = projectRows(Rap, r.out.trimmed());
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"7", "9"}));
}

TEST_F(AlgebraCommandsTest, FailuresGoToStandardError) {
  // Code 1 goes with a query that is wrong and code 2 with a command line that is wrong. Row
  // numbers leave out blank and comment lines: in the first case Project stands on the fourth line
  // of the text but is reported as row 2.
  const struct {
    const char *Name;
    QStringList Args;  // "@" stands for the project, "#" for the query file
    QByteArray Query;
    int Code;
    const char *Err;  // the first line of stderr
  } cases[] = {
      {"compile error with its row", {"translate", "@", "#"},
       "J<-Join(Relation_1:R,Relation_2:S)\n\n// x\nProject(J,Attribute_1)\n", 1,
       "Row 2: Missed Assignment Symbol"},
      {"translation error", {"translate", "@", "#"}, "R<-Difference(Relation_1,Relation_2)\n", 1,
       "The definition of the two relations is not the same"},
      {"division without attributes of its own", {"translate", "@", "#"},
       "R<-Division(Project(Relation_1,Attribute_1),Project(Relation_1,Attribute_1))\n", 1,
       "The first relation must have attributes that the second relation does not have."},
      {"empty query on decompose", {"decompose", "@", "#"}, "// nothing\n", 1,
       "Row 1: Can not compile an empty query"},
      {"missing argument", {"translate", "@"}, "", 2, "Usage: zelqa-cli translate PROJECT.rap QUERY.raq [--seed N]"},
      {"bad seed", {"translate", "@", "#", "--seed", "x"}, "R<-Project(Relation_1,Attribute_1)\n", 2,
       "--seed needs a whole number of 0 or more, not \"x\""},
      {"bad format", {"decompose", "@", "#", "--format", "xml"}, "R<-Project(Relation_1,Attribute_1)\n", 2,
       "--format must be table or json, not \"xml\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = query(c.Query);
    QStringList args;
    // The paths exist only once the fixture is built, so the table carries the two signs and they
    // are replaced here.
    for (const QString &a : c.Args) args << (a == "@" ? Rap : a == "#" ? file : a);
    const CliResult r = cli(args);
    EXPECT_EQ(r.code, c.Code);
    EXPECT_EQ(r.out, QString());
    // Only the first line is compared, so a message may go on with more lines without breaking a
    // case.
    EXPECT_EQ(r.err.section(QLatin1Char('\n'), 0, 0).toStdString(), c.Err);
  }
}

TEST_F(AlgebraCommandsTest, MissingFilesAreFileErrors) {
  const QString file = query("R<-Project(Relation_1,Attribute_1)\n");
  const CliResult noQuery = cli({"translate", Rap, Dir.path("none.raq")});
  EXPECT_EQ(noQuery.code, 2);
  EXPECT_TRUE(noQuery.err.startsWith(QStringLiteral("Cannot read %1: ").arg(Dir.path("none.raq"))))
      << noQuery.err.toStdString();
  // The query file is a good one here and below, so the project is the only thing that can fail.
  const CliResult noProject = cli({"decompose", Dir.path("none.rap"), file});
  EXPECT_EQ(noProject.code, 2);
  EXPECT_EQ(noProject.err, QStringLiteral("Project file not found: %1\n").arg(Dir.path("none.rap")))
      << noProject.err.toStdString();
  // This file exists but is no SQLite database, which must give another message than a path that
  // leads nowhere.
  writeFile(Dir.path("text.rap"), "not a database at all");
  const CliResult notProject = cli({"translate", Dir.path("text.rap"), file});
  EXPECT_EQ(notProject.code, 2);
  EXPECT_TRUE(notProject.err.startsWith(QStringLiteral("The specified file is corrupted or is not a correct DOR file")))
      << notProject.err.toStdString();
}

TEST_F(AlgebraCommandsTest, DecomposeListsTheOperationsOfTheLastLine) {
  const QString file = query(kTrace);
  const CliResult r = cli({"decompose", Rap, file, "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // Text that is not JSON gives an empty array here, and the size check below then prints what the
  // command wrote.
  const QJsonArray operations = QJsonDocument::fromJson(r.out.toUtf8()).array();
  const struct {
    int Level, Parent;
    const char *Name, *Alias, *Expression;
    // A parameter of type operation holds the Id of another row as text: "1" under project means
    // the restrict, "2" under restrict the join. The alias T belongs to the join, because the
    // restriction names its input J:T, and J itself is replaced by its definition throughout.
    QList<QPair<QString, QString>> Params;
  } expected[] = {
      {0, -1, "project", "",
       "Project(Restrict(Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2):T,T.Attribute_1>5),Attribute_1)",
       {{"1", "operation"}, {"Attribute_1", "attribute"}}},
      {1, 0, "restrict", "", "Restrict(Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2):T,T.Attribute_1>5)",
       {{"2", "operation"}, {"T.Attribute_1>5", "condition"}}},
      {2, 1, "join", "T", "Join(Relation_1:R,Relation_2:S,R.Attribute_1=S.Attribute_2)",
       {{"Relation_1:R", "relation"}, {"Relation_2:S", "relation"}, {"R.Attribute_1=S.Attribute_2", "none"}}},
  };
  // An assertion and not an expectation: the loop reads three entries of each list.
  ASSERT_EQ(operations.size(), 3) << r.out.toStdString();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QJsonObject o = operations.at(i).toObject();
    EXPECT_EQ(o.value("Id").toInt(), i);
    EXPECT_EQ(o.value("Level").toInt(), expected[i].Level);
    EXPECT_EQ(o.value("Parent").toInt(), expected[i].Parent);
    EXPECT_EQ(o.value("Name").toString().toStdString(), expected[i].Name);
    EXPECT_EQ(o.value("Alias").toString().toStdString(), expected[i].Alias);
    EXPECT_EQ(o.value("Expression").toString().toStdString(), expected[i].Expression);
    QList<QPair<QString, QString>> params;
    for (const QJsonValue &p : o.value("Params").toArray())
      params << qMakePair(p.toObject().value("Name").toString(), p.toObject().value("ParamType").toString());
    EXPECT_EQ(params, expected[i].Params);
  }

  // Without --format the command prints a table: one header line and three operations make the
  // four lines, so lines.at(3) is the operation with Id 2.
  const CliResult table = cli({"decompose", Rap, file});
  ASSERT_EQ(table.code, 0) << table.err.toStdString();
  const QStringList lines = table.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4) << table.out.toStdString();
  EXPECT_TRUE(lines.at(0).startsWith(QLatin1String("Id  Level  Parent  Name      Alias  Expression"))) << lines.at(0).toStdString();
  EXPECT_TRUE(lines.at(3).startsWith(QLatin1String("2   2      1       join      T      Join(Relation_1:R,")))
      << lines.at(3).toStdString();
  EXPECT_TRUE(lines.at(3).endsWith(
      QLatin1String("Relation_1:R [relation], Relation_2:S [relation], R.Attribute_1=S.Attribute_2 [none]")));
}

// Every sample query translates and its SQL runs on the sample project; the
// set operations agree with SQLite's own.
TEST(AlgebraCommandsSamples, SampleQueriesTranslateAndRun) {
  const QDir queries(QStringLiteral(ZELQA_SAMPLES_DIR "/queries"));
  const QStringList files = queries.entryList({QStringLiteral("*.raq")}, QDir::Files, QDir::Name);
  // Without this check an empty or misspelt folder would pass, as the loop would have nothing to
  // test.
  ASSERT_FALSE(files.isEmpty());
  // Samples not named here are only translated and run; their rows are not compared.
  const QMap<QString, QString> reference = {
      {"difference.raq", "SELECT StudentId FROM Student EXCEPT SELECT StudentId FROM Enrollment"},
      {"intersect.raq", "SELECT City FROM Student INTERSECT SELECT City FROM Professor"},
      {"union.raq", "SELECT City FROM Student UNION SELECT City FROM Professor"},
  };
  for (const QString &name : files) {
    SCOPED_TRACE(name.toStdString());
    const CliResult r = cli({"translate", QStringLiteral(ZELQA_SAMPLE_RAP), queries.filePath(name)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList rows;
    // Caught here so that a sample whose SQL fails is reported with that SQL and the loop goes on
    // to the next file.
    try {
      rows = projectRows(QStringLiteral(ZELQA_SAMPLE_RAP), r.out.trimmed());
    } catch (const ZelqaError &e) {
      ADD_FAILURE() << e.message().toStdString() << "\n" << r.out.toStdString();
      continue;
    }
    if (!reference.contains(name)) continue;
    QStringList expected = projectRows(QStringLiteral(ZELQA_SAMPLE_RAP), reference.value(name));
    // Sorting removes the order, which neither side promises, but keeps duplicates: a translation
    // that returned a row twice would still differ from SQLite's set operators, which return each
    // row once.
    rows.sort();
    expected.sort();
    EXPECT_EQ(rows, expected);
  }
}

}  // namespace
