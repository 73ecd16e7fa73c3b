/*
 * Checks how a project file's catalog becomes the model of tables, keys, indexes, triggers, views
 * and stored queries. Most tests write a project from SQL, open it, and read the result from the
 * global CurrentProject or through lookups such as getTable, so a project must be open before
 * anything is read. Two tests also call the loading steps directly, which they do between
 * DM.Connect and DM.Disconnect. The expected texts fix the exact spelling of the model: names,
 * order, letter case and line ends.
 */
#include "support/ProjectFixture.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/SchemaLoader.h"
#include "project/CipherVfs.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {
QStringList definitions(const TColumns &columns) {
  QStringList out;
  for (const TColumn &c : columns) out << c.Definition;
  return out;
}

// The key is only a flag on each column, so the names come out in column order and not in key
// order: PRIMARY KEY (b, a) on columns a, b gives a, b.
QStringList primaryKeys(const TTable &t) {
  QStringList out;
  for (const TColumn &c : t.Columns)
    if (c.isPrimaryKey) out << c.Name;
  return out;
}

QStringList foreignKeys(const TTable &t) {
  QStringList out;
  for (const TForeignKey &fk : t.ForeigKeys) out << fk.Definition;
  return out;
}

QStringList tableNames() {
  QStringList out;
  for (const TTable &t : CurrentProject.Tables) out << t.Name;
  return out;
}

class SchemaLoaderTest : public ::testing::Test {
 protected:
  // The path is kept in the fixture so that a test can change the file behind the loaded project
  // and then reload it.
  void open(const QString &sql) {
    path = makeProject(dir, sql);
    ASSERT_TRUE(OpenProject(path)) << DM.lastError().toStdString();
  }
  // CurrentProject is shared by all tests of the program, so the project is closed here, which
  // also happens after a failed assertion.
  void TearDown() override { CloseProject(); }
  TempDir dir;
  QString path;
};

