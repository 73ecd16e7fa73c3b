/*
 * Runs SQL texts through a workspace object connected to a small project file and checks what a
 * user would see afterwards: messages, marks, captions, grid rows and plan lines. The fixture
 * opens the project and connects the workspace, and a test then sets the text and runs, compiles
 * or saves it. Results stay in the workspace's public fields until the next command, so assertions
 * have to come straight after the command they concern. Where it matters that a change did or did
 * not reach the file, the rows are queried by the project's path instead of being taken from the
 * grid. The test of long reads also installs a process-events hook, which is global and has to be
 * removed before the locals it captures go away.
 */
#include "WorkspaceFixture.h"
#include "workspace/SqlStatementMessage.h"
#include "workspace/ResultModel.h"
#include "workspace/SqlWorkspace.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <QFile>
#include <QRegularExpression>

namespace {
// Gives the raw bytes so that a test can show the project file did not change at all, which is
// stricter than querying a few tables. A file that cannot be opened gives an empty array.
QByteArray readFileBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SqlWorkspaceTest : public ProjectTest {
 protected:
  // The value 'deleted' and the column last_update put SQL verbs inside data and names, for the
  // test that a query is not mistaken for a change. The UNIQUE on u.b makes SQLite build an
  // automatic index, whose name a later plan test reads.
  void SetUp() override {
    openProject(QStringLiteral("CREATE TABLE t (a int, last_update TEXT);"
                               "INSERT INTO t VALUES (1,'deleted'),(2,'x');"
                               "CREATE TABLE u (b TEXT UNIQUE);"));
    W.Title = QStringLiteral("SQL1");
    // Stands in for the explorer's reload: it only counts, so a test can tell which statements
    // asked for one.
    W.ReloadExplorer = [this] { ++ExplorerReloads; };
    ASSERT_TRUE(W.Connect(true));
  }
  void run(const QString &sql) {
    W.setText(sql);
    W.Executer();
  }
  // The message part of each details line that carries a wall-clock time.
  QStringList messages() const {
    // The stamp is eight characters and two spaces, so mid(10) leaves the message: "12:30:05
    // TABLE N created successfully." gives "TABLE N created successfully." Plan lines, which start
    // with "ID : ", are left out, and a line of neither form fails the test.
    QStringList out;
    static const QRegularExpression stamp("^\\d\\d:\\d\\d:\\d\\d  ");
    for (const QString &line : W.MDetail) {
      EXPECT_TRUE(stamp.match(line).hasMatch() || line.startsWith("ID : ")) << line.toStdString();
      if (!line.startsWith("ID : ")) out << line.mid(10);
    }
    return out;
  }
  // The texts of the messages of one kind, times cut off.
  QStringList texts(TMessageKind kind) const {
    QStringList out;
    // Cuts the duration at the end, which differs from run to run: "statement 1 of 5: created
    // (00:00:00.001)" becomes "statement 1 of 5: created".
    static const QRegularExpression time(" \\(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\)$");
    for (const TMessage &m : W.ErrorList)
      if (m.Kind == kind) out << QString(m.Text).remove(time);
    return out;
  }
  QStringList errors() const { return texts(TMessageKind::Error); }
  TFQuerySQL W;
  // Counts from the start of the test and is not reset by run(), so expected values are totals.
  int ExplorerReloads = 0;
};

TEST(SqlStatementMessage, DecidedByHowTheTextBegins) {
  struct Case {
    const char *text;
    qint64 rows;
    const char *message;
  };
  // A created, altered or dropped object is named in capitals, while a data statement keeps the
  // name as typed. The row count appears just for the text that begins with select: the one behind
  // a comment gets the plain message although it is a query too.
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
  // The order matters, because every case runs on what the ones before it left: n must exist
  // before the insert, and begin, delete and rollback share one transaction across three separate
  // runs.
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
    // The row caption is filled exactly when the Data page is shown; a statement without rows
    // leaves it empty.
    EXPECT_EQ(W.LLignes.isEmpty(), c.page != TResultPage::Data);
  }
  // The create changed the schema and the rollback ended a transaction (which
  // may have changed it); the data statements reload nothing.
  EXPECT_EQ(ExplorerReloads, 2);
  EXPECT_GE(LocateTable("n"), 0);
  // The row inserted before begin is back, so the rollback really undid the delete and did not
  // just report it.
  EXPECT_EQ(projectRows(Path, "SELECT a FROM n"), QStringList{"1"});
}

