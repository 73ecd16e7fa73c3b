/*
 * Checks the helpers around a result set: the joined column names, a size counted from the cells,
 * the field type taken from a declared SQL type, and the canonical path of a file. The SQL cases
 * go through run(), which turns one statement on a fresh in-memory database into a TResultSet. The
 * path case needs real files and uses a temporary directory instead.
 */
#include "support/TempDir.h"
#include "core/ZelqaError.h"
#include "project/FieldTypes.h"
#include "project/LongPath.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
TResultSet run(SqliteDatabase &db, const QString &sql) {
  SqliteStatement st(db, sql);
  return TResultSet::fromStatement(st);
}

class ResultSetHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Both tables stay empty: a SELECT on them still gives column names and declared types, with a
    // size of 0.
    db.exec(QStringLiteral("CREATE TABLE t (id INTEGER, name TEXT); "
                           "CREATE TABLE d (amount DECIMAL(10,2), label VARCHAR(20), born DATE, at DATETIME)"));
  }
  SqliteDatabase db;
};

TEST_F(ResultSetHelpersTest, AttributesAndSize) {
  EXPECT_EQ(getDataSetAttributs(run(db, "SELECT * FROM t")), "id,name");
  EXPECT_EQ(getDataSetSize(run(db, "SELECT * FROM t")), 0);
  EXPECT_EQ(getDataSetAttributs(run(db, "CREATE TABLE x(a)")), "");
  // 8 per character, counted in characters and not in UTF-8 bytes.
  EXPECT_EQ(getDataSetSize(run(db, "SELECT 'abc', NULL")), 24);
  // The cells count 3, 0, 2 and 3 characters, so 8 * 8 = 64. Counted in UTF-8 bytes, the first
  // cell alone would give 5.
  EXPECT_EQ(getDataSetSize(run(db, "SELECT 'été', '' UNION ALL SELECT 12, 3.5")), 8 * (3 + 2 + 3));
}

TEST_F(ResultSetHelpersTest, DeclaredTypesBecomeFieldTypes) {
  struct Case {
    const char *declared;
    const char *name;
    int size;
  };
  // A length is kept for VARCHAR only: DECIMAL(10,2) gives size 0, and its type has no name.
  const Case cases[] = {
      {"INTEGER", "Integer", 0},       {"VARCHAR(50)", "WideString", 50}, {"varchar ( 8 )", "WideString", 8},
      {"TEXT", "WideMemo", 0},         {"DATE", "Date", 0},               {"REAL", "Float", 0},
      {"DATETIME", "DateTime", 0},     {"BIGINT", "Largeint", 0},         {"BOOLEAN", "Boolean", 0},
      {"CHAR", "WideMemo", 0},         {"BLOB", "Blob", 0},               {"DECIMAL(10,2)", "", 0},
      {"", "Variant", 0},              {"MONEY", "Currency", 0},          {"UNSIGNED BIG INT", "Largeint", 0},
      // Only ASCII letters fold, as in SQLite: a dotless i does not make "int".
      {"\xC4\xB1nteger", "WideMemo", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.declared);
    const TFieldTypeInfo info = fieldTypeFromDeclared(QString::fromUtf8(c.declared));
    EXPECT_EQ(DataTypeToStr(info.Type), QString::fromUtf8(c.name));
    EXPECT_EQ(info.Size, c.size);
  }
  // The same mapping, now reached through the declared types that SQLite reports for a real
  // statement.
  const TResultSet rs = run(db, "SELECT * FROM d");
  ASSERT_EQ(rs.columnCount(), 4);
  EXPECT_EQ(DataTypeToStr(rs.fields().at(0).DataType), "");  // decimal types have no name
  EXPECT_EQ(rs.fields().at(1).DataType, ftWideString);
  EXPECT_EQ(rs.fields().at(1).Size, 20);
  EXPECT_EQ(DataTypeToStr(ftSingle), "");
  EXPECT_EQ(DataTypeToStr(ftFixedWideChar), "FixedWideChar");
}

TEST(LongPathTest, CanonicalPathOrError) {
  TempDir dir;
  QFile f(dir.path("real.rap"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  ASSERT_TRUE(QFile::link(dir.path("real.rap"), dir.path("link.rap")));
  // The root is made canonical too, because the temporary directory may itself lie behind a link.
  const QString canonical = QDir(dir.root()).canonicalPath() + "/real.rap";
  EXPECT_EQ(LongPathName(dir.path("link.rap")), canonical);
  EXPECT_EQ(LongPathName(dir.root() + "/./real.rap"), canonical);
  // An empty path is refused like a missing file, and the message then ends after the colon and
  // space.
  for (const QString &missing : {dir.path("none.rap"), QString()}) {
    try {
      LongPathName(missing);
      ADD_FAILURE() << "no error for " << missing.toStdString();
    } catch (const ZelqaError &e) {
      EXPECT_EQ(e.message(), "File not found: " + missing);
    }
  }
}
}  // namespace
