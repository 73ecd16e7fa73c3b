/*
 * Checks the item model that presents a query result to a view: text, roles and headers, its
 * resets, and results that are empty, very wide or very long. The tests run a query on the
 * fixture's in-memory database, pass the address of the result set to setResult and read the cells
 * back through the ordinary item model calls. Qt's own model tester also runs over some of the
 * models, and ModelWarnings collects its reports so that they can fail the test.
 */
#include "workspace/ResultModel.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The model tester reports through qWarning; any report fails the test.
class ModelWarnings {
 public:
  // The earlier handler is kept and put back by the destructor, so messages are recorded only
  // while such an object lives.
  ModelWarnings() { previous_ = qInstallMessageHandler(&ModelWarnings::record); }
  ~ModelWarnings() { qInstallMessageHandler(previous_); }
  // A message handler is a plain function without an object, so the list has to be static. It
  // outlives each ModelWarnings, which is why SetUp clears it before every test.
  static QStringList &seen() {
    static QStringList list;
    return list;
  }

 private:
  static void record(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type != QtDebugMsg && type != QtInfoMsg) seen() << message;
  }
  QtMessageHandler previous_;
};

// GoogleTest builds a new fixture object for each test, so each starts with its own empty
// database.
class ResultModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    ModelWarnings::seen().clear();
  }
  TResultSet run(const QString &sql) { return runQuery(db, sql); }
  // The tester is gone on return, so a test calls this again after a change it wants checked.
  // Reports from an earlier call in the same test stay in the list.
  void checkModel(TResultModel &model) {
    // Must exist before the tester, which already checks the model in its constructor.
    ModelWarnings warnings;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_TRUE(ModelWarnings::seen().isEmpty()) << ModelWarnings::seen().join('\n').toStdString();
  }
  SqliteDatabase db;
};

// toString() gives an empty string for an invalid value as well as for empty text, so telling
// those apart takes NullRole or isValid().
QString display(const TResultModel &m, int row, int column, int role = Qt::DisplayRole) {
  return m.data(m.index(row, column), role).toString();
}

TEST_F(ResultModelTest, CellsReadAsTheirKind) {
  db.exec("CREATE TABLE t(n INTEGER, r REAL, s TEXT, b BLOB, d DATE)");
  // INTEGER affinity cannot turn '12a' into a number and keeps it as text, while REAL affinity
  // stores 7 as 7.0. The expected cells therefore follow what is stored, not the declared type.
  db.exec("INSERT INTO t VALUES (42, 2.5, 'abc', x'00FF41', '2024-01-31'), (NULL, NULL, '', NULL, NULL), ('12a', 7, 'x', NULL, NULL)");
  const TResultSet rs = run("SELECT * FROM t");
  TResultModel model;
  model.setResult(&rs);
  checkModel(model);
  ASSERT_EQ(model.rowCount(), 3);
  ASSERT_EQ(model.columnCount(), 5);

  struct Case {
    const char *name;
    int row, column;
    QString text;
    bool isNull, isBlob, right;
  };
  const Case cases[] = {
      {"integer", 0, 0, "42", false, false, true},
      {"real", 0, 1, "2.5", false, false, true},
      {"text", 0, 2, "abc", false, false, false},
      {"blob as hexadecimal", 0, 3, "00FF41", false, true, false},
      {"date as stored", 0, 4, "2024-01-31", false, false, false},
      {"NULL integer", 1, 0, "NULL", true, false, false},
      {"empty text is not NULL", 1, 2, "", false, false, false},
      {"NULL blob", 1, 3, "NULL", true, false, false},
      {"text in an integer column", 2, 0, "12a", false, false, false},
      {"number in a real column", 2, 1, "7.0", false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QModelIndex i = model.index(c.row, c.column);
    EXPECT_EQ(display(model, c.row, c.column), c.text);
    EXPECT_EQ(model.data(i, TResultModel::NullRole).toBool(), c.isNull);
    EXPECT_EQ(model.data(i, TResultModel::BlobRole).toBool(), c.isBlob);
    const auto align = model.data(i, Qt::TextAlignmentRole).value<Qt::Alignment>();
    // Only cells stored as numbers go to the right; a NULL or the text 12a in the integer column
    // does not.
    EXPECT_EQ(bool(align & Qt::AlignRight), c.right);
    // Exports write NULL as nothing and the blob in full.
    EXPECT_EQ(display(model, c.row, c.column, TResultModel::FullTextRole), c.isNull ? QString() : c.text);
  }
  EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "b");
  EXPECT_EQ(model.headerData(1, Qt::Vertical).toInt(), 2);
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(ResultModelTest, ALargeBlobIsCutShortOnScreenButNotInExports) {
  const TResultSet rs = run("SELECT zeroblob(1000) AS b");
  TResultModel model;
  model.setResult(&rs);
  // Each byte shown takes two digits, and the size after them is that of the whole blob.
  EXPECT_EQ(display(model, 0, 0), QString(TResultModel::BlobShownBytes * 2, '0') + "… (1000 bytes)");
  EXPECT_EQ(display(model, 0, 0, TResultModel::FullTextRole), QString(2000, '0'));
}

TEST_F(ResultModelTest, EmptyAndMissingResults) {
  TResultModel model;
  checkModel(model);  // no result at all
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 0);
  EXPECT_FALSE(model.headerData(0, Qt::Horizontal).isValid());

  // WHERE 0 yields no rows but still names its columns, unlike a model with no result, which has
  // no columns either.
  const TResultSet rs = run("SELECT 1 AS a, 'x' AS b WHERE 0");
  // A reset tells attached views to drop their old indexes; each setResult call must send exactly
  // one.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  model.setResult(&rs);
  EXPECT_EQ(resets.count(), 1);
  checkModel(model);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "b");
  EXPECT_FALSE(model.index(0, 0).isValid());
  EXPECT_FALSE(model.data(model.index(0, 0)).isValid());

  // rs is declared after the model and destroyed before it, so this also keeps the model from
  // holding a pointer to a result that is gone.
  model.setResult(nullptr);
  EXPECT_EQ(resets.count(), 2);
  EXPECT_EQ(model.columnCount(), 0);
}