TEST_F(SqlWorkspaceTest, ASelectIsAQueryWhateverWordsItHolds) {
  // Both conditions hold for the two rows of t: neither last_update equals 'update', and the
  // second compares two constants that differ. The words update, create and drop are there to
  // mislead a test that searches the whole text.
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
  // The two numbers are SQLite's own and may vary, so the pattern accepts any digits there and
  // fixes just the parent and the detail.
  EXPECT_TRUE(QRegularExpression("^ID : \\d+\tOrder : \\d+\tFrom : 0\tDetail : SCAN t$").match(W.PlanLines.at(0)).hasMatch())
      << W.PlanLines.at(0).toStdString();
}

TEST_F(SqlWorkspaceTest, SizeIsEightPerCharacterAndPlanLosesTheSqlitePrefix) {
  run("select 'abc', 12");
  // 'abc' has three characters and 12 has two when written as text: 5 * 8 = 40.
  EXPECT_EQ(W.LSize, "Size : 40 Bytes");
  EXPECT_EQ(W.Query.Size, 40);
  run("SELECT * FROM u WHERE b = 'x'");
  ASSERT_EQ(W.PlanLines.size(), 1);
  // SQLite calls the index sqlite_autoindex_u_1; the plan shows it without "sqlite_". The index
  // covers the query because b is the only column of u.
  EXPECT_TRUE(W.PlanLines.at(0).endsWith("Detail : SEARCH u USING COVERING INDEX autoindex_u_1 (b=?)"))
      << W.PlanLines.at(0).toStdString();
}

TEST_F(SqlWorkspaceTest, EveryStatementOfATextRunsInOrderAndTheGridShowsTheLastQuery) {
  run("CREATE TABLE s (a int);\nINSERT INTO s VALUES (1);\nINSERT INTO s VALUES (2), (3);\n"
      "SELECT * FROM t;\nSELECT a * 10 AS ten FROM s ORDER BY a;");
  EXPECT_TRUE(errors().isEmpty()) << W.errorTexts().join("\n").toStdString();
  // Each statement's outcome, in order, at its row.
  EXPECT_EQ(texts(TMessageKind::Note),
            (QStringList{"statement 1 of 5: created", "statement 2 of 5: 1 row inserted", "statement 3 of 5: 2 rows inserted",
                         "statement 4 of 5: 2 rows returned", "statement 5 of 5: 3 rows returned"}));
  // Each statement starts on its own line of the text, so the message at index i belongs to row i
  // + 1.
  for (int i = 0; i < W.ErrorList.size(); ++i) EXPECT_EQ(W.ErrorList.at(i).Row, i + 1);
  // The grid shows the last query, captioned with its number, and the plan is its plan.
  EXPECT_EQ(W.Status, "statement 5 of 5");
  // One line for the scan of s and one for the sort, since no index gives the order of a.
  ASSERT_EQ(W.PlanLines.size(), 2);
  EXPECT_TRUE(W.PlanLines.at(0).contains("SCAN s")) << W.PlanLines.at(0).toStdString();
  EXPECT_EQ(messages(), (QStringList{"TABLE S created successfully.", "Data inserted successfully in s",
                                     "Data inserted successfully in s", "Query executed successfully with 2 returned rows.",
                                     "Query executed successfully with 3 returned rows."}));
  ASSERT_TRUE(W.RQueryOpen);
  EXPECT_EQ(W.Query.Fields, "ten");
  // Rows and columns count from 0: the third row holds a = 3, shown as 3 * 10.
  EXPECT_EQ(W.RQuery.text(2, 0), "30");
  EXPECT_EQ(W.ActivePage, TResultPage::Data);
  EXPECT_EQ(ExplorerReloads, 1);
  EXPECT_GE(LocateTable("s"), 0);
}

