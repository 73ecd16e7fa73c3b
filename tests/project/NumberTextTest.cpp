#include "project/NumberText.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {
// What sqlite3_column_text gives for a value SQLite holds: the text a user
// saw before numbers were kept in binary.
class SqliteText {
 public:
  SqliteText() {
    Db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_prepare_v2(Db.handle(), "SELECT ?", -1, &St, nullptr);
  }
  ~SqliteText() { sqlite3_finalize(St); }
  std::string real(double v) { return text([&] { sqlite3_bind_double(St, 1, v); }, SQLITE_FLOAT); }
  std::string integer(qint64 v) { return text([&] { sqlite3_bind_int64(St, 1, v); }, SQLITE_INTEGER); }
  SqliteDatabase Db;

 private:
  template <class Bind>
  std::string text(Bind bind, int type) {
    sqlite3_reset(St);
    bind();
    if (sqlite3_step(St) != SQLITE_ROW || sqlite3_column_type(St, 0) != type) return "(not a number)";
    return reinterpret_cast<const char *>(sqlite3_column_text(St, 0));
  }
  sqlite3_stmt *St = nullptr;
};

std::string ours(double v) {
  char out[NumberTextMax];
  return std::string(out, size_t(realText(v, out)));
}

std::string ours(qint64 v) {
  char out[NumberTextMax];
  const int n = integerText(v, out);
  EXPECT_EQ(n, integerTextLength(v)) << v;
  return std::string(out, size_t(n));
}

TEST(NumberText, RealsAndIntegersReadAsSqliteWritesThem) {
  SqliteText sqlite;
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char *name;
    double value;
    const char *text;
  } reals[] = {
      {"a tenth", 0.1, "0.1"},
      {"minus zero has no sign", -0.0, "0.0"},
      {"a whole real keeps .0", 100.0, "100.0"},
      {"15 digits without exponent", 999999999999999.0, "999999999999999.0"},
      {"rounding up to 10^15 takes the exponent", 999999999999999.9, "1.0e+15"},
      {"10^15", 1e15, "1.0e+15"},
      {"10^16", 1e16, "1.0e+16"},
      {"a large integer as a real", 123456789012345678.0, "1.23456789012346e+17"},
      {"2^63 as a real", 9223372036854775808.0, "9.22337203685478e+18"},
      {"two-digit exponent", 1.5e-7, "1.5e-07"},
      {"three-digit exponent", 2.5e-300, "2.5e-300"},
      {"10^-4 has no exponent", 1e-4, "0.0001"},
      {"below 10^-4", 9.99e-5, "9.99e-05"},
      {"small fixed", 0.00012345, "0.00012345"},
      {"0.1 + 0.2", 0.1 + 0.2, "0.3"},
      {"a third", 1.0 / 3, "0.333333333333333"},
      {"a negative fraction", -12.25, "-12.25"},
      {"a price", 19.99, "19.99"},
      {"1.005 is below its decimal", 1.005, "1.005"},
      {"pi", 3.141592653589793, "3.14159265358979"},
      {"the largest real", 1.7976931348623157e308, "1.79769313486232e+308"},
      {"the smallest normal", 2.2250738585072014e-308, "2.2250738585072e-308"},
      {"a subnormal", 5e-324, "4.94065645841247e-324"},
      {"infinity", inf, "Inf"},
      {"minus infinity", -inf, "-Inf"},
  };
  for (const auto &c : reals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ours(c.value), c.text);
    EXPECT_EQ(sqlite.real(c.value), c.text);
  }
  // SQLite holds no NaN: it becomes NULL, so no real text is ever asked for it.
  EXPECT_EQ(sqlite.real(std::nan("")), "(not a number)");

  const qint64 integers[] = {0, 7, -7, 10, 99, 100, -100, 1000000, 123456789012345678, std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min() + 1};
  for (qint64 v : integers) EXPECT_EQ(ours(v), sqlite.integer(v)) << v;
}

// The short-decimal path and SQLite's own formatting meet at rounding
// boundaries: short decimals and their neighbours, 15-digit values, halves
// at the 15th digit and arbitrary bit patterns all read as SQLite reads them.
TEST(NumberText, AgreesWithSqliteOnGeneratedReals) {
  SqliteText sqlite;
  std::mt19937_64 random(20261221);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    const int k = int(random() % 20);
    const double n = double(random() % 1000000000000000ull >> (random() % 50));
    const double v = n / std::pow(10.0, k);
    values.insert(values.end(), {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
  }
  for (int i = 0; i < 20000; ++i) {
    // Exactly half a unit of the 15th significant digit, and its neighbours.
    const double d = double(100000000000000ull + random() % 900000000000000ull) + 0.5;
    const double v = d * std::pow(10.0, int(random() % 40) - 20);
    values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
  }
  for (int i = 0; i < 40000; ++i) {
    const quint64 bits = random();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  int differ = 0;
  for (double v : values)
    if (ours(v) != sqlite.real(v) && ++differ <= 5) ADD_FAILURE() << ours(v) << " != " << sqlite.real(v);
  EXPECT_EQ(differ, 0) << "of " << values.size();
}

// A result holds numbers in binary; its cells, their sizes and the size
// figure read as SQLite's text of them, in typed and untyped columns.
TEST(NumberText, HeldNumbersReadAsTheirSqliteText) {
  SqliteText sqlite;
  sqlite.Db.exec(QStringLiteral(
      "CREATE TABLE n (r REAL, i INTEGER, v);"
      "INSERT INTO n VALUES (3, 9223372036854775807, 0.1), (-0.0, -9223372036854775808, 1e16),"
      " (1.5e-7, 0, -128), (123456789012345678, 128, 12.25), (1e308 * 10, -1, -1e308 * 10), (0.1 + 0.2, 255, 65536);"));
  const TResultSet rs = runQuery(sqlite.Db, QStringLiteral("SELECT r, i, v FROM n ORDER BY rowid"));
  SqliteStatement st(sqlite.Db, QStringLiteral("SELECT r, i, v FROM n ORDER BY rowid"));
  qint64 row = 0, chars = 0;
  for (; st.step(); ++row)
    for (int c = 0; c < 3; ++c) {
      const QString expected = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), c)));
      EXPECT_EQ(rs.text(row, c), expected) << row << "," << c;
      EXPECT_EQ(rs.charCount(row, c), expected.size()) << row << "," << c;
      chars += expected.size();
    }
  EXPECT_EQ(row, rs.rowCount());
  EXPECT_EQ(getDataSetSize(rs), 8 * chars);
  EXPECT_EQ(runCounting(sqlite.Db, QStringLiteral("SELECT r, i, v FROM n")).Size, 8 * chars);
  // An integer in a REAL column is a real; the values come back exactly.
  EXPECT_EQ(rs.storage(0, 0), TStorage::Float);
  EXPECT_EQ(rs.cell(1, 1).Integer, std::numeric_limits<qint64>::min());
  EXPECT_EQ(rs.cell(4, 2).Real, -std::numeric_limits<double>::infinity());
}
}  // namespace
