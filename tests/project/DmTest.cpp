/*
 * Runs the DM module against real project files in a temporary folder and checks what its calls
 * store, ask, return or throw. The fixture writes a project with one table and one view and hands
 * DM its path, so the calls under test make their own connection, and several tests check that
 * none stays open. Stored rows are read back with SQL through projectRows. DM, the open project
 * and the dialog service are shared by the whole process, so the fixture and ScriptedDialogs reset
 * them when a test ends.
 */
#include "support/ProjectFixture.h"
#include "core/ZelqaError.h"
#include "project/CipherVfs.h"
#include "project/Dialogs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// Installs itself as the dialog service for its own lifetime and gives the preset answer to each
// Ask. Alerts go into the same list as questions, so a check on Questions also counts alerts. The
// destructor sets the service to null instead of restoring an earlier one, so two of these must
// not overlap.
class ScriptedDialogs : public TDialogService {
 public:
  explicit ScriptedDialogs(bool answer) : Answer(answer) { setDialogService(this); }
  ~ScriptedDialogs() override { setDialogService(nullptr); }
  bool Ask(const QString &question) override {
    Questions << question;
    return Answer;
  }
  void Alert(const QString &message) override { Questions << message; }
  bool PromptText(const QString &, const QString &, QString &) override { return false; }
  bool Answer;
  QStringList Questions;
};

const QString sameName = QStringLiteral("A Query with same name already exists. Do you want to update it ?");

class DmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = makeProject(dir, QStringLiteral("CREATE TABLE Client (id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
                                           "CREATE VIEW Names AS SELECT name FROM Client;"));
    DM.setDatabase(path);
  }
  void TearDown() override {
    DM.Disconnect();
    CloseProject();
  }
  // The id column is declared INTEGER AUTO_INCREMENT, which is not exactly INTEGER, so SQLite does
  // not treat it as the rowid and it stays null unless a value is given. Rows are therefore
  // ordered by rowid, and id is selected to show the null.
  QStringList queries() { return projectRows(path, QStringLiteral("SELECT name, kind, content, id FROM zelqa_queries ORDER BY rowid")); }
  TempDir dir;
  QString path;
};

TEST_F(DmTest, SystemTablesAreCreatedOnceWithTheirDeclarations) {
  TempDir other;
  SqliteDatabase db;
  openProjectConnection(db, other.path("bare.rap"), true);
  db.exec(QStringLiteral("CREATE TABLE t(a)"));
  db.close();
  ASSERT_TRUE(OpenProject(other.path("bare.rap")));
  // The second open must find the tables of the first; creating them again would fail because they
  // already exist.
  ASSERT_TRUE(OpenProject(other.path("bare.rap")));
  // SQLite keeps the text of a CREATE statement without its closing semicolon, hence chopped(1).
  EXPECT_EQ(projectRows(other.path("bare.rap"), "SELECT name, sql FROM sqlite_master WHERE name LIKE 'zelqa%' ORDER BY name"),
            (QStringList{"zelqa_positions|" + TDM::QCreateZelqaPositionsTable.chopped(1),
                         "zelqa_queries|" + TDM::QCreateZelqaQueriesTable.chopped(1)}));
  EXPECT_EQ(TDM::QCreateZelqaQueriesTable,
            "CREATE TABLE zelqa_queries(\n  id INTEGER AUTO_INCREMENT primary key,\n  name varchar(100),\n"
            "  kind varchar(20),\n  content text\n);");
}

// SQLite compares table names without regard to case, so the user's Zelqa_Queries blocks the
// creation of zelqa_queries. The open returns false instead of throwing, and the reason is left in
// lastError.
TEST_F(DmTest, ASystemTableNamedInAnotherCaseMakesTheOpenFail) {
  TempDir other;
  SqliteDatabase db;
  openProjectConnection(db, other.path("case.rap"), true);
  db.exec(QStringLiteral("CREATE TABLE Zelqa_Queries(a)"));
  db.close();
  EXPECT_FALSE(OpenProject(other.path("case.rap")));
  EXPECT_EQ(DM.lastError(), "table zelqa_queries already exists");
  EXPECT_FALSE(DM.isConnected());
}