TEST_F(SqlWorkspaceTest, TheFirstFailingStatementStopsTheText) {
  // All three statements stand on row 1, so the note "1 of 3" and the table name in the error are
  // what tell them apart.
  run("INSERT INTO t VALUES (3,'y'); INSERT INTO nowhere VALUES (1); INSERT INTO t VALUES (4,'z')");
  EXPECT_EQ(errors(), QStringList{"Row 1: no such table: nowhere"});
  EXPECT_EQ(texts(TMessageKind::Note), QStringList{"statement 1 of 3: 1 row inserted"});
  EXPECT_EQ(W.ActivePage, TResultPage::Messages);
  EXPECT_TRUE(W.LTemps.isEmpty());
  // What ran before the error stays reported: its change is in the file.
  EXPECT_EQ(messages(), QStringList{"Data inserted successfully in t"});
  // The 3 was kept and the 4 never inserted: a text is not rolled back as a whole when one of its
  // statements fails.
  EXPECT_EQ(projectRows(Path, "SELECT a FROM t ORDER BY a"), (QStringList{"1", "2", "3"}));

  run("SELECT nope FROM t");
  EXPECT_EQ(W.errorTexts(), QStringList{"Row 1: no such column: nope"});
  // Details of the previous run must not survive a run whose first statement fails, or they would
  // look like its outcome.
  EXPECT_TRUE(W.MDetail.isEmpty());
  EXPECT_TRUE(W.LLignes.isEmpty());

  // A text of comments alone holds no statement, and the message carries no row because there is
  // no place to point to.
  run("  -- nothing here\n");
  EXPECT_EQ(W.errorTexts(), QStringList{"There is no statement to execute"});
}

// Compile prepares every statement, whatever the text begins with, and lists
// each one that fails at its row; nothing runs and nothing is written.
TEST_F(SqlWorkspaceTest, CheckPreparesEveryStatementWithoutRunning) {
  struct Case {
    const char *name;
    const char *sql;
    QStringList errors;
    QList<int> marks;
    const char *culprit;  // what the first error's range covers on its row; null: no range
  };
  // Expected rows count from 1 in the editor's text, with leading comments and blank lines
  // included. Marks can cover more rows than the message names: in the WITH case the error is on
  // row 3, but the statement spans rows 2 to 4.
  const QList<Case> cases = {
      {"a line comment first", "-- the students\nDELETE FROM t;\nSELECT nope FROM t;", {"Row 3: no such column: nope"}, {3}, "nope"},
      {"a block comment first", "/* two\nlines */ DELETE FROM t;\nSELECT * FROM nowhere;",
       {"Row 3: no such table: nowhere"}, {3}, nullptr},  // SQLite names no place for a missing table
      {"blank lines first", "\n\n  DELETE FROM t;\n\n  SELECT S.nam FROM t AS S;",
       {"Row 5: no such column: S.nam"}, {5}, "S.nam"},
      {"WITH first", "WITH x AS (SELECT a FROM t) DELETE FROM t WHERE a IN x;\nWITH y AS (SELECT 1)\nSELECT b FROM\ny;",
       // The row of the token SQLite names, the whole statement marked.
       {"Row 3: no such column: b"}, {2, 3, 4}, "b"},
      {"every failing statement is listed", "SELECT nope FROM t;\nDELETE FROM t;\nINSERT INTO nowhere VALUES (1);",
       {"Row 1: no such column: nope", "Row 3: no such table: nowhere"}, {1, 3}, "nope"},
      // A statement that needs a table an earlier one makes is checked against it.
      {"a table the text makes", "CREATE TABLE fresh (x);\nINSERT INTO fresh VALUES (1);\nSELECT y FROM fresh;",
       {"Row 3: no such column: y"}, {3}, "y"},
      {"a syntax error", "DELETE FROM t;\nSELEC 1;", {"Row 2: near \"SELEC\": syntax error"}, {2}, "SELEC"},
  };
  const QByteArray before = readFileBytes(Path);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A successful query first leaves a result and another active page, so the checks below show
    // that the compile itself replaced them.
    run("SELECT a FROM t");
    W.setText(c.sql);
    EXPECT_FALSE(W.Compiler());
    EXPECT_EQ(W.errorTexts(), c.errors);
    EXPECT_EQ(W.ErrorMarks, c.marks);
    EXPECT_EQ(W.ActivePage, TResultPage::Messages);
    ASSERT_FALSE(W.ErrorList.isEmpty());
    const TMessage &first = W.ErrorList.first();
    EXPECT_EQ(first.Range.isValid(), c.culprit != nullptr);
    if (!c.culprit) continue;
    // Row counts from 1 and Lines from 0. The range is half-open within the row: for "SELECT nope
    // FROM t;" it runs from 7 to 11, and mid(7, 4) gives "nope".
    EXPECT_EQ(W.Lines.at(first.Row - 1).mid(first.Range.From, first.Range.To - first.Range.From), c.culprit);
  }
  // Nothing ran: no row deleted, no table made, the file as it was.
  EXPECT_EQ(projectRows(Path, "SELECT count(*) FROM t"), QStringList{"2"});
  EXPECT_EQ(projectRows(Path, "SELECT count(*) FROM sqlite_master WHERE name = 'fresh'"), QStringList{"0"});
  EXPECT_EQ(readFileBytes(Path), before);

  // A text that prepares says so, and the old messages are gone.
  W.setText("-- fine\nDELETE FROM t;\nSELECT * FROM t LIMIT 1;\nWITH x AS (SELECT 1) SELECT * FROM x;");
  EXPECT_TRUE(W.Compiler());
  EXPECT_TRUE(W.ErrorList.isEmpty());
  EXPECT_TRUE(W.ErrorMarks.isEmpty());
  // The leading comment is not counted as a statement of its own.
  EXPECT_EQ(W.Status, "3 statements checked, no error");
  EXPECT_EQ(readFileBytes(Path), before);

  // Inside a transaction the user opened, the check leaves it open and as it was.
  run("BEGIN; INSERT INTO t VALUES (9, 'n');");
  // The second statement needs the table of the first, so the check has to cope with a CREATE
  // while the user's transaction is already open, and then take back just its own part.
  W.setText("CREATE TABLE inner_t (x); SELECT x FROM inner_t;");
  EXPECT_TRUE(W.Compiler()) << W.errorTexts().join("\n").toStdString();
  EXPECT_TRUE(isInTransaction(W.connection()));
  run("SELECT count(*) FROM t; ROLLBACK;");
  // The two rows of the fixture and the uncommitted 9 make 3, so the check did not undo the user's
  // insert. The grid still shows the count although a ROLLBACK follows, because that statement
  // returns no rows.
  EXPECT_EQ(W.RQuery.text(0, 0), "3");
  EXPECT_EQ(projectRows(Path, "SELECT count(*) FROM sqlite_master WHERE name = 'inner_t'"), QStringList{"0"});
}

