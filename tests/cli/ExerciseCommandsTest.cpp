// The exercise commands end to end, through the zelqa-cli program itself.
#include "support/CliRunner.h"
#include "support/ProjectFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

// The steps build on each other: each command works on the project file as the commands before it
// left it, so their order matters.
TEST(ExerciseCommandsTest, AddListRemove) {
  TempDir dir;
  writeFile(dir.path("s.sql"), "CREATE TABLE Student(StudentId INTEGER PRIMARY KEY, StudentName TEXT);\n");
  const QString rap = dir.path("p.rap");
  ASSERT_EQ(cli({"create", rap, "--sql", dir.path("s.sql")}).code, 0);
  writeFile(dir.path("names.raq"), "R<-Project(Student,StudentName)\n");
  writeFile(dir.path("ids.sql"), "SELECT StudentId FROM Student\n");
  // Two lines, because the plain list shows only the first while the JSON list gives both. The
  // newline at the end is dropped on the way in.
  writeFile(dir.path("statement.txt"), "Give every name.\nExpected column: StudentName.\n");

  EXPECT_EQ(cli({"exercise", "list", rap}).out, "");
  // A statement that starts with @ names a file to read the text from.
  CliResult r = cli({"exercise", "add", rap, "Names", dir.path("names.raq"), "--statement", "@" + dir.path("statement.txt")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  r = cli({"exercise", "add", rap, "Ids", dir.path("ids.sql"), "--statement", "Give every id."});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // A name taken: refused without --yes, replaced with it.
  r = cli({"exercise", "add", rap, "Ids", dir.path("names.raq"), "--statement", "Again."});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("--yes"));
  EXPECT_EQ(cli({"exercise", "add", rap, "Ids", dir.path("ids.sql"), "--statement", "Every id.", "--yes"}).code, 0);

  r = cli({"exercise", "list", rap});
  // Ids comes first although it was added second. Its kind is still SQL, so the refused attempt
  // with names.raq left nothing behind, and its statement is the one given with --yes.
  EXPECT_EQ(r.out, "Ids\tSQL\tEvery id.\nNames\tALGEBRA\tGive every name.\n");
  r = cli({"exercise", "list", rap, "--format", "json"});
  const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list.at(1).toObject()["statement"].toString(), "Give every name.\nExpected column: StudentName.");
  // Listing shows what the student is asked, not the answer.
  EXPECT_FALSE(r.out.contains("Project(Student"));

  // The exercise table is the program's own: not in the schema's tables.
  r = cli({"schema", rap, "--format", "json"});
  EXPECT_FALSE(r.out.contains("zelqa_exercises"));

  EXPECT_EQ(cli({"exercise", "remove", rap, "Ids"}).code, 0);
  // The command is well formed but the name is gone, hence 1 and not the 2 of a usage error.
  EXPECT_EQ(cli({"exercise", "remove", rap, "Ids"}).code, 1);
  EXPECT_EQ(cli({"exercise", "list", rap}).out, "Names\tALGEBRA\tGive every name.\n");

  struct Case {
    QStringList args;
  };
  // Each of these must end with 2: an argument left out, an unknown subcommand, a file that cannot
  // be found, or a query file that is neither .raq nor .sql.
  const Case usage[] = {
      {{"exercise", "list"}},
      {{"exercise", "grade", rap}},
      {{"exercise", "add", rap, "X", dir.path("names.raq")}},  // no --statement
      {{"exercise", "add", rap, "X", dir.path("statement.txt"), "--statement", "s"}},
      {{"exercise", "add", rap, "X", dir.path("missing.raq"), "--statement", "s"}},
      {{"exercise", "add", rap, "X", dir.path("names.raq"), "--statement", "@" + dir.path("missing.txt")}},
      {{"exercise", "remove", rap}},
  };
  for (const Case &c : usage) EXPECT_EQ(cli(c.args).code, 2) << c.args.join(' ').toStdString();
  EXPECT_TRUE(cli({"help", "exercise"}).out.contains("--statement"));
}
