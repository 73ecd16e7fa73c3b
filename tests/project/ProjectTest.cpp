/*
 * Tests the functions that work on the global CurrentProject, first on a small model built by hand
 * and then on project files that are opened, reloaded and created. The hand-built part fixes how
 * names and indexes are resolved, including unknown names and empty lists. The file part holds to
 * one rule above all: an open or reload that fails leaves the earlier model as it was. Since the
 * model outlives a test, the fixture closes the project after each one.
 */
#include "support/ProjectFixture.h"
#include "core/ZelqaError.h"
#include "project/CipherVfs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
TColumn column(const QString &name) {
  TColumn c;
  c.Name = name;
  return c;
}

// Tables Client(id, name) and Order(no), views V1(a) and V2(b, c), queries q1, q2.
void buildModel() {
  // Clears what an earlier step left, such as the path, which is not set below.
  CloseProject();
  TTable client;
  client.Name = QStringLiteral("Client");
  client.Columns = {column("id"), column("name")};
  TIndex idx;
  idx.Name = QStringLiteral("ix");
  client.Indexes = {idx};
  TTable order;
  order.Name = QStringLiteral("Order");
  order.Columns = {column("no")};
  CurrentProject.Tables = {client, order};
  TView v1, v2;
  v1.Name = QStringLiteral("V1");
  v1.Columns = {column("a")};
  v2.Name = QStringLiteral("V2");
  v2.Columns = {column("b"), column("c")};
  CurrentProject.Views = {v1, v2};
  TRequete q1, q2;
  q1.Name = QStringLiteral("q1");
  q2.Name = QStringLiteral("q2");
  CurrentProject.Requetes = {q1, q2};
  CurrentProject.Exists = true;
}

class ProjectTest : public ::testing::Test {
 protected:
  void TearDown() override { CloseProject(); }
};

// Names match without regard to case but only as a whole, and a lookup that finds nothing gives
// -1. The get and set functions read -1 as the last element instead.
TEST_F(ProjectTest, LookupsCountsAndIndexRules) {
  buildModel();
  EXPECT_EQ(LocateTable("CLIENT"), 0);
  EXPECT_EQ(LocateTable("Cli"), -1);
  EXPECT_EQ(LocateView("v2"), 1);
  EXPECT_EQ(LocateRequete("Q2"), 1);
  EXPECT_EQ(LocateTableColumn("client", "NAME"), 1);
  EXPECT_EQ(LocateTableColumn("Missing", "name"), -1);
  EXPECT_EQ(TableColumnCount("Missing"), 0);
  EXPECT_EQ(TableColumnCount("order"), 1);
  EXPECT_EQ(TableIndexCount("Client"), 1);
  EXPECT_EQ(ViewColumnCount("V2"), 2);
  EXPECT_EQ(TableForeigKeyFromColumnCount("Client"), 0);

  EXPECT_EQ(getTable("Nothing").Name, "Order");  // not found: the last one
  EXPECT_EQ(getTable(-1).Name, "Order");
  // Both indexes are resolved in turn: the last table is Order, and its last column is no.
  EXPECT_EQ(getTableColumn(-1, -1).Name, "no");
  EXPECT_EQ(getTableColumn(0, -1).Name, "name");
  EXPECT_EQ(getViewColumn(-1, 0).Name, "b");
  EXPECT_EQ(getTableIndex(1, 0).Name, "");  // Order has no index
  EXPECT_EQ(getTableColumn(0, 7).Name, "");  // past the end: nothing, no crash
  EXPECT_EQ(getRequete("none").Name, "q2");

  TColumn renamed = column("renamed");
  // Client has two columns, so -1 stands for index 1 and name is the one replaced.
  setTableColumn(renamed, 0, -1);
  EXPECT_EQ(getTableColumn(0, 1).Name, "renamed");
  setTableIndex(TIndex(), 1, 0);  // empty list: nothing happens
  EXPECT_EQ(TableIndexCount("Order"), 0);

  SetTablePrimaryKey("CLIENT", "ID");
  SetTablePrimaryKey("Client", "missing");
  EXPECT_TRUE(getTableColumn(0, 0).isPrimaryKey);

  // The key comes first, then its columns: one key with two from columns and one referenced column
  // gives the counts 1, 2 and 1 below.
  AddTableForeigKey("Client");
  AddTableForeigKeyFromColumn("Client");
  AddTableForeigKeyFromColumn("Client");
  AddTableForeigKeyReferencedColumn("Client");
  AddTableColumn("Missing");
  EXPECT_EQ(TableForeigKeyCount("Client"), 1);
  EXPECT_EQ(TableForeigKeyFromColumnCount("Client"), 2);
  EXPECT_EQ(TableForeigKeyReferencedColumnCount("Client"), 1);
}