TEST_F(SchemaLoaderTest, WorkedExample) {
  open(QStringLiteral(
      "CREATE TABLE Customer (\n CustId INTEGER PRIMARY KEY,\n Name VARCHAR(50) NOT NULL,\n City TEXT\n);\n"
      "CREATE TABLE Orders (\n OrderNo INTEGER,\n CustId INTEGER,\n OrderDate DATE,\n PRIMARY KEY (OrderNo),\n"
      " FOREIGN KEY (CustId) REFERENCES Customer(CustId) ON DELETE CASCADE\n);\n"
      "CREATE TABLE OrderLine (\n OrderNo INTEGER,\n ProdRef INTEGER,\n Qty INTEGER,\n PRIMARY KEY (OrderNo, ProdRef),\n"
      " CONSTRAINT fk1 FOREIGN KEY (OrderNo) REFERENCES Orders(OrderNo),\n"
      " CONSTRAINT fk2 FOREIGN KEY (ProdRef) REFERENCES Product(ProdRef)\n);"));

  // Tables come by name and not in the order of creation: OrderLine was created last but stands
  // before Orders, since "L" sorts before "s".
  EXPECT_EQ(tableNames(), (QStringList{"Customer", "OrderLine", "Orders"}));

  const TTable customer = getTable(QStringLiteral("Customer"));
  EXPECT_EQ(definitions(customer.Columns), (QStringList{"CustId: Integer", "Name: WideString(50)", "City: WideMemo"}));
  EXPECT_EQ(customer.Columns.at(1).DataType, "WideString");
  EXPECT_EQ(customer.Columns.at(1).Size, 50);
  EXPECT_EQ(primaryKeys(customer), QStringList{"CustId"});
  EXPECT_TRUE(customer.ForeigKeys.isEmpty());
  // The algebraic text names the type without its size, WideString and not WideString(50), while
  // Definition keeps the size. Its lines end in CR LF, and each foreign key follows on a line of
  // its own.
  EXPECT_EQ(customer.Algebraic, "Customer(CustId:Integer,Name:WideString,City:WideMemo)\r\n");

  const TTable orders = getTable(QStringLiteral("Orders"));
  EXPECT_EQ(primaryKeys(orders), QStringList{"OrderNo"});
  ASSERT_EQ(orders.ForeigKeys.size(), 1);
  const TForeignKey fk = orders.ForeigKeys.first();
  // Names in a foreign key are in lower case, here and in the column lists below, while the
  // columns themselves keep their spelling. Matching "custid" to the column "CustId" therefore has
  // to ignore case. The ON DELETE clause is not part of the definition.
  EXPECT_EQ(fk.Definition, "(custid) REFERENCES customer(custid)");
  EXPECT_EQ(fk.ReferencedTable, "customer");
  ASSERT_EQ(fk.FromColumns.size(), 1);
  EXPECT_EQ(fk.FromColumns.first().Name, "custid");
  ASSERT_EQ(fk.ReferencedColumns.size(), 1);
  EXPECT_EQ(fk.ReferencedColumns.first().Name, "custid");
  EXPECT_EQ(orders.Algebraic,
            "Orders(OrderNo:Integer,CustId:Integer,OrderDate:Date)\r\n(custid) REFERENCES customer(custid)\r\n");

  const TTable line = getTable(QStringLiteral("OrderLine"));
  EXPECT_EQ(primaryKeys(line), (QStringList{"OrderNo", "ProdRef"}));
  // The constraint names fk1 and fk2 are left out. Product does not exist in this project, yet its
  // key is listed, because the statement itself names the referenced column.
  EXPECT_EQ(foreignKeys(line),
            (QStringList{"(orderno) REFERENCES orders(orderno)", "(prodref) REFERENCES product(prodref)"}));
  // SQLite builds an automatic index for the two-column key, and the model shows its name without
  // the "sqlite_" prefix. A single INTEGER PRIMARY KEY, as in Customer, is the rowid and needs no
  // such index.
  ASSERT_EQ(line.Indexes.size(), 1);
  EXPECT_EQ(line.Indexes.first().Name, "autoindex_OrderLine_1");
  EXPECT_EQ(line.Indexes.first().SQL, "autoindex_OrderLine_1(index)");
}

