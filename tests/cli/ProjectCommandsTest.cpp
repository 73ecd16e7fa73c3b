// The project commands end to end, through the zelqa-cli program itself.
#include "support/CliRunner.h"
#include "support/ProjectFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
// A file that cannot be opened gives the same empty result as an empty one. A check that some text
// is absent therefore means something only after the command that writes the file is known to have
// succeeded.
QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixed part of the message. The cases below append the database's own reason in brackets.
const QString corrupted = QStringLiteral("The specified file is corrupted or is not a correct DOR file");

// One script covers each kind of object the schema reports. Its last statement inserts into
// zelqa_queries without creating it, so create must set up the project's own tables before it runs
// the script.
TEST(ProjectCommandsTest, CreateWithScriptThenSchemaAsJson) {
  TempDir dir;
  writeFile(dir.path("s.sql"),
            "CREATE TABLE Dept (Id INTEGER PRIMARY KEY, Label VARCHAR(40));\n"
            "CREATE TABLE Emp (No INTEGER, DeptId INTEGER REFERENCES Dept, PRIMARY KEY (No));\n"
            "CREATE INDEX EmpDept ON Emp(DeptId);\n"
            "CREATE TRIGGER NoDept AFTER DELETE ON Dept BEGIN DELETE FROM Emp WHERE DeptId = OLD.Id; END;\n"
            "CREATE VIEW Staff AS SELECT No, Label FROM Emp JOIN Dept ON Dept.Id = Emp.DeptId;\n"
            "INSERT INTO zelqa_queries(name, kind, content) VALUES ('all', 'ALGEBRA', 'R<-Project(Emp,No)');\n");
  const QString rap = dir.path("p.rap");
  const CliResult created = cli({"create", rap, "--sql", dir.path("s.sql")});
  ASSERT_EQ(created.code, 0) << created.err.toStdString();
  // Joining both streams checks in one step that a successful create prints nothing.
  EXPECT_EQ(created.out + created.err, "");

  const CliResult schema = cli({"schema", rap, "--format", "json"});
  ASSERT_EQ(schema.code, 0) << schema.err.toStdString();
  const QJsonObject root = QJsonDocument::fromJson(schema.out.toUtf8()).object();
  // The project takes its name from the file, p.rap, without the ending.
  EXPECT_EQ(root["Name"].toString(), "p");
  const QJsonArray tables = root["Tables"].toArray();
  ASSERT_EQ(tables.size(), 2);
  const QJsonObject dept = tables.at(0).toObject();
  EXPECT_EQ(dept["Name"].toString(), "Dept");
  // VARCHAR(40) is reported as WideString. This short form leaves out the size, which the column
  // entry below gives as 40, and it ends in CR LF.
  EXPECT_EQ(dept["Algebraic"].toString(), "Dept(Id:Integer,Label:WideString)\r\n");
  // Whole objects are compared, so a key that is added, dropped or renamed in the output fails
  // here as well as a wrong value.
  EXPECT_EQ(dept["Columns"].toArray().at(1).toObject(),
            (QJsonObject{{"Name", "Label"}, {"DataType", "WideString"}, {"Size", 40}, {"Definition", "Label: WideString(40)"},
                         {"isPrimaryKey", false}}));
  EXPECT_EQ(dept["Triggers"].toArray().at(0).toObject()["Name"].toString(), "NoDept");
  const QJsonObject emp = tables.at(1).toObject();
  // Emp names its key in a separate PRIMARY KEY (No) clause, not beside the column, and the column
  // must still be marked.
  EXPECT_TRUE(emp["Columns"].toArray().at(0).toObject()["isPrimaryKey"].toBool());
  // The keys "ForeigKeys" and "Requetes" are spelled as the output spells them. Reading an absent
  // key gives an empty value and no error, so another spelling would show up only as a failed
  // comparison.
  const QJsonObject fk = emp["ForeigKeys"].toArray().at(0).toObject();
  // Names in a foreign key come out in lower case, DeptId as deptid. The script says only
  // REFERENCES Dept, so the column id is filled in from the primary key of Dept.
  EXPECT_EQ(fk["Definition"].toString(), "(deptid) REFERENCES dept(id)");
  EXPECT_EQ(fk["ReferencedTable"].toString(), "dept");
  EXPECT_EQ(fk["FromColumns"].toArray().at(0).toObject()["Name"].toString(), "deptid");
  EXPECT_EQ(emp["Indexes"].toArray().at(0).toObject(), (QJsonObject{{"Name", "EmpDept"}, {"SQL", "EmpDept(index)"}}));
  EXPECT_EQ(root["Views"].toArray().at(0).toObject()["Columns"].toArray().size(), 2);
  EXPECT_EQ(root["Requetes"].toArray().at(0).toObject(),
            (QJsonObject{{"Name", "all"}, {"Kind", "ALGEBRA"}, {"Content", "R<-Project(Emp,No)"}}));

  const CliResult table = cli({"schema", rap});
  ASSERT_EQ(table.code, 0);
  EXPECT_TRUE(table.out.contains("  No: Integer  [primary key]\n  DeptId: Integer\n  foreign key (deptid) REFERENCES dept(id)\n"))
      << table.out.toStdString();
}