TEST_F(ProjectTest, EmptyModel) {
  CloseProject();
  EXPECT_EQ(LocateTable("Client"), -1);
  EXPECT_EQ(getTable("Client").Name, "");
  EXPECT_EQ(getTable(-1).Name, "");
  EXPECT_EQ(getTableColumn(-1, -1).Name, "");
  EXPECT_EQ(getViewColumn(0, 0).Name, "");
  // With no last element to replace, the call does nothing; it does not append.
  setTable(TTable(), -1);
  EXPECT_EQ(TableCount(), 0);
}

TEST_F(ProjectTest, CloseClearsEverything) {
  buildModel();
  // Set by hand because buildModel leaves the path empty, and the check after closing would then
  // prove nothing.
  CurrentProject.Path = QStringLiteral("/x.rap");
  EXPECT_TRUE(CloseProject());
  EXPECT_FALSE(CurrentProject.Exists);
  EXPECT_TRUE(CurrentProject.Path.isEmpty());
  EXPECT_EQ(TableCount() + ViewCount() + RequeteCount(), 0);
}

// The display name loses the extension, further dots and accented letters but keeps spaces: "Café
// été.rap" becomes "Caf t". The path must stay exactly as given, since it is what finds the file
// again.
TEST_F(ProjectTest, OpenDerivesTheDisplayNameAndKeepsThePath) {
  struct Case {
    const char *file;
    const char *name;
  };
  const Case cases[] = {{"My Shop.rap", "My Shop"}, {"term.final.rap", "termfinal"}, {"Café été.rap", "Caf t"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const QString path = makeProject(dir, QStringLiteral("CREATE TABLE T(a)"), QString::fromUtf8(c.file));
    ASSERT_TRUE(OpenProject(path));
    EXPECT_EQ(CurrentProject.Name, QString::fromUtf8(c.name));
    EXPECT_EQ(CurrentProject.Path, path);
    EXPECT_TRUE(CurrentProject.Exists);
    EXPECT_FALSE(CurrentProject.Modified);
    EXPECT_FALSE(DM.isConnected());  // no connection is held between operations
  }
}

// A missing file throws, whereas a file that exists but is no readable project makes OpenProject
// return false, as the next test shows.
TEST_F(ProjectTest, OpenOfAMissingFileThrows) {
  TempDir dir;
  try {
    OpenProject(dir.path("none.rap"));
    FAIL() << "no error";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), "File not found: " + dir.path("none.rap"));
  }
  EXPECT_FALSE(CurrentProject.Exists);
}

