/*
 * Checks how a submitted result is judged against a reference, which tables a statement reads,
 * when a result is too large to compare and how a cell is written as text. For a comparison, both
 * queries are run on in-memory databases, read into TCompareRows and handed to compareResults with
 * a mode. The TComparison that comes back carries the verdict, the missing and extra rows, and a
 * reason when the columns do not fit. The reference goes first: missing rows are those the
 * submission lacks, extra rows those it adds.
 */
#include "workspace/ResultCompare.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// Rows made by SQLite itself, so the cells are typed as a real query types them.
TCompareRows rowsOf(const char *sql) {
  // The database is local to this call, so the returned rows must hold their own values. It can
  // stay empty, as the queries passed in name no tables.
  SqliteDatabase db;
  db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  return readCompareRows(db, QString::fromUtf8(sql));
}

TEST(ResultCompare, Verdicts) {
  constexpr auto S = TCompareMode::Sets;
  constexpr auto M = TCompareMode::Multisets;
  struct Case {
    const char *name;
    TCompareMode mode;
    const char *reference, *submission;
    TVerdict verdict;
    // Multisets count copies, so three equal rows against one leave 2 missing. Both figures stay 0
    // when the columns do not fit.
    int missing, extra;
  };
  // Columns pair by name regardless of case, and names that occur twice pair by position. As
  // doubles, 0.1 + 0.2 is 0.30000000000000004, which equals 0.3 once rounded to 15 digits.
  const Case cases[] = {
      {"same rows in another order", S, "SELECT 1 AS a UNION ALL SELECT 2", "SELECT 2 AS a UNION ALL SELECT 1",
       TVerdict::Equal, 0, 0},
      {"columns in another order", S, "SELECT 1 AS a, 'x' AS b", "SELECT 'x' AS B, 1 AS A", TVerdict::Equal, 0, 0},
      {"a row missing", S, "SELECT 1 AS a UNION ALL SELECT 2", "SELECT 1 AS a", TVerdict::Different, 1, 0},
      {"a row extra", S, "SELECT 1 AS a", "SELECT 1 AS a UNION ALL SELECT 3", TVerdict::Different, 0, 1},
      {"missing and extra", S, "SELECT 1 AS a", "SELECT 2 AS a", TVerdict::Different, 1, 1},
      {"NULL equals NULL", S, "SELECT NULL AS a, 1 AS b", "SELECT NULL AS a, 1 AS b", TVerdict::Equal, 0, 0},
      {"NULL is not an empty text", S, "SELECT NULL AS a", "SELECT '' AS a", TVerdict::Different, 1, 1},
      {"an integer equals the same real", S, "SELECT 6 AS a", "SELECT 6.0 AS a", TVerdict::Equal, 0, 0},
      {"reals agree to 15 digits", S, "SELECT 0.3 AS a", "SELECT 0.1 + 0.2 AS a", TVerdict::Equal, 0, 0},
      {"a number is not its text", S, "SELECT 1 AS a", "SELECT '1' AS a", TVerdict::Different, 1, 1},
      {"sets ignore duplicates", S, "SELECT 1 AS a", "SELECT 1 AS a UNION ALL SELECT 1", TVerdict::Equal, 0, 0},
      {"multisets count them", M, "SELECT 1 AS a", "SELECT 1 AS a UNION ALL SELECT 1", TVerdict::Different, 0, 1},
      {"a copy too few", M, "SELECT 1 AS a UNION ALL SELECT 1 UNION ALL SELECT 1", "SELECT 1 AS a",
       TVerdict::Different, 2, 0},
      {"no rows on either side", M, "SELECT 1 AS a WHERE 0", "SELECT 2 AS a WHERE 0", TVerdict::Equal, 0, 0},
      {"equal names pair in order", S, "SELECT 1 AS a, 2 AS a", "SELECT 2 AS a, 1 AS a", TVerdict::Different, 1, 1},
      {"another column count", S, "SELECT 1 AS a", "SELECT 1 AS a, 2 AS b", TVerdict::NotComparable, 0, 0},
      {"another column name", S, "SELECT 1 AS a", "SELECT 1 AS c", TVerdict::NotComparable, 0, 0},
  };
  for (const Case &c : cases) {
    const TComparison r = compareResults(rowsOf(c.reference), rowsOf(c.submission), c.mode);
    EXPECT_EQ(verdictName(r.Verdict), verdictName(c.verdict)) << c.name;
    EXPECT_EQ(r.Missing.size(), c.missing) << c.name;
    EXPECT_EQ(r.Extra.size(), c.extra) << c.name;
  }
}