TEST_F(DmTest, UpdateQueryStoresAndAsksBeforeReplacing) {
  ScriptedDialogs dialogs(false);
  // If the name were pasted into the SQL text, its quote would end the string and Client would be
  // dropped.
  const QString tricky = QStringLiteral("it's'; DROP TABLE Client; --");
  EXPECT_TRUE(DM.UpdateQuery(tricky, "ALGEBRA", "R<-Project(Client,name)", false));
  EXPECT_TRUE(DM.UpdateQuery("Q", "ALGEBRA", "first", false));
  EXPECT_TRUE(DM.UpdateQuery("q", "SQL", "other case", false));  // names are case-sensitive here
  EXPECT_TRUE(dialogs.Questions.isEmpty());

  EXPECT_FALSE(DM.UpdateQuery("Q", "SQL", "answered no", false));
  EXPECT_EQ(dialogs.Questions, QStringList{sameName});
  dialogs.Answer = true;
  EXPECT_TRUE(DM.UpdateQuery("Q", "SQL", "answered yes", false));
  // With the last argument true the query is replaced without a question, so the count below stays
  // at two.
  EXPECT_TRUE(DM.UpdateQuery("Q", "SQL", "already asked", true));
  EXPECT_EQ(dialogs.Questions.size(), 2);

  // Q keeps its place between the other two because it is updated in place. Deleting and inserting
  // it again would give it rowid 4 instead of 2 and move it behind q.
  EXPECT_EQ(queries(), (QStringList{tricky + "|ALGEBRA|R<-Project(Client,name)|<null>", "Q|ALGEBRA|already asked|<null>",
                                    "q|SQL|other case|<null>"}));
  EXPECT_FALSE(DM.isConnected());

  DM.DeleteQuery(tricky);
  EXPECT_EQ(queries().size(), 2);
  EXPECT_EQ(projectRows(path, "SELECT count(*) FROM Client"), QStringList{"0"});
}

TEST_F(DmTest, TablePositionsAreInsertedThenUpdated) {
  DM.UpdateTablePositions("Client", 10, 20, 30, 40);
  DM.UpdateTablePositions("client", 1, 2, 3, 4);
  DM.UpdateTablePositions("Client", 11, 21, 31, 41);
  EXPECT_EQ(projectRows(path, "SELECT * FROM zelqa_positions ORDER BY tablename"),
            (QStringList{"Client|11|21|31|41", "client|1|2|3|4"}));
}

TEST_F(DmTest, QueryAttributesAndTableLookups) {
  EXPECT_EQ(DM.getQueryAttributes("SELECT * FROM Client LIMIT 1", ","), "id,name,city");
  EXPECT_EQ(DM.getQueryAttributes("SELECT name AS n, city FROM Client LIMIT 1", " | "), "n | city");
  EXPECT_EQ(DM.getQueryAttributes("SELECT * FROM Missing LIMIT 1", ","), "");
  // The statement prepares without error; abs fails only when the row is computed, because the
  // smallest 64-bit integer has no positive counterpart. An error at that stage must give an empty
  // text too.
  EXPECT_EQ(DM.getQueryAttributes("SELECT abs(-9223372036854775807 - 1)", ","), "");  // fails when run
  projectRows(path, "INSERT INTO Client(name) VALUES ('kept')");
  // RETURNING gives the DELETE a result column, so it could pass for a query. It must be refused
  // before it runs, which the surviving row shows below.
  EXPECT_EQ(DM.getQueryAttributes("DELETE FROM Client RETURNING id", ","), "");
  EXPECT_EQ(DM.getQueryAttributes("SELECT 1 AS one; DROP TABLE Client", ","), "one");  // only the first statement
  EXPECT_EQ(projectRows(path, "SELECT name FROM Client"), QStringList{"kept"});
  EXPECT_TRUE(DM.isTable("CLIENT"));
  EXPECT_FALSE(DM.isTable("Names"));  // a view
  EXPECT_FALSE(DM.isTable("zelqa_queries"));
  EXPECT_FALSE(DM.isTable("ZELQA_POSITIONS"));
  // Only the program's own names are hidden, not every name they start alike.
  projectRows(path, "CREATE TABLE Zelqa2024(a)");
  projectRows(path, "CREATE TABLE zelqa_notes(a)");
  EXPECT_TRUE(DM.isTable("Zelqa2024"));
  EXPECT_TRUE(DM.isTable("zelqa_notes"));
  EXPECT_FALSE(DM.isConnected());
  // The algebra reaches the module through the catalog seam.
  ASSERT_EQ(catalog(), &DM);
  EXPECT_TRUE(catalog()->isTable("client"));

  DM.setDatabase(dir.path("missing.rap"));
  EXPECT_FALSE(DM.Connect(true));
  // A file that cannot be read is an error the user must hear, not "no such table".
  try {
    DM.isTable("Client");
    ADD_FAILURE() << "a missing file read as a project without that table";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message().toStdString(), "unable to open database file");
  }
  // Unlike isTable and UpdateQuery, this call answers a missing file with an empty text instead of
  // an error.
  EXPECT_EQ(DM.getQueryAttributes("SELECT 1", ","), "");
  EXPECT_FALSE(QFileInfo::exists(dir.path("missing.rap")));
  try {
    DM.UpdateQuery("x", "SQL", "y", false);
    ADD_FAILURE() << "stored into a missing file";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message().toStdString(), "unable to open database file");
  }
}