// Rows as wide as a grid ever shows, with cells of every length: the table of
// cell offsets takes one, two and four bytes, and every cell is found directly.
TEST_F(ResultModelTest, WideRowsFindEveryCell) {
  QStringList columns;
  auto expected = [](int row, int c) -> QString {
    if ((row + c) % 5 == 0) return QString();  // NULL
    // These lengths must match the CASE in the query below. For row 2 and column 7, (2 + 7) % 5 is
    // 4, so the cell is not NULL and has 300 * 3 = 900 characters.
    const int length = row == 2 ? 300 * (c % 4) : row == 1 ? c % 40 : c % 3;
    // Odd columns use a letter that takes two bytes in UTF-8, so byte and character counts differ.
    return QString(length, QChar(c % 2 ? 0xE9 : 'a'));
  };
  // The 2400 zeros of hex(zeroblob(1200)) become the column's letter, and substr cuts off the
  // wanted length, at most 900. The modulo needs its space: arg() would take "%5" for a place to
  // fill.
  for (int c = 0; c < 300; ++c) columns << QString("CASE WHEN (r + %1) % 5 = 0 THEN NULL ELSE "
                                                   "substr(replace(hex(zeroblob(1200)), '0', '%2'), 1, "
                                                   "CASE r WHEN 2 THEN %3 WHEN 1 THEN %4 ELSE %5 END) END")
                                               .arg(c)
                                               .arg(c % 2 ? QString(QChar(0xE9)) : QString("a"))
                                               .arg(300 * (c % 4))
                                               .arg(c % 40)
                                               .arg(c % 3);
  const TResultSet rs = run("WITH n(r) AS (VALUES (0), (1), (2)) SELECT " + columns.join(", ") + " FROM n");
  TResultModel model;
  model.setResult(&rs);
  ASSERT_EQ(model.rowCount(), 3);
  ASSERT_EQ(model.columnCount(), 300);
  // Columns run from last to first, so a cell cannot be found by going on from the one read
  // before.
  for (int row = 0; row < 3; ++row)
    for (int c = 299; c >= 0; --c) {
      const bool isNull = (row + c) % 5 == 0;
      ASSERT_EQ(model.data(model.index(row, c), TResultModel::NullRole).toBool(), isNull) << row << "," << c;
      ASSERT_EQ(display(model, row, c), isNull ? TResultModel::NullText : expected(row, c)) << row << "," << c;
    }
}

TEST_F(ResultModelTest, AMillionRows) {
  const TResultSet rs = run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 1000000) "
      "SELECT i, 'name ' || i AS name, CASE WHEN i % 3 = 0 THEN NULL ELSE i * 0.5 END AS half FROM n");
  TResultModel model;
  model.setResult(&rs);
  ASSERT_EQ(model.rowCount(), 1000000);
  EXPECT_EQ(display(model, 0, 1), "name 1");
  EXPECT_EQ(display(model, 999999, 0), "1000000");
  EXPECT_EQ(display(model, 999999, 1), "name 1000000");
  EXPECT_EQ(display(model, 999998, 2), "NULL");
  // Row r holds i = r + 1. Here i is 999998 and its half 499999.0; the row after it has i =
  // 999999, a multiple of 3, hence the NULL above.
  EXPECT_EQ(display(model, 999997, 2), "499999.0");
  EXPECT_EQ(model.headerData(999999, Qt::Vertical).toInt(), 1000000);
  EXPECT_FALSE(model.index(1000000, 0).isValid());
}

}  // namespace
