#include "project/ResultSet.h"
#include "project/Sqlite.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <gtest/gtest.h>
#include <string>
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
    rs.forEachCell(r, [&](int c, const char *data, qsizetype n, TStorage storage) {
      ASSERT_EQ(c, seen++);
      ASSERT_EQ(storage, rs.storage(r, c));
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
// A BLOB is bytes: it was once decoded as UTF-8 text (x'00FF41' read as
// "\u0000\uFFFDA") and sized by the characters of that text.
TEST(ResultSetStorage, EachCellKeepsItsStorageClass) {
  SqliteDatabase db;
  db.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  db.exec("CREATE TABLE t(b BLOB, v); INSERT INTO t VALUES (x'00FF41', 1), ('text', 2.5), (NULL, 'é'), (x'', x'C3A9');");
  const TResultSet rs = runQuery(db, "SELECT b, v FROM t");
  const struct {
    qint64 Row;
    int Column;
    TStorage Storage;
    const char *Text;
  } cases[] = {
      {0, 0, TStorage::Blob, "00FF41"}, {0, 1, TStorage::Integer, "1"}, {1, 0, TStorage::Text, "text"},
      {1, 1, TStorage::Float, "2.5"},   {2, 0, TStorage::Null, ""},     {2, 1, TStorage::Text, "é"},
      {3, 0, TStorage::Blob, ""},       {3, 1, TStorage::Blob, "C3A9"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.Row) + "," + std::to_string(c.Column));
    EXPECT_EQ(rs.storage(c.Row, c.Column), c.Storage);
    EXPECT_EQ(rs.text(c.Row, c.Column), QString::fromUtf8(c.Text));
  }
  EXPECT_EQ(rs.value(0, 0).toByteArray(), QByteArray("\x00\xFF\x41", 3));
  EXPECT_FALSE(rs.isNull(3, 0));
  // Bytes count once each: 3 + 1 + 4 + 3 + 1 + 0 + 2 characters or bytes.
  EXPECT_EQ(getDataSetSize(rs), 8 * 14);
  EXPECT_EQ(runCounting(db, "SELECT b, v FROM t").Size, 8 * 14);
}
}  // namespace

namespace {
// Texts are counted eight bytes at a time: every mix of one- to four-byte
// characters, starting at any offset of a word, counts as QString does.
TEST(ResultSetStorage, TextLengthCountsUtf16UnitsAtAnyOffset) {
  const QString pieces[] = {QStringLiteral("a"), QString::fromUtf8("é"), QString::fromUtf8("€"),
                            QString::fromUtf8("\xF0\x9F\x98\x80")};
  for (int lead = 0; lead < 9; ++lead)
    for (int mix = 0; mix < 64; ++mix) {
      QString text(lead, QLatin1Char('x'));
      for (int i = 0; i < 12; ++i) text += pieces[(mix >> (i % 6)) % 4];
      const QByteArray utf8 = text.toUtf8();
      ASSERT_EQ(utf16Length(utf8.constData(), utf8.size()), text.size()) << text.toStdString();
    }
}
}  // namespace