// The cases run in order on one directory and share the project rap. The checks after the loop
// look at what all of them together have left behind.
TEST(ProjectCommandsTest, FileAndUsageErrors) {
  TempDir dir;
  const QString rap = makeProject(dir, QStringLiteral("CREATE TABLE T(a)"));
  // The first statement succeeds and the second fails, so create has already begun its work when
  // it has to give up. f.rap must not be there afterwards.
  writeFile(dir.path("bad.sql"), "CREATE TABLE A(x);\nINSERT INTO Missing VALUES (1);\n");
  writeFile(dir.path("notes.txt"), "plain words\n");
  // Written by editors on Windows: a byte order mark and CRLF or CR line ends.
  writeFile(dir.path("bom.sql"), "\xEF\xBB\xBF" "CREATE TABLE B(x);\r\nINSERT INTO B VALUES (1);\r");
  // The mark is a literal of its own because a hex escape takes in all hex digits that follow. In
  // the script above, the C of CREATE would otherwise become part of \xBF.
  writeFile(dir.path("bom.raq"), "\xEF\xBB\xBF" "R<-Project(T,a)\r\nS<-R\r");
  // \xE9 is an accented e in Latin-1. In UTF-8 it would have to be followed by continuation bytes,
  // and a quote is none, so the file cannot be decoded.
  writeFile(dir.path("latin1.raq"), "R<-Restrict(T,a='caf\xE9')\n");
  struct Case {
    const char *name;
    QStringList args;
    int code;
    QString err;
  };
  // Status 2 stands for wrong usage or a file that cannot be used, and 1 for a script that was
  // read but failed while running.
  const QList<Case> cases = {
      {"create over an existing file", {"create", rap}, 2, "The file already exists: " + rap + "\n"},
      {"create with a missing script", {"create", dir.path("n.rap"), "--sql", dir.path("none.sql")}, 2,
       "Cannot read " + dir.path("none.sql") + ": No such file or directory\n"},
      {"create with a failing script", {"create", dir.path("f.rap"), "--sql", dir.path("bad.sql")}, 1,
       "no such table: Missing\n"},
      {"schema of a missing project", {"schema", dir.path("none.rap")}, 2, "Project file not found: " + dir.path("none.rap") + "\n"},
      {"schema under a wrong key", {"schema", rap, "--key", "not the key"}, 2, corrupted + " (file is not a database)\n"},
      {"schema of a text file", {"schema", dir.path("notes.txt")}, 2, corrupted + " (file is not a database)\n"},
      {"schema in an unknown format", {"schema", rap, "--format", "xml"}, 2, "--format must be table or json, not \"xml\"\n"},
      {"schema without a project", {"schema"}, 2, "Usage: zelqa-cli schema PROJECT.rap [--format table|json]\n"},
      {"save of a file that is no query", {"save", rap, "q", dir.path("notes.txt")}, 2,
       "The query file must end in .raq or .sql: " + dir.path("notes.txt") + "\n"},
      {"import onto an existing project", {"import", dir.path("notes.txt"), rap}, 2, "The file already exists: " + rap + "\n"},
      {"import of a text file", {"import", dir.path("notes.txt"), dir.path("i.rap")}, 2, "file is not a database\n"},
      {"export of a missing project", {"export", dir.path("none.rap"), dir.path("o.db")}, 2,
       "File not found: " + dir.path("none.rap") + "\n"},
      {"an empty key", {"schema", rap, "--key", ""}, 2, "The project key must not be empty\n"},
      {"create with a script from a Windows editor", {"create", dir.path("bom.rap"), "--sql", dir.path("bom.sql")}, 0, ""},
      {"save of a query from a Windows editor", {"save", rap, "crlf", dir.path("bom.raq")}, 0, ""},
      {"save of a file in another encoding", {"save", rap, "latin", dir.path("latin1.raq")}, 2,
       dir.path("latin1.raq") + " is not UTF-8 text\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
    // Holds for the two successful cases as well: create and save print nothing when all goes
    // well.
    EXPECT_EQ(r.out, "");
  }
  // The targets of the failed create, import and export cases. bom.rap is not among them, since
  // that create succeeds and is read below.
  for (const char *leftover : {"n.rap", "f.rap", "i.rap", "o.db"}) EXPECT_FALSE(QFileInfo::exists(dir.path(leftover))) << leftover;
  // The project was the target of a refused create and a refused import, and its table must still
  // be there, unchanged.
  EXPECT_EQ(projectRows(rap, "SELECT count(*) FROM T"), QStringList{"0"});
  // The script's last line ends in a lone CR, and its INSERT must have run all the same.
  EXPECT_EQ(projectRows(dir.path("bom.rap"), "SELECT x FROM B"), QStringList{"1"});
  // The byte order mark is gone, and both CR LF and the lone CR have become LF:
  // "R<-Project(T,a)\r\nS<-R\r" is stored as two lines ending in "\n". The single row also shows
  // that the Latin-1 file was not saved. projectRows puts | between columns.
  EXPECT_EQ(projectRows(rap, "SELECT name, content FROM zelqa_queries"), QStringList{"crlf|R<-Project(T,a)\nS<-R\n"});

  // Without a command the help is a usage message: stderr, exit 2.
  const CliResult bare = cli({});
  EXPECT_EQ(bare.code, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_TRUE(bare.err.startsWith("zelqa-cli ")) << bare.err.toStdString();
}

// Follows one value, Dune, from a plain database into a project and out again, looking at the raw
// bytes at each stop.
TEST(ProjectCommandsTest, ImportExportRoundTrip) {
  TempDir dir;
  const QString plain = makePlainDatabase(dir, QStringLiteral("CREATE TABLE Book (title TEXT); INSERT INTO Book VALUES ('Dune');"));
  const QString rap = dir.path("books.rap");
  ASSERT_EQ(cli({"import", plain, rap}).code, 0);
  // The project file is encrypted, so the title must not be readable in its bytes. The import
  // asserted above makes sure there is a file to look at.
  EXPECT_FALSE(readFile(rap).contains("Dune"));
  // Neither import nor schema is given a key, so both must fall back on the same one for this to
  // open.
  const CliResult schema = cli({"schema", rap});
  EXPECT_EQ(schema.code, 0);
  EXPECT_TRUE(schema.out.contains("Table Book\n  title: WideMemo\n")) << schema.out.toStdString();
  ASSERT_EQ(cli({"export", rap, dir.path("copy.db")}).code, 0);
  // An unencrypted SQLite database begins with these bytes, so the export is a file that other
  // SQLite programs can open.
  EXPECT_TRUE(readFile(dir.path("copy.db")).startsWith("SQLite format 3"));
  EXPECT_TRUE(readFile(dir.path("copy.db")).contains("Dune"));
}

TEST(ProjectCommandsTest, SaveAndListQueries) {
  TempDir dir;
  const QString rap = makeProject(dir, QStringLiteral("CREATE TABLE T(a)"));
  writeFile(dir.path("first.raq"), "R<-Project(T,a)\n");
  // The doubled quote must be stored as it stands. The last check of this test reads it back to
  // show that saving neither removes nor doubles it again.
  writeFile(dir.path("second.sql"), "SELECT 'it''s' FROM T\n");
  const QString question = QStringLiteral("A Query with same name already exists. Do you want to update it ?");

  EXPECT_EQ(cli({"save", rap, "mine", dir.path("first.raq")}).code, 0);
  EXPECT_EQ(cli({"save", rap, "other", dir.path("second.sql")}).code, 0);
  // The name is taken and --yes is missing, so the question is answered with no: status 1, the
  // question with its answer on stderr, and the old content kept.
  const CliResult refused = cli({"save", rap, "mine", dir.path("second.sql")});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, question + " no\nThe query \"mine\" was not saved\n");
  EXPECT_EQ(projectRows(rap, "SELECT content FROM zelqa_queries WHERE name = 'mine'"), QStringList{"R<-Project(T,a)\n"});

  const CliResult accepted = cli({"save", rap, "mine", dir.path("second.sql"), "--yes"});
  EXPECT_EQ(accepted.code, 0);
  EXPECT_EQ(accepted.err, question + " yes\n");

  const CliResult list = cli({"queries", rap});
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.out, "mine\tALGEBRA\nother\tSQL\n");  // replacing keeps the kind
  const QJsonArray json = QJsonDocument::fromJson(cli({"queries", rap, "--format", "json"}).out.toUtf8()).array();
  ASSERT_EQ(json.size(), 2);
  // Entry 0 is "mine", which now holds the text of second.sql although the listing above still
  // calls it ALGEBRA.
  EXPECT_EQ(json.at(0).toObject()["Content"].toString(), "SELECT 'it''s' FROM T\n");
}