TEST_F(ProjectTest, FilesThatAreNotProjectsFailWithoutChangingTheModel) {
  TempDir dir;
  const QString plain = makePlainDatabase(dir, QStringLiteral("CREATE TABLE secret(a)"));
  const QString otherKey = makeProjectWithKey(dir, QStringLiteral("CREATE TABLE T(a)"), QStringLiteral("another key"), "k.rap");
  QFile text(dir.path("notes.rap"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("This is a text file and certainly not a database of any kind.\n");
  text.close();
  buildModel();
  // Starting from false lets the loop show that a failed open does not mark the project as open,
  // while the two tables show that the model was not emptied.
  CurrentProject.Exists = false;
  for (const QString &file : {plain, otherKey, dir.path("notes.rap")}) {
    SCOPED_TRACE(file.toStdString());
    // The lambda's QFile is closed on return, so the test has no handle on the file while
    // OpenProject tries it.
    const QByteArray before = [&] {
      QFile f(file);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    EXPECT_FALSE(OpenProject(file));
    EXPECT_FALSE(CurrentProject.Exists);
    EXPECT_EQ(TableCount(), 2);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
  }
}

// Flattens the model into a list that can be compared in one step: name, path, each table with its
// column count, then views and queries. A table that lost a column shows up, but a changed column
// name or query text does not.
QStringList modelNames() {
  QStringList names{CurrentProject.Name, CurrentProject.Path};
  for (const TTable &t : CurrentProject.Tables) names << t.Name + QLatin1Char('/') + QString::number(t.Columns.size());
  for (const TView &v : CurrentProject.Views) names << v.Name;
  for (const TRequete &r : CurrentProject.Requetes) names << r.Name;
  return names;
}

// A load that fails half-way must not leave half a model behind: the open
// project stays as it was, to the last column.
TEST_F(ProjectTest, AFailedOpenOrReloadKeepsTheModelItHad) {
  TempDir dir;
  QString sql = QStringLiteral("CREATE VIEW V AS SELECT 1 AS one;"
                               "INSERT INTO zelqa_queries(name, kind, content) VALUES ('q', 'SQL', 'SELECT 1');");
  // Enough catalog rows that reading them takes the module's progress checks.
  for (int i = 0; i < 300; ++i) sql += QStringLiteral("CREATE TABLE t%1 (a INTEGER, b TEXT);").arg(i, 3, 10, QLatin1Char('0'));
  const QString path = makeProject(dir, sql, QStringLiteral("Open.rap"));
  ASSERT_TRUE(OpenProject(path)) << DM.lastError().toStdString();
  const QStringList before = modelNames();
  const QString moduleFile = DM.database();
  // Name, path, 300 tables, one view and one query make 304 entries, so the two system tables are
  // not part of the model.
  ASSERT_EQ(before.size(), 2 + 300 + 1 + 1);
  EXPECT_EQ(before.at(2), "t000/2");

  // A reload stopped in the middle of the catalog.
  projectRows(path, QStringLiteral("CREATE TABLE zz_new (c INTEGER)"));
  DM.CancelRequested = [] { return true; };
  try {
    ReloadProject();
    ADD_FAILURE() << "the reload was not stopped";
  } catch (const ZelqaError &e) {
    EXPECT_TRUE(e.message().contains(QLatin1String("interrupt"))) << e.message().toStdString();
  }
  // DM is global, so a callback left in place would also stop the opens and reloads that follow.
  DM.CancelRequested = nullptr;
  EXPECT_EQ(modelNames(), before);
  EXPECT_TRUE(CurrentProject.Exists);
  EXPECT_FALSE(DM.isConnected());

  // An open that fails after the file was read: a second system table of
  // another letter case cannot be made beside the user's.
  const QString other = makeProject(dir, QStringLiteral("CREATE TABLE x (a); DROP TABLE zelqa_queries;"
                                                        "CREATE TABLE ZELQA_QUERIES (a);"),
                                    QStringLiteral("Other.rap"));
  EXPECT_FALSE(OpenProject(other));
  EXPECT_EQ(DM.lastError(), "table zelqa_queries already exists");
  EXPECT_EQ(modelNames(), before);
  // The failed open had to point the module at the other file, so it must be pointed back;
  // otherwise the reload below would read the wrong project.
  EXPECT_EQ(DM.database(), moduleFile) << "the module stays on the open project";

  // Once the file can be read, the reload takes all of it.
  ASSERT_TRUE(ReloadProject());
  // The 300 tables plus zz_new, which was added before the stopped reload and is only now taken
  // in.
  EXPECT_EQ(CurrentProject.Tables.size(), 301);
  EXPECT_EQ(CurrentProject.Tables.last().Name, "zz_new");
  EXPECT_EQ(CurrentProject.Path, path);
}

TEST_F(ProjectTest, CreateMakesAnOpenProjectWithSystemTables) {
  TempDir dir;
  const QString path = dir.path("new.rap");
  ASSERT_TRUE(CreateProject(path));
  EXPECT_TRUE(CurrentProject.Exists);
  EXPECT_EQ(CurrentProject.Name, "new");
  EXPECT_EQ(projectRows(path, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            (QStringList{"zelqa_positions", "zelqa_queries"}));
}

TEST_F(ProjectTest, CreateWhereNoFileCanBeMadeFails) {
  TempDir dir;
  // A regular file stands where the folder should be, so even root cannot write there.
  QFile blocker(dir.path("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Creation reports the failure through its result and lastError, without throwing.
  EXPECT_FALSE(CreateProject(dir.path("blocker/new.rap")));
  EXPECT_FALSE(CurrentProject.Exists);
  EXPECT_FALSE(DM.lastError().isEmpty());
}
}  // namespace
