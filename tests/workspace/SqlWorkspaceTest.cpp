#include "WorkspaceFixture.h"
#include "workspace/SqlStatementMessage.h"
#include "workspace/SqlWorkspace.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <QRegularExpression>

namespace {
class SqlWorkspaceTest : public ProjectTest {
 protected:
  void SetUp() override {
    openProject(QStringLiteral("CREATE TABLE t (a int, last_update TEXT);"
                               "INSERT INTO t VALUES (1,'deleted'),(2,'x');"
                               "CREATE TABLE u (b TEXT UNIQUE);"));
    W.Title = QStringLiteral("SQL1");
    W.ReloadExplorer = [this] { ++ExplorerReloads; };
    ASSERT_TRUE(W.Connect(true));
  }
  void run(const QString &sql) {
    W.setText(sql);
    W.Executer();
  }
  // The message part of each details line that carries a wall-clock time.
  QStringList messages() const {
    QStringList out;
    static const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d  ");
    for (const QString &line : W.MDetail) {
      EXPECT_TRUE(stamp.match(line).hasMatch() || line.startsWith("ID : ")) << line.toStdString();
      if (!line.startsWith("ID : ")) out << line.mid(10);
    }
    return out;
  }
  TFQuerySQL W;
  int ExplorerReloads = 0;
};

TEST(SqlStatementMessage, DecidedByHowTheTextBegins) {
  struct Case {
    const char *text;
    qint64 rows;
    const char *message;
  };
  const Case cases[] = {
      {"create table t (a int)", 0, "TABLE T created successfully."},
      {"CREATE  TABLE  t(a int)", 0, "TABLE T created successfully."},
      {"create view v as select 1", 0, "VIEW V created successfully."},
      {"alter table t add column b", 0, "TABLE T modified successfully."},
      {"drop table t", 0, "TABLE T destroyed successfully."},
      {"commit", 0, "Transaction committed successfully."},
      {"begin", 0, "Transaction started successfully."},
      {"rollback", 0, "Transaction canceled successfully."},
      {"insert into t values (1)", 0, "Data inserted successfully in t"},
      {"update t set a = 1", 0, "Data modified successfully in t"},
      {"delete from t where a=1", 0, "Data deleted successfully from t"},
      {"select * from t", 7, "Query executed successfully with 7 returned rows."},
      {"-- first\nselect 1", 1, "Query executed successfully."},
      {"pragma table_info(t)", 2, "Query executed successfully."},
  };
  for (const Case &c : cases) EXPECT_EQ(getStatementMessage(c.text, c.rows), c.message) << c.text;
}

TEST_F(SqlWorkspaceTest, StatementsGetTheirMessagesAndSchemaChangesReloadTheModel) {
  struct Case {
    const char *sql;
    const char *message;
    TResultPage page;
  };
  const Case cases[] = {
      {"create table n (a int)", "TABLE N created successfully.", TResultPage::Details},
      {"insert into n values (1)", "Data inserted successfully in n", TResultPage::Details},
      {"update n set a = 1", "Data modified successfully in n", TResultPage::Details},
      {"begin", "Transaction started successfully.", TResultPage::Details},
      {"delete from n", "Data deleted successfully from n", TResultPage::Details},
      {"rollback", "Transaction canceled successfully.", TResultPage::Details},
      // Its rows are the plan: there is no plan of the plan to ask for.
      {"EXPLAIN QUERY PLAN SELECT * FROM n", "Query executed successfully.", TResultPage::Data},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    run(c.sql);
    EXPECT_TRUE(W.ErrorList.isEmpty()) << W.errorTexts().join("\n").toStdString();
    EXPECT_EQ(messages(), QStringList{c.message});
    EXPECT_EQ(W.ActivePage, c.page);
    EXPECT_TRUE(QRegularExpression("^Time : \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d $").match(W.LTemps).hasMatch());
    EXPECT_EQ(W.LLignes.isEmpty(), c.page != TResultPage::Data);
  }
  // The create changed the schema and the rollback ended a transaction (which
  // may have changed it); the data statements reload nothing.
  EXPECT_EQ(ExplorerReloads, 2);
  EXPECT_GE(LocateTable("n"), 0);
  EXPECT_EQ(projectRows(Path, "SELECT a FROM n"), QStringList{"1"});
}

TEST_F(SqlWorkspaceTest, ASelectIsAQueryWhateverWordsItHolds) {
  run("SELECT a, last_update FROM t WHERE last_update <> 'update' AND 'create' <> 'drop'");
  EXPECT_TRUE(W.ErrorList.isEmpty()) << W.errorTexts().join("\n").toStdString();
  EXPECT_EQ(W.ActivePage, TResultPage::Data);
  ASSERT_TRUE(W.RQueryOpen);
  EXPECT_EQ(W.RQuery.rowCount(), 2);
  EXPECT_EQ(W.LLignes, "Rows : 2");
  EXPECT_EQ(W.LColonnes, "Columns : 2");
  EXPECT_EQ(W.Query.Fields, "a,last_update");
  EXPECT_EQ(messages(), QStringList{"Query executed successfully with 2 returned rows."});
  EXPECT_EQ(ExplorerReloads, 0);
  ASSERT_EQ(W.PlanLines.size(), 1);
  EXPECT_TRUE(QRegularExpression("^ID : \\d+\tOrder : \\d+\tFrom : 0\tDetail : SCAN t$").match(W.PlanLines.at(0)).hasMatch())
      << W.PlanLines.at(0).toStdString();
}

TEST_F(SqlWorkspaceTest, SizeIsEightPerCharacterAndPlanLosesTheSqlitePrefix) {
  run("select 'abc', 12");
  EXPECT_EQ(W.LSize, "Size : 40 Bytes");
  EXPECT_EQ(W.Query.Size, 40);
  run("SELECT * FROM u WHERE b = 'x'");
  ASSERT_EQ(W.PlanLines.size(), 1);
  EXPECT_TRUE(W.PlanLines.at(0).endsWith("Detail : SEARCH u USING COVERING INDEX autoindex_u_1 (b=?)"))
      << W.PlanLines.at(0).toStdString();
}

TEST_F(SqlWorkspaceTest, EveryStatementOfATextRunsInOrderAndTheGridShowsTheLastQuery) {
  run("CREATE TABLE s (a int);\nINSERT INTO s VALUES (1);\nINSERT INTO s VALUES (2);\n"
      "SELECT * FROM t;\nSELECT a * 10 AS ten FROM s ORDER BY a;");
  EXPECT_TRUE(W.ErrorList.isEmpty()) << W.errorTexts().join("\n").toStdString();
  EXPECT_EQ(messages(), (QStringList{"TABLE S created successfully.", "Data inserted successfully in s",
                                     "Data inserted successfully in s", "Query executed successfully with 2 returned rows.",
                                     "Query executed successfully with 2 returned rows."}));
  ASSERT_TRUE(W.RQueryOpen);
  EXPECT_EQ(W.Query.Fields, "ten");
  EXPECT_EQ(W.RQuery.text(1, 0), "20");
  EXPECT_EQ(W.ActivePage, TResultPage::Data);
  EXPECT_EQ(ExplorerReloads, 1);
  EXPECT_GE(LocateTable("s"), 0);
}

TEST_F(SqlWorkspaceTest, TheFirstFailingStatementStopsTheText) {
  run("INSERT INTO t VALUES (3,'y'); INSERT INTO nowhere VALUES (1); INSERT INTO t VALUES (4,'z')");
  EXPECT_EQ(W.errorTexts(), QStringList{"no such table: nowhere"});
  EXPECT_EQ(W.ActivePage, TResultPage::Messages);
  EXPECT_TRUE(W.LTemps.isEmpty());
  // What ran before the error stays reported: its change is in the file.
  EXPECT_EQ(messages(), QStringList{"Data inserted successfully in t"});
  EXPECT_EQ(projectRows(Path, "SELECT a FROM t ORDER BY a"), (QStringList{"1", "2", "3"}));

  run("SELECT nope FROM t");
  EXPECT_EQ(W.errorTexts(), QStringList{"no such column: nope"});
  EXPECT_TRUE(W.MDetail.isEmpty());
  EXPECT_TRUE(W.LLignes.isEmpty());

  run("  -- nothing here\n");
  EXPECT_EQ(W.errorTexts(), QStringList{"There is no statement to execute"});
}

TEST_F(SqlWorkspaceTest, CheckPreparesWithoutRunning) {
  struct Case {
    const char *sql;
    bool ok;
    QStringList messages;
  };
  const QList<Case> cases = {
      {"SELECT * FROM t LIMIT 1", true, {}},
      {"SELECT * FROM t;", true, {}},
      {"select a from t where a > 0 limit 5 offset 1", true, {}},
      {"SELECT * FROM nowhere", false, {"no such table: nowhere"}},
      // The check looks only at texts that begin with select.
      {"-- first\nSELECT * FROM nowhere", true, {}},
      {"DELETE FROM t", true, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sql);
    run("SELECT a FROM t");
    W.setText(c.sql);
    EXPECT_EQ(W.Compiler(), c.ok);
    EXPECT_EQ(W.errorTexts(), c.messages);
    // A failed check empties the details rather than showing what is left of
    // the last execution's.
    EXPECT_EQ(W.MDetail.isEmpty(), !c.ok);
  }
  // Nothing ran: the DELETE is still to be done.
  EXPECT_EQ(projectRows(Path, "SELECT count(*) FROM t"), QStringList{"2"});
}

TEST_F(SqlWorkspaceTest, TemplatesAppendOrFillTheCaretLine) {
  W.Lines = QStringList{""};
  W.Caret = {0, 0};
  W.getOperation("Difference");
  EXPECT_EQ(W.Lines, (QStringList{"SELECT *", "FROM Table1 As T1", "WHERE T1.KeyField NOT IN (",
                                  "     SELECT T2.ForeignKeyField", "     FROM Table2 AS T2", ")"}));
  W.Lines = QStringList{"x", ""};
  W.Caret = {0, 1};
  W.getOperation("product");
  EXPECT_EQ(W.Lines, (QStringList{"x", "", "SELECT *", "FROM Table1 CROSS JOIN Table2"}));
  W.getOperation("division");
  W.getOperation("rename");
  EXPECT_EQ(W.Lines.size(), 4);
  EXPECT_EQ(sqlTemplate("agregat").size(), 4);
}

TEST_F(SqlWorkspaceTest, SaveUnderANameThenUpdateIt) {
  W.setText("SELECT * FROM t");
  Dialogs.expectAsk("Do you want to save the current query ?", true);
  Dialogs.expectPrompt("Sales");
  W.Save();
  EXPECT_EQ(W.Title, "Sales");
  EXPECT_TRUE(W.Saved);
  EXPECT_FALSE(W.Modified);
  EXPECT_EQ(ExplorerReloads, 1);
  W.setText("SELECT a FROM t");
  Dialogs.expectAsk("Do you want to update the current query ?", true);
  W.Save();
  EXPECT_EQ(ExplorerReloads, 1);
  EXPECT_EQ(projectRows(Path, "SELECT name, kind, content FROM zelqa_queries"), QStringList{"Sales|SQL|SELECT a FROM t"});
}

TEST_F(SqlWorkspaceTest, ALongStatementCanBeInterrupted) {
  int calls = 0;
  setProcessEventsHook([&] {
    if (++calls == 50) requestInterrupt();
  });
  run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n");
  setProcessEventsHook(nullptr);
  EXPECT_EQ(W.errorTexts(), QStringList{"interrupted"});
  EXPECT_TRUE(W.LTemps.isEmpty());
  // The next command starts afresh.
  run("SELECT 1");
  EXPECT_TRUE(W.ErrorList.isEmpty());
}
}  // namespace