TEST_F(DmTest, ImportAndExportRoundTrip) {
  const QString plain = makePlainDatabase(
      dir, QStringLiteral("CREATE TABLE Item (id INTEGER PRIMARY KEY, label TEXT); INSERT INTO Item VALUES (1, 'pen'), (2, 'ink');"));
  const QString project = dir.path("imported.rap");
  DM.EncryptDatabase(plain, project);
  DM.Disconnect();
  EXPECT_EQ(projectRows(project, "SELECT * FROM Item"), (QStringList{"1|pen", "2|ink"}));
  EXPECT_EQ(projectRows(project, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'zelqa_%'"), QStringList{"2"});
  QFile raw(project);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  EXPECT_FALSE(raw.readAll().contains("SQLite format 3"));
  raw.close();

  const QString back = dir.path("back.db");
  DM.DecryptDatabase(project, back);
  SqliteDatabase db;
  // The export is opened directly, not through openProjectConnection, so it must be an ordinary
  // SQLite file.
  db.open(back, SQLITE_OPEN_READONLY, nullptr);
  SqliteStatement st(db, QStringLiteral("SELECT group_concat(label) FROM Item"));
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "pen,ink");
}

TEST_F(DmTest, ImportAndExportRefuseBadSourcesAndExistingTargets) {
  const QString plain = makePlainDatabase(dir, QStringLiteral("CREATE TABLE a(x)"));
  QFile text(dir.path("text.db"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("just some words, more than a hundred bytes of them so that SQLite reads a full header and refuses it");
  text.close();
  // One refused import or export with its exact message. mustNotExist names a target that the
  // failed call must not leave behind; it is empty where the target existed beforehand.
  struct Case {
    const char *name;
    std::function<void()> run;
    QString message;
    QString mustNotExist;
  };
  const QList<Case> cases = {
      {"import onto an existing file", [&] { DM.EncryptDatabase(plain, path); }, "The file already exists: " + path, {}},
      {"import of a missing file", [&] { DM.EncryptDatabase(dir.path("none.db"), dir.path("n.rap")); },
       "File not found: " + dir.path("none.db"), dir.path("n.rap")},
      {"import of a text file", [&] { DM.EncryptDatabase(dir.path("text.db"), dir.path("t.rap")); },
       "file is not a database", dir.path("t.rap")},
      {"export onto an existing file", [&] { DM.DecryptDatabase(path, plain); }, "The file already exists: " + plain, {}},
      {"export of a plain file", [&] { DM.DecryptDatabase(plain, dir.path("p.db")); }, "file is not a database",
       dir.path("p.db")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.run();
      ADD_FAILURE() << "no error";
    } catch (const ZelqaError &e) {
      EXPECT_EQ(e.message(), c.message);
    }
    if (!c.mustNotExist.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(c.mustNotExist));
    }
  }
  EXPECT_EQ(projectRows(path, "SELECT count(*) FROM Client"), QStringList{"0"});
}
}  // namespace