// Compares the sample project with the query files beside it, so a query added to or removed from
// one side alone fails.
TEST(ProjectCommandsTest, SampleProjectHoldsTheTeachingSchemaAndOneQueryPerOperation) {
  const CliResult schema = cli({"schema", ZELQA_SAMPLE_RAP, "--format", "json"});
  ASSERT_EQ(schema.code, 0) << schema.err.toStdString();
  const QJsonObject root = QJsonDocument::fromJson(schema.out.toUtf8()).object();
  QStringList tables;
  for (const auto &t : root["Tables"].toArray()) tables << t.toObject()["Name"].toString();
  EXPECT_EQ(tables, (QStringList{"Course", "Department", "Enrollment", "GradeChange", "Professor", "Student"}));
  QStringList stored;
  for (const auto &r : root["Requetes"].toArray()) stored << r.toObject()["Name"].toString();
  // Sorted by name, because the comparison below is by position and the schema must list the
  // stored queries in that same order.
  QStringList files = QDir(QStringLiteral(ZELQA_SAMPLES_DIR "/queries")).entryList({"*.raq"}, QDir::Files, QDir::Name);
  // Cuts off the four characters of ".raq", so "union.raq" becomes "union", the name under which
  // the query is stored.
  for (QString &f : files) f.chop(4);
  EXPECT_EQ(stored, files);
  // The comparison above would still hold if a query were missing on both sides, so each operation
  // is also looked up by name.
  for (const char *op : {"project", "restrict", "union", "difference", "intersect", "product", "join", "xjoin", "sjoin",
                         "division", "agregat"})
    EXPECT_TRUE(files.contains(QString::fromLatin1(op))) << op;
}
}  // namespace