TEST(ResultCompare, ExtraRowsAreShownInTheReferencesColumnOrder) {
  const TComparison r = compareResults(rowsOf("SELECT 1 AS a, 'x' AS b"), rowsOf("SELECT 'y' AS b, 2 AS a"), TCompareMode::Sets);
  // first() needs a non-empty list, so a wrong size has to end the test here.
  ASSERT_EQ(r.Extra.size(), 1);
  EXPECT_EQ(r.Columns, (QStringList{"a", "b"}));
  EXPECT_EQ(r.Extra.first(), (QVariantList{qint64(2), QString("y")}));
  EXPECT_EQ(r.Missing.first(), (QVariantList{qint64(1), QString("x")}));
}

TEST(ResultCompare, NotComparableSaysWhichColumns) {
  EXPECT_EQ(compareResults(rowsOf("SELECT 1 AS a, 2 AS b"), rowsOf("SELECT 1 AS a, 2 AS c"), TCompareMode::Sets).Reason,
            "Different columns: the reference yields a, b, the submission a, c");
  // The names do not fit here either, yet the reason speaks of the count: that difference is
  // reported first.
  EXPECT_EQ(compareResults(rowsOf("SELECT 1 AS a"), rowsOf("SELECT 1 AS a, 2 AS c"), TCompareMode::Sets).Reason,
            "Different column count: the reference yields 1 (a), the submission 2 (a, c)");
}

TEST(ResultCompare, TablesReadByAStatement) {
  SqliteDatabase db;
  db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Each object tests another route to a table name: bz can answer a query without touching b, c
  // is stored in its primary key's tree, and the view ab has to resolve to the tables below it.
  db.exec("CREATE TABLE a(x INTEGER PRIMARY KEY, y); CREATE TABLE b(x, z); CREATE INDEX bz ON b(z);"
          "CREATE TABLE c(k TEXT PRIMARY KEY, v) WITHOUT ROWID; CREATE VIEW ab AS SELECT y, z FROM a JOIN b USING (x);");
  const struct {
    const char *sql;
    QStringList tables;
  } cases[] = {
      {"SELECT y FROM a", {"a"}},
      {"SELECT * FROM ab", {"a", "b"}},
      {"SELECT count(*) FROM b", {"b"}},
      {"SELECT z FROM b WHERE z > 1", {"b"}},  // the index alone is read
      {"SELECT v FROM c WHERE k IN (SELECT y FROM a)", {"c", "a"}},
      {"WITH t AS (SELECT x FROM b) SELECT * FROM t", {"b"}},
      {"SELECT 1", {}},
  };
  for (const auto &c : cases) {
    QStringList tables = tablesRead(db, QString::fromUtf8(c.sql));
    // The order of the names does not matter, so both lists are sorted. Duplicates survive
    // sorting, so a table listed twice would still fail.
    tables.sort();
    QStringList expected = c.tables;
    expected.sort();
    EXPECT_EQ(tables, expected) << c.sql;
  }
}

TEST(ResultCompare, AResultTooLargeToHoldIsRefused) {
  SqliteDatabase db;
  db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // This recursion has no LIMIT and never ends by itself, so only the reader's own limit can stop
  // it.
  SqliteStatement st(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i, i FROM n");
  try {
    // The limit counts cells, not rows: 10 cells over two columns make the 5 rows named in the
    // message.
    readCompareRows(st.handle(), 10);
    FAIL() << "an endless result was read";
  } catch (const ZelqaError &e) {
    EXPECT_EQ(e.message(), "The result has more than 5 rows, too many to compare");
  }
}

TEST(ResultCompare, CellsReadAsSqlitePrintsThem) {
  // A real keeps its decimal point, so 16.0 stays distinct from the integer 16. Text comes without
  // quotes, and a blob as a literal with lower-case digits.
  const TCompareRows r = rowsOf("SELECT NULL, 16.0, 0.5, 7, 'Lyon', x'00ff'");
  ASSERT_EQ(r.Rows.size(), 1);
  QStringList texts;
  for (const QVariant &v : r.Rows.first()) texts << cellText(v);
  EXPECT_EQ(texts, (QStringList{"NULL", "16.0", "0.5", "7", "Lyon", "x'00ff'"}));
}
}  // namespace