// Keys come from SQLite's own reading of the statement, so every spelling it
// accepts gives the keys it enforces, and no table stops the ones after it.
TEST_F(SchemaLoaderTest, KeysAsSqliteReadsThem) {
  struct Case {
    const char *name;
    const char *sql;  // defines table T
    QStringList pk;
    QStringList fks;
  };
  // Foreign keys are expected in the order of their declaration, a, c, b in the clause order case.
  // An omitted column list stands for the referenced key in key order: P has columns m, n but
  // PRIMARY KEY (n, m), so the definition ends in p(n,m). This differs from the primary key lists,
  // which follow the columns.
  const Case cases[] = {
      {"column constraint on a later column", "CREATE TABLE T (Label TEXT, Id INTEGER PRIMARY KEY)", {"Id"}, {}},
      {"bracketed and back-quoted names", "CREATE TABLE T ([First Col] INTEGER PRIMARY KEY, `b` TEXT)", {"First Col"}, {}},
      {"bracketed names in a table constraint", "CREATE TABLE T (a INT, b INT, PRIMARY KEY ([a], [b]))", {"a", "b"}, {}},
      {"spaces inside the key's parentheses", "CREATE TABLE T (a INT, b INT, PRIMARY KEY ( a , b ))", {"a", "b"}, {}},
      {"key order differs from column order", "CREATE TABLE T (a INT, b INT, PRIMARY KEY (b, a))", {"a", "b"}, {}},
      {"no primary key", "CREATE TABLE T (a INT, b TEXT)", {}, {}},
      {"composite foreign key",
       "CREATE TABLE Pair2 (x INT, y INT, PRIMARY KEY (x, y)); "
       "CREATE TABLE T (a INT, b INT, FOREIGN KEY (a, b) REFERENCES Pair2(x, y))",
       {},
       {"(a,b) REFERENCES pair2(x,y)"}},
      {"spaces inside foreign-key parentheses", "CREATE TABLE T (a INT, FOREIGN KEY ( a ) REFERENCES U ( x ))", {}, {"(a) REFERENCES u(x)"}},
      {"omitted referenced columns mean the primary key", "CREATE TABLE T (a INT, FOREIGN KEY (a) REFERENCES U)", {}, {"(a) REFERENCES u(x)"}},
      {"omitted list on a composite key",
       "CREATE TABLE P (m INT, n INT, PRIMARY KEY (n, m)); CREATE TABLE T (a INT, b INT, FOREIGN KEY (a, b) REFERENCES P)",
       {},
       {"(a,b) REFERENCES p(n,m)"}},
      {"a column named like foreigner", "CREATE TABLE T (foreigner TEXT, b INT)", {}, {}},
      {"column-level REFERENCES", "CREATE TABLE T (a INT REFERENCES U(x), b INT)", {}, {"(a) REFERENCES u(x)"}},
      {"CHECK after a foreign key",
       "CREATE TABLE T (a INT, FOREIGN KEY (a) REFERENCES U(x) ON DELETE SET NULL, CHECK (a > 0 AND (a < 10)))",
       {},
       {"(a) REFERENCES u(x)"}},
      {"clause order with column and table constraints",
       "CREATE TABLE T (a INT REFERENCES U(x), b INT, c INT REFERENCES U, FOREIGN KEY (b) REFERENCES V(y) ON UPDATE CASCADE)",
       {},
       {"(a) REFERENCES u(x)", "(c) REFERENCES u(x)", "(b) REFERENCES v(y)"}},
      {"names keep letters but lose case", "CREATE TABLE T (CustId INT, FOREIGN KEY (CustId) REFERENCES U(X))", {}, {"(custid) REFERENCES u(x)"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir caseDir;
    // U comes first in every file, with x as its primary key, so that a reference to U without a
    // column list has something to resolve to.
    const QString file = makeProject(caseDir, QStringLiteral("CREATE TABLE U (x INTEGER PRIMARY KEY); ") +
                                                  QString::fromUtf8(c.sql) +
                                                  QStringLiteral("; CREATE TABLE zz_last (z INTEGER PRIMARY KEY);"));
    ASSERT_TRUE(OpenProject(file));
    ASSERT_GE(LocateTable(QStringLiteral("T")), 0);
    const TTable t = getTable(QStringLiteral("T"));
    EXPECT_EQ(primaryKeys(t), c.pk);
    EXPECT_EQ(foreignKeys(t), c.fks);
    // zz_last sorts after T, so it would be absent or incomplete if reading T had ended the load
    // early.
    ASSERT_GE(LocateTable(QStringLiteral("zz_last")), 0);
    EXPECT_EQ(getTable(QStringLiteral("zz_last")).Algebraic, "zz_last(z:Integer)\r\n");
  }
}

TEST_F(SchemaLoaderTest, ATableSqliteCannotReadDoesNotHideTheOthers) {
  path = makeProject(dir, QStringLiteral("CREATE TABLE a (x INTEGER PRIMARY KEY); CREATE TABLE zz (y TEXT);"));
  {
    // Such a catalog row comes from another program: ours refuses to write one.
    SqliteDatabase db;
    openProjectConnection(db, path, false);
    // SQLite's defensive mode forbids writes to the schema table even with writable_schema on. It
    // is turned off for this connection only.
    sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    // The row is well formed, but its module does not exist, so SQLite knows the table's name and
    // cannot tell its columns. The root page is 0 because a virtual table has no pages of its own.
    db.exec(QStringLiteral(
        "PRAGMA writable_schema = ON;"
        "INSERT INTO sqlite_master VALUES ('table', 'm', 'm', 0, 'CREATE VIRTUAL TABLE m USING nosuchmodule(a)');"
        "PRAGMA writable_schema = OFF;"));
  }
  ASSERT_TRUE(OpenProject(path)) << DM.lastError().toStdString();
  EXPECT_EQ(tableNames(), (QStringList{"a", "m", "zz"}));
  // The unreadable table stays in the list without columns, so its name is still there to be seen.
  EXPECT_TRUE(getTable(QStringLiteral("m")).Columns.isEmpty());
  EXPECT_EQ(getTable(QStringLiteral("zz")).Algebraic, "zz(y:WideMemo)\r\n");
  ASSERT_EQ(DM.Connect(true), true);
  TProject model;
  // False reports that some table could not be read, not that the model is unusable: all three
  // tables are in it. OpenProject above accepts the same catalog and succeeds.
  EXPECT_FALSE(LoadTables(model));
  EXPECT_EQ(model.Tables.size(), 3);
  DM.Disconnect();
}

TEST_F(SchemaLoaderTest, AlgebraicTextAndTypesOfEveryColumn) {
  // Column f has no declared type at all, which gives Variant. U is not created here, but its
  // column is written out, so the foreign key is still complete.
  open(QStringLiteral("CREATE TABLE Late (a INT, c TEXT, d VARCHAR(5), e REAL, f, FOREIGN KEY (a) REFERENCES U(x))"));
  const TTable t = getTable(QStringLiteral("Late"));
  EXPECT_EQ(definitions(t.Columns), (QStringList{"a: Integer", "c: WideMemo", "d: WideString(5)", "e: Float", "f: Variant"}));
  EXPECT_EQ(t.Algebraic, "Late(a:Integer,c:WideMemo,d:WideString,e:Float,f:Variant)\r\n(a) REFERENCES u(x)\r\n");
}

// Names sort by character code, capitals first, so Zebra stands before apple. The odd table names
// probe the hiding rule: in a LIKE pattern "sqlite_%" the underscore would match the "2" of
// sqlite2 and hide a table of the user.
TEST_F(SchemaLoaderTest, CatalogOrderHiddenNamesIndexesAndTriggers) {
  open(QStringLiteral(
      "CREATE TABLE apple (id INTEGER PRIMARY KEY, v TEXT UNIQUE);"
      "CREATE TABLE Zebra (id INTEGER);"
      "CREATE TABLE Zelqa1 (id INTEGER);"
      "CREATE TABLE sqlite2 (id INTEGER);"
      "CREATE TABLE zelqa (id INTEGER);"
      "CREATE INDEX apple_v ON apple(v);"
      "CREATE TRIGGER apple_log AFTER INSERT ON apple BEGIN UPDATE Zebra SET id = id + 1; END;"
      "CREATE TRIGGER zebra_log AFTER DELETE ON ZEBRA BEGIN SELECT 1; END;"));
  // Only the program's own tables and SQLite's "sqlite_" ones are hidden,
  // by their exact names: no "_" stands for any character.
  EXPECT_EQ(tableNames(), (QStringList{"Zebra", "Zelqa1", "apple", "sqlite2", "zelqa"}));
  const TTable apple = getTable(QStringLiteral("apple"));
  QStringList indexes;
  for (const TIndex &i : apple.Indexes) indexes << i.SQL;
  // The automatic index comes from UNIQUE on v and precedes the named one. The INTEGER PRIMARY KEY
  // adds none.
  EXPECT_EQ(indexes, (QStringList{"autoindex_apple_1(index)", "apple_v(index)"}));
  ASSERT_EQ(apple.Triggers.size(), 1);
  EXPECT_EQ(apple.Triggers.first().Name, "apple_log");
  EXPECT_TRUE(apple.Triggers.first().SQL.startsWith("CREATE TRIGGER apple_log AFTER INSERT ON apple"));
  // Named in another case in its statement, the trigger still belongs to Zebra.
  ASSERT_EQ(getTable(QStringLiteral("Zebra")).Triggers.size(), 1);
  EXPECT_EQ(getTable(QStringLiteral("Zebra")).Triggers.first().Name, "zebra_log");

  // Outside a whole load the steps run the per-table statements; same rows.
  ASSERT_TRUE(DM.Connect(true));
  // Only Name is filled in, since the two steps find their rows by it. The results must equal
  // those of the whole load, so a change to one way of reading has to be made in the other too.
  TTable again;
  again.Name = QStringLiteral("apple");
  LoadIndexes(again);
  LoadTriggers(again);
  TTable zebra;
  zebra.Name = QStringLiteral("Zebra");
  LoadTriggers(zebra);
  DM.Disconnect();
  EXPECT_EQ(zebra.Triggers.size(), 1);
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(again.Indexes.size(), apple.Indexes.size());
  for (int i = 0; i < again.Indexes.size(); ++i) {
    EXPECT_EQ(again.Indexes.at(i).Name, apple.Indexes.at(i).Name);
    EXPECT_EQ(again.Indexes.at(i).SQL, apple.Indexes.at(i).SQL);
  }
  ASSERT_EQ(again.Triggers.size(), 1);
  EXPECT_EQ(again.Triggers.first().SQL, apple.Triggers.first().SQL);
}

TEST_F(SchemaLoaderTest, ViewsWithColumnsAndABrokenViewWithout) {
  // Dropping Gone leaves the view's row in the catalog, so Broken keeps its SQL while its columns
  // can no longer be worked out. The doubled quote in the other view stands for a single one in
  // its real name, which is the form used for the lookup.
  open(QStringLiteral(
      "CREATE TABLE A (x INTEGER, y VARCHAR(5));"
      "INSERT INTO A VALUES (1, 'one');"
      "CREATE VIEW \"Odd \"\"name\" AS SELECT x, y, x + 1 AS z FROM A;"
      "CREATE TABLE Gone (a INT);"
      "CREATE VIEW Broken AS SELECT a FROM Gone;"
      "DROP TABLE Gone;"));
  ASSERT_EQ(ViewCount(), 2);
  const TView broken = getView(QStringLiteral("Broken"));
  EXPECT_EQ(broken.Name, "Broken");
  EXPECT_TRUE(broken.Columns.isEmpty());
  EXPECT_EQ(broken.SQL, "CREATE VIEW Broken AS SELECT a FROM Gone");
  const TView odd = getView(QStringLiteral("Odd \"name"));
  // A computed column has no declared type, and the view is not run to guess one.
  EXPECT_EQ(definitions(odd.Columns), (QStringList{"x: Integer", "y: WideString(5)", "z: Variant"}));
  EXPECT_FALSE(odd.Columns.first().isPrimaryKey);
}

TEST_F(SchemaLoaderTest, StoredQueriesByNameAndReloadFollowsChanges) {
  open(QStringLiteral(
      "INSERT INTO zelqa_queries(name, kind, content) VALUES ('b', 'SQL', 'SELECT 1'), ('A', 'ALGEBRA', 'R<-Project(T,a)');"));
  ASSERT_EQ(RequeteCount(), 2);
  // The index follows the name order, so A comes first although b was inserted before it.
  EXPECT_EQ(getRequete(0).Name, "A");
  EXPECT_EQ(getRequete(0).Kind, "ALGEBRA");
  EXPECT_EQ(getRequete(0).Content, "R<-Project(T,a)");
  EXPECT_EQ(getRequete(1).Name, "b");

  // The table that holds the stored queries is the program's own and is not counted.
  EXPECT_EQ(TableCount(), 0);
  // This changes the file while the project is loaded, and the model must not notice until
  // ReloadProject reads everything again, stored queries included.
  projectRows(path, QStringLiteral("CREATE TABLE Later (q TEXT)"));
  EXPECT_EQ(TableCount(), 0);  // a snapshot until reloaded
  ASSERT_TRUE(ReloadProject());
  EXPECT_EQ(tableNames(), QStringList{"Later"});
  EXPECT_EQ(RequeteCount(), 2);
}
}  // namespace