// Ctrl+Return runs the statement under the caret, or the selection.
TEST_F(SqlWorkspaceTest, TheStatementUnderTheCaretRunsAlone) {
  const QString text = "INSERT INTO t VALUES (10, 'a');\n-- the second\nINSERT INTO t\n  VALUES (20, 'b');\nSELECT a FROM t ORDER BY a;";
  struct Case {
    const char *name;
    TCaret caret;
    QStringList rows;  // of t after the run
  };
  // Caret positions are row and column from 0. The first line is 31 characters long, so column 31
  // is the place right after its semicolon, which still belongs to the first statement.
  const Case cases[] = {
      {"first statement", {0, 5}, {"1", "2", "10"}},
      {"just after the first statement's ;", {0, 31}, {"1", "2", "10"}},
      {"the comment above the second belongs to it", {1, 3}, {"1", "2", "20"}},
      {"the second statement's last line", {3, 4}, {"1", "2", "20"}},
      {"the query", {4, 0}, {"1", "2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Takes t back to the rows 1 and 2, so each case shows just what its own statement added.
    run("DELETE FROM t WHERE a > 2");
    W.setText(text);
    // Equal ends mean there is no selection, and the statement is then found from the caret.
    const TRunOutcome o = W.executeStatement(c.caret, c.caret);
    EXPECT_TRUE(o.Succeeded) << W.errorTexts().join("\n").toStdString();
    EXPECT_EQ(projectRows(Path, "SELECT a FROM t ORDER BY a"), c.rows);
  }
  EXPECT_TRUE(W.RQueryOpen);
  EXPECT_EQ(W.RQuery.rowCount(), 2);
  // A selection runs as it is; an error names the editor's row.
  run("DELETE FROM t WHERE a > 2");
  W.setText("SELECT 1;\nINSERT INTO t VALUES (30, 'c'); INSERT INTO nowhere VALUES (1);");
  // The selection covers the whole second line, 63 characters, and leaves out SELECT 1. The
  // failing statement is on the first line of the selection, yet the error says row 2, the
  // editor's row.
  const TRunOutcome o = W.executeStatement({1, 0}, {1, 63});
  EXPECT_FALSE(o.Succeeded);
  EXPECT_EQ(errors(), QStringList{"Row 2: no such table: nowhere"});
  EXPECT_EQ(W.ErrorMarks, QList<int>{2});
  EXPECT_EQ(projectRows(Path, "SELECT count(*) FROM t WHERE a = 30"), QStringList{"1"});
}

TEST_F(SqlWorkspaceTest, TemplatesAppendOrFillTheCaretLine) {
  // The caret's line is empty, so the template's first line takes its place and no blank line is
  // left above.
  W.Lines = QStringList{""};
  W.Caret = {0, 0};
  W.getOperation("Difference");
  EXPECT_EQ(W.Lines, (QStringList{"SELECT *", "FROM Table1 As T1", "WHERE T1.KeyField NOT IN (",
                                  "     SELECT T2.ForeignKeyField", "     FROM Table2 AS T2", ")"}));
  W.Lines = QStringList{"x", ""};
  // The caret is on the line holding "x", which must not be overwritten; the template goes after
  // the last line, and the empty line stays.
  W.Caret = {0, 1};
  W.getOperation("product");
  EXPECT_EQ(W.Lines, (QStringList{"x", "", "SELECT *", "FROM Table1 CROSS JOIN Table2"}));
  // Neither of these two names changes the text, which still has the four lines of the step
  // before.
  W.getOperation("division");
  W.getOperation("rename");
  EXPECT_EQ(W.Lines.size(), 4);
  EXPECT_EQ(sqlTemplate("agregat").size(), 4);
}

TEST_F(SqlWorkspaceTest, SaveUnderANameThenUpdateIt) {
  W.setText("SELECT * FROM t");
  // The answers are queued before Save() because it asks while it runs: first the confirmation,
  // then the name.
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
  // The name is already in the explorer, so an update asks for no name and reloads nothing; the
  // total stays at 1.
  EXPECT_EQ(ExplorerReloads, 1);
  // A single row with the new content shows that the second save replaced the first instead of
  // adding to it.
  EXPECT_EQ(projectRows(Path, "SELECT name, kind, content FROM zelqa_queries"), QStringList{"Sales|SQL|SELECT a FROM t"});
}

TEST_F(SqlWorkspaceTest, ALongStatementCanBeInterrupted) {
  int calls = 0;
  // The recursion has no end, so the query can finish only through this request. Waiting for the
  // 50th call makes sure the statement is already running when it arrives.
  setProcessEventsHook([&] {
    if (++calls == 50) requestInterrupt();
  });
  run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n");
  // The hook refers to the local counter and would also act on the SELECT 1 below, so it is
  // removed first.
  setProcessEventsHook(nullptr);
  EXPECT_EQ(W.errorTexts(), QStringList{"Row 1: interrupted"});
  EXPECT_TRUE(W.LTemps.isEmpty());
  // The next command starts afresh.
  run("SELECT 1");
  EXPECT_TRUE(W.ErrorList.isEmpty());
}
}  // namespace

namespace {
// Every cell of a result as text and storage class, row by row.
QStringList cellsOf(const TResultSet &rs, qint64 rows) {
  // The storage class in front tells apart cells with the same text, such as a NULL and an empty
  // string; the text before is written "3:before". The list is flat, so the first n rows of a
  // four-column result are its first n * 4 entries.
  QStringList out;
  for (qint64 r = 0; r < rows; ++r)
    for (int c = 0; c < rs.columnCount(); ++c)
      out << QString::number(int(rs.storage(r, c))) + QLatin1Char(':') + rs.text(r, c);
  return out;
}
}  // namespace

TEST_F(SqlWorkspaceTest, ALargeResultIsShownWhileReadAndAStopKeepsTheRowsRead) {
  // Mixes integers, non-ASCII text, reals, blobs and NULLs, so that a cell read with the wrong
  // type or from the wrong row shows up. Every 7th name is NULL, and pic is NULL except in every
  // 11th row.
  W.connection().exec(QStringLiteral(
      "CREATE TABLE big (id INTEGER PRIMARY KEY, name TEXT, mark REAL, pic BLOB);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 5500)"
      " INSERT INTO big SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE 'élève ' || i END, i * 0.25,"
      " CASE WHEN i % 11 = 0 THEN x'00ff' END FROM n;"));
  const QString sql = QStringLiteral("SELECT id, name, mark, pic FROM big ORDER BY id");
  const TResultSet full = runQuery(W.connection(), sql);
  ASSERT_EQ(full.rowCount(), 5500);
  const QStringList fullCells = cellsOf(full, full.rowCount());

  // The grid's model, kept up to date by the pending-events hook as a tab does it.
  TResultModel model;
  // Tells the hook whether the model already shows the current result. The same generation means
  // more rows of it, which are appended; a new one means the model must be given the result
  // afresh.
  quint64 shownGeneration = 0;
  QList<qint64> shownWhileRead;
  bool firstRowsRight = true;
  std::function<void()> whenShown;
  setProcessEventsHook([&] {
    if (!W.RQueryReading) return;
    if (model.result() && shownGeneration == W.ResultGeneration)
      model.showRowsRead();
    else
      model.setResult(&W.RQuery);
    shownGeneration = W.ResultGeneration;
    if (model.rowCount() == 0) return;
    shownWhileRead << model.rowCount();
    // Once false it stays false, so one wrong cell in any partial view fails the test, even if
    // later views are right.
    firstRowsRight = firstRowsRight && cellsOf(W.RQuery, model.rowCount()) == fullCells.mid(0, model.rowCount() * 4);
    if (whenShown) whenShown();
  });
  // Removes the hook on every way out, including the early return of a failed ASSERT. It is
  // declared after the locals the hook captures, so it is destroyed before them.
  struct HookReset {
    ~HookReset() { setProcessEventsHook({}); }
  } hookReset;

  {
    SCOPED_TRACE("a read to the end");
    W.setText(sql);
    const TRunOutcome o = W.execute();
    ASSERT_TRUE(o.Succeeded);
    ASSERT_FALSE(shownWhileRead.isEmpty()) << "no rows were shown before the read ended";
    EXPECT_LT(shownWhileRead.first(), 5500);
    EXPECT_GT(shownWhileRead.first(), 0);
    EXPECT_TRUE(firstRowsRight);
    EXPECT_FALSE(W.RQueryReading);
    // Rows read after the last call of the hook are not in the model yet; this final call brings
    // it to 5500.
    model.showRowsRead();
    EXPECT_EQ(model.rowCount(), 5500);
    EXPECT_EQ(cellsOf(W.RQuery, W.RQuery.rowCount()), fullCells);
    EXPECT_EQ(W.LLignes, "Rows : 5500");
    EXPECT_EQ(W.LColonnes, "Columns : 4");
    EXPECT_EQ(W.LSize, "Size : " + QString::number(getDataSetSize(full)) + " Bytes");
    EXPECT_EQ(W.Query.Fields, "id,name,mark,pic");
    EXPECT_EQ(W.Query.RowCount, 5500);
    EXPECT_EQ(W.errorTexts(), QStringList());
    EXPECT_EQ(messages().first(), "Query executed successfully with 5500 returned rows.");
  }
  {
    SCOPED_TRACE("a read stopped once the first rows show");
    shownWhileRead.clear();
    whenShown = [] { requestInterrupt(); };
    // Runs the text set in the block before once more.
    const TRunOutcome o = W.execute();
    whenShown = nullptr;
    clearInterrupt();
    EXPECT_FALSE(o.Succeeded);
    ASSERT_TRUE(W.RQueryOpen);
    ASSERT_EQ(o.Result, &W.RQuery);
    const qint64 kept = W.RQuery.rowCount();
    // The stop may take effect a little after the request, so more rows than were first shown can
    // be kept, but not all 5500.
    EXPECT_GE(kept, shownWhileRead.value(0));
    EXPECT_LT(kept, 5500);
    EXPECT_EQ(cellsOf(W.RQuery, kept), fullCells.mid(0, int(kept) * 4));
    EXPECT_EQ(W.errorTexts(), (QStringList{"Row 1: interrupted",
                                           QStringLiteral("The Data page keeps the %1 rows read before the stop.").arg(kept),
                                           "Interrupted: the statement was stopped before it finished."}));
    EXPECT_EQ(W.Status, QStringLiteral("Stopped after %1 rows read").arg(kept));
    EXPECT_EQ(W.LLignes, "");
  }
  {
    SCOPED_TRACE("an error in the middle of the read gives back the result before it, as a read aside did");
    // The smallest 64-bit integer has no positive counterpart, so abs() fails with an overflow
    // when the scan reaches id 3000, with 2999 rows already read.
    W.setText(QStringLiteral("SELECT 'before' AS x;\n"
                             "SELECT CASE WHEN id = 3000 THEN abs(-9223372036854775807 - 1) ELSE id END FROM big"));
    const TRunOutcome o = W.execute();
    EXPECT_FALSE(o.Succeeded);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().startsWith("Row 2: integer overflow")) << errors().first().toStdString();
    ASSERT_TRUE(W.RQueryOpen);
    // Unlike a stop, an error discards the partial rows: the grid goes back to the single cell of
    // the first statement.
    EXPECT_EQ(cellsOf(W.RQuery, W.RQuery.rowCount()), QStringList{"3:before"});
  }
}
