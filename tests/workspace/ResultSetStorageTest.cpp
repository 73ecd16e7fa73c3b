#include "project/ResultSet.h"
#include "project/Sqlite.h"
#include "workspace/StatementRunner.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// Rows of many sizes cross the 1 MiB blocks: cells of 0 to 300 bytes, NULLs,
// one cell larger than a block, and text outside ASCII.
TEST(ResultSetStorage, EveryCellReadsBackAcrossBlocks) {
  SqliteDatabase db;
  db.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const QString sql =
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n LIMIT 20000) "
      "SELECT i, CASE WHEN i % 7 = 0 THEN NULL ELSE substr(replace(hex(zeroblob(200)), '0', 'é'), 1, i % 301) END, "
      "CASE WHEN i = 15000 THEN hex(zeroblob(700000)) ELSE '' END FROM n";
  const TResultSet rs = runQuery(db, sql);
  const TResultSet copy = rs;
  ASSERT_EQ(rs.rowCount(), 20000);
  ASSERT_EQ(rs.columnCount(), 3);
  qint64 size = 0;
  for (qint64 r = 0; r < rs.rowCount(); ++r) {
    ASSERT_EQ(rs.text(r, 0), QString::number(r));
    ASSERT_EQ(copy.isNull(r, 1), r % 7 == 0) << r;
    const QString expected = r % 7 == 0 ? QString() : QString(int(qMin<qint64>(r % 301, 400)), QChar(0xE9));
    ASSERT_EQ(rs.text(r, 1), expected) << r;
    ASSERT_EQ(rs.charCount(r, 1), expected.size());
    ASSERT_FALSE(rs.isNull(r, 2));
    ASSERT_EQ(rs.text(r, 2).size(), r == 15000 ? 1400000 : 0);
    size += 8 * (QString::number(r).size() + expected.size() + (r == 15000 ? 1400000 : 0));
    // Walking the row gives the same cells as reading them one by one.
    int seen = 0;
    rs.forEachCell(r, [&](int c, const char *data, qsizetype n, bool isNull) {
      ASSERT_EQ(c, seen++);
      ASSERT_EQ(isNull, rs.isNull(r, c));
      ASSERT_EQ(QString::fromUtf8(data, n), rs.text(r, c));
    });
    ASSERT_EQ(seen, 3);
  }
  EXPECT_EQ(getDataSetSize(rs), size);
  // Counting without holding the rows gives the same figures.
  const TRunFigures f = runCounting(db, sql);
  EXPECT_EQ(f.Rows, 20000);
  EXPECT_EQ(f.Columns, 3);
  EXPECT_EQ(f.Size, size);
  EXPECT_EQ(utf16Length("a\xF0\x9F\x98\x80", 5), 3);  // a surrogate pair counts twice
}
}  // namespace
