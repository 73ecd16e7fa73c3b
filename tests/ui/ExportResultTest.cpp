/*
 * Writes a query result as clipboard text, as CSV and as a workbook, and checks what comes out,
 * byte by byte where the format allows it. Tests start from the fixture's two-row result or run
 * their own query on the same in-memory connection, and their files go to a temporary directory. A
 * workbook is read back as a zip: zipEntry takes out one XML part, and sheetCells, elementsText
 * and readStyles turn such parts into cells, texts and formats. A cell carries only indexes, so
 * its text may need the shared strings and its format needs the style list. The tests of refused,
 * stopped and failing exports judge the error text and what is left in the folder.
 */
#include "ui/workspaces/ExportResult.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unzip.h>

#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The separator between groups of three digits in the clipboard text. It is not an ordinary space,
// so an expected text typed with one would not match.
const QString NBSP(QChar(0x00A0));

// One row of every kind of column the exports format, and one of NULLs.
class ExportResultTest : public ::testing::Test {
 protected:
  // The column order is part of the contract with the tests: they address columns by index from 0
  // (i) to 9 (x), and in the workbook by letter from A to J. A new column belongs at the end.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.exec("CREATE TABLE t(i INTEGER, n INTEGER, r REAL, m MONEY, d DATE, h TIME, dt DATETIME, b BOOLEAN, "
            "s VARCHAR(20), x BLOB)");
    // The second row holds the edge cases: NULLs, a false Boolean, an empty string, and plain text
    // in the DATE column, which SQLite accepts because a declared type does not limit what is
    // stored.
    db.exec("INSERT INTO t VALUES (1234567, -42, 1234.5, 99.999, '2024-01-31', '13:45:10', '2024-01-31 13:45:10', "
            "1, 'a;b \"q\"', x'00FF41'),"
            "(NULL, 7, NULL, NULL, 'not a date', NULL, NULL, 0, '', NULL)");
    rs = runQuery(db, "SELECT * FROM t");
  }
  QString path(const QString &name) const { return dir.filePath(name); }

  // Members are destroyed in reverse order: the result goes first, then the connection, and the
  // directory with the written files last.
  QTemporaryDir dir;
  SqliteDatabase db;
  TResultSet rs;
};

TEST_F(ExportResultTest, ClipboardCellsTakeTheirColumnsFormats) {
  struct Case {
    const char *name;
    int row, column;
    QString text;
  };
  // The formats lose detail that the stored values have: 99.999 rounds to 100,00 at two decimals
  // and 13:45:10 shows as 13:45, while the combined date and time keeps its seconds.
  const Case cases[] = {
      {"integer with thousands", 0, 0, "1" + NBSP + "234" + NBSP + "567"},
      {"negative integer", 0, 1, "-42"},
      {"decimal comma", 0, 2, "1" + NBSP + "234,50"},
      {"currency", 0, 3, QString::fromUtf8("100,00 €")},
      {"date", 0, 4, "31/01/2024"},
      {"time", 0, 5, "13:45"},
      {"date and time", 0, 6, "31/01/2024 13:45:10"},
      {"true", 0, 7, "true"},
      {"false", 1, 7, "false"},
      {"text as it is", 0, 8, "a;b \"q\""},
      {"blob as hexadecimal", 0, 9, "00FF41"},
      {"NULL is nothing", 1, 0, ""},
      {"a date column holding other text keeps it", 1, 4, "not a date"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatExportCell(rs, c.row, c.column), c.text);
  }
  const QString text = resultAsClipboardText(rs);
  const QStringList lines = text.split('\n');
  ASSERT_EQ(lines.size(), 4);  // header, two rows, and the end of the last line
  EXPECT_EQ(lines[0], "i;n;r;m;d;h;dt;b;s;x");
  // The text is quoted because it holds the separator and quotes, and each inner quote is doubled:
  // a;b "q" becomes "a;b ""q""".
  EXPECT_TRUE(lines[1].endsWith(";true;\"a;b \"\"q\"\"\";00FF41")) << lines[1].toStdString();
  // Ten columns give nine semicolons. The empty string in s and the NULL in x look alike here:
  // both leave nothing between the separators.
  EXPECT_EQ(lines[2], ";7;;;not a date;;;false;;");
  EXPECT_EQ(lines[3], "");
  // Only the asked rows, still under the header.
  EXPECT_EQ(resultAsClipboardText(rs, {1}), lines[0] + "\n" + lines[2] + "\n");
}

TEST_F(ExportResultTest, CsvIsPlainRfc4180) {
  db.exec("CREATE TABLE c(id INTEGER, name TEXT)");
  // One row for each quoting reason (comma, quote, line break), then NULL beside the empty string,
  // and a large number that must come out without grouping.
  db.exec("INSERT INTO c VALUES (1, 'plain'), (2, 'with, comma'), (3, 'say \"hi\"'), (4, 'two\nlines'), "
          "(5, NULL), (6, ''), (1234567, 'été')");
  const TResultSet c = runQuery(db, "SELECT * FROM c");
  QString error;
  ASSERT_TRUE(writeResultCsv(c, path("c.csv"), error)) << error.toStdString();
  QFile f(path("c.csv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The whole file is compared, so a byte order mark at the start would fail. Records end in CR
  // LF, while the line feed inside a field stays as it was, and é is written as its two UTF-8
  // bytes.
  EXPECT_EQ(f.readAll(), QByteArray("id,name\r\n1,plain\r\n2,\"with, comma\"\r\n3,\"say \"\"hi\"\"\"\r\n"
                                    "4,\"two\nlines\"\r\n5,\r\n6,\r\n1234567,\xC3\xA9t\xC3\xA9\r\n"));
  // Values stay as the database gave them, blobs in hexadecimal.
  ASSERT_TRUE(writeResultCsv(rs, path("t.csv"), error));
  QFile t(path("t.csv"));
  ASSERT_TRUE(t.open(QIODevice::ReadOnly));
  // Splitting at the line feed leaves the carriage return on the record, hence the \r at the end
  // of the expected text. Index 0 is the header.
  EXPECT_EQ(t.readAll().split('\n').at(1),
            QByteArray("1234567,-42,1234.5,99.999,2024-01-31,13:45:10,2024-01-31 13:45:10,1,\"a;b \"\"q\"\"\",00FF41\r"));
}

TEST_F(ExportResultTest, AFileThatCannotBeWrittenIsReported) {
  QString error;
  // The export does not create the missing folder. CSV reports the bare system text, while the
  // workbook export below also names the folder.
  EXPECT_FALSE(writeResultCsv(rs, path("missing/c.csv"), error));
  EXPECT_EQ(error.toStdString(), "No such file or directory");
  // Emptied so that the next check sees only what the workbook export wrote.
  error.clear();
  EXPECT_FALSE(writeResultWorkbook(rs, path("missing/c.xlsx"), error));
  EXPECT_EQ(error, QStringLiteral("The folder %1 cannot be written: No such file or directory").arg(path("missing")));
}

// --- Reading a workbook back: the parts of the zip that say what a cell holds.
QByteArray zipEntry(const QString &zip, const char *name) {
  // An archive that does not open and an entry that is not there both give an empty array, so a
  // caller notices either one only by checking the content.
  unzFile z = unzOpen(QFile::encodeName(zip).constData());
  if (!z) return QByteArray();
  QByteArray out;
  if (unzLocateFile(z, name, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
    char buffer[65536];
    // Zero means the end of the entry and a negative count an error. Both end the loop, so a
    // damaged entry gives the bytes read up to that point.
    int n = 0;
    while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0) out.append(buffer, n);
    unzCloseCurrentFile(z);
  }
  unzClose(z);
  return out;
}

// A cell as the sheet stores it. The type is the raw t attribute, empty for a number. For type "s"
// the value is not the text but its index in the shared strings.
struct TCell {
  QString type, value;
  // Position in the list that readStyles builds. A cell without an s attribute gets 0, the first
  // style.
  int style = 0;
};

// Maps references such as "B2" to their cells. A cell is filled between its start and end tags and
// stored at the end tag, so one without a value is still present, with an empty value. Malformed
// XML ends the loop too, and the cells read before it are returned.
QHash<QString, TCell> sheetCells(const QByteArray &xml) {
  QHash<QString, TCell> cells;
  QXmlStreamReader r(xml);
  QString ref;
  TCell cell;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() && r.name() == u"c") {
      ref = r.attributes().value("r").toString();
      cell = TCell{r.attributes().value("t").toString(), QString(), r.attributes().value("s").toInt()};
    } else if (r.isStartElement() && (r.name() == u"v" || r.name() == u"t")) {
      // A number or shared index stands in v, an inline text in t. Appending joins a text split
      // into several t runs. readElementText stops at the closing tag, so the loop goes on inside
      // the same cell.
      cell.value += r.readElementText();
    } else if (r.isEndElement() && r.name() == u"c") {
      cells.insert(ref, cell);
    }
  }
  return cells;
}

// Keeps document order. For the shared strings this makes the list position the index that cells
// use, provided each entry holds a single t element.
QStringList elementsText(const QByteArray &xml, const char *element) {
  QStringList out;
  QXmlStreamReader r(xml);
  while (!r.atEnd())
    if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String(element)) out << r.readElementText();
  return out;
}

// Number format code and font of each cell style.
struct TStyles {
  // Both lists are indexed by a cell's style number and grow together, one item each per xf
  // element.
  QList<QString> formatOfStyle;
  QList<QString> fontOfStyle;
};

// Works in one pass, so it relies on the order of parts in the stylesheet: number formats and
// fonts must come before cellXfs, whose entries refer to them by id and by position.
TStyles readStyles(const QByteArray &xml) {
  // Format 0 is built in and not declared in the stylesheet, so it is put in beforehand. A style
  // using another undeclared id would read back as an empty code.
  QHash<int, QString> codes{{0, "General"}};
  QList<QString> fonts;
  TStyles styles;
  QXmlStreamReader r(xml);
  // Two flags tell apart elements of the same name: xf also occurs in cellStyleXfs, which cells do
  // not index, and sz and name count only inside a font.
  bool inCellXfs = false, inFont = false;
  QString font;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement()) {
      const auto a = r.attributes();
      if (r.name() == u"numFmt") codes.insert(a.value("numFmtId").toInt(), a.value("formatCode").toString());
      if (r.name() == u"font") inFont = true, font.clear();
      // Size and name are joined in document order, giving "11.25 Calibri" when sz comes first.
      if (inFont && r.name() == u"sz") font += a.value("val").toString() + " ";
      if (inFont && r.name() == u"name") font += a.value("val").toString();
      if (r.name() == u"cellXfs") inCellXfs = true;
      if (inCellXfs && r.name() == u"xf") {
        styles.formatOfStyle << codes.value(a.value("numFmtId").toInt());
        styles.fontOfStyle << fonts.value(a.value("fontId").toInt());
      }
    } else if (r.isEndElement()) {
      // Fonts are added at their end tag, so the position in the list is the fontId an xf refers
      // to.
      if (r.name() == u"font") inFont = false, fonts << font;
      if (r.name() == u"cellXfs") inCellXfs = false;
    }
  }
  return styles;
}

TEST_F(ExportResultTest, WorkbookReadsBackWithItsFormats) {
  QString error;
  ASSERT_TRUE(writeResultWorkbook(rs, path("t.xlsx"), error)) << error.toStdString();
  EXPECT_EQ(elementsText(zipEntry(path("t.xlsx"), "xl/workbook.xml"), "sheet").size(), 1);
  EXPECT_TRUE(zipEntry(path("t.xlsx"), "xl/workbook.xml").contains("name=\"sheet1\""));
  const QHash<QString, TCell> cells = sheetCells(zipEntry(path("t.xlsx"), "xl/worksheets/sheet1.xml"));
  const TStyles styles = readStyles(zipEntry(path("t.xlsx"), "xl/styles.xml"));
  const QStringList shared = elementsText(zipEntry(path("t.xlsx"), "xl/sharedStrings.xml"), "t");
  // Gives a cell's text wherever it is stored: looked up for type "s", otherwise taken from the
  // cell itself.
  auto text = [&](const QString &ref) {
    const TCell c = cells.value(ref);
    return c.type == "s" ? shared.value(c.value.toInt()) : c.value;
  };

  struct Case {
    const char *name;
    QString ref, value, format;
    bool isText;
  };
  // Numbers keep their full value and only the format rounds, so D2 still holds 99.999. A date is
  // a day count, and a time is the fraction of a day: 13:45:10 is 49510 of 86400 seconds, or
  // 0.573032, which gives G2 its decimals.
  const Case cases[] = {
      {"title", "A1", "i", "General", true},
      {"integer", "A2", "1234567", "#,###,##0", false},
      {"decimal", "C2", "1234.5", "#,###,##0.00", false},
      {"currency", "D2", "99.999", QString::fromUtf8("#,###,##0.00 €"), false},
      {"date as its serial day", "E2", "45322", "dd/mm/yyyy", false},
      {"date and time", "G2", "45322.573032407404", "dd/mm/yyyy hh:mm:ss", false},
      {"Boolean", "H2", "true", "General", true},
      {"text", "I2", "a;b \"q\"", "General", true},
      {"blob", "J2", "00FF41", "General", true},
      {"a date column holding other text", "E3", "not a date", "General", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Needed because value() on a missing reference returns a default cell, and the checks below
    // would then judge that one.
    ASSERT_TRUE(cells.contains(c.ref));
    const TCell cell = cells.value(c.ref);
    EXPECT_EQ(cell.type == "s" || cell.type == "inlineStr" || cell.type == "str", c.isText);
    if (c.isText)
      EXPECT_EQ(text(c.ref), c.value);
    else
      EXPECT_NEAR(cell.value.toDouble(), c.value.toDouble(), 1e-6);
    EXPECT_EQ(styles.formatOfStyle.value(cell.style), c.format);
    EXPECT_EQ(styles.fontOfStyle.value(cell.style), "11.25 Calibri");
  }
  // Kept out of the table because the expected value is computed. The tolerance of 1e-6 day is
  // less than a tenth of a second.
  EXPECT_NEAR(cells.value("F2").value.toDouble(), (13 * 3600 + 45 * 60 + 10) / 86400.0, 1e-6);
  EXPECT_EQ(styles.formatOfStyle.value(cells.value("F2").style), "hh:mm");
  EXPECT_FALSE(cells.contains("A3"));  // NULL writes no cell

  // A number in a column without a numeric type is still a number.
  const TResultSet mixed = runQuery(db, "SELECT 'n' AS label, 1 + 1 AS expr UNION ALL SELECT 'x', 'text'");
  ASSERT_TRUE(writeResultWorkbook(mixed, path("m.xlsx"), error));
  const QHash<QString, TCell> m = sheetCells(zipEntry(path("m.xlsx"), "xl/worksheets/sheet1.xml"));
  // An empty type is how the sheet marks a number. In the same column, 1 + 1 must be one while
  // 'text' in B3 must not.
  EXPECT_EQ(m.value("B2").type, "");
  EXPECT_EQ(m.value("B2").value, "2");
  EXPECT_NE(m.value("B3").type, "");
}

TEST_F(ExportResultTest, AResultLargerThanAWorksheetIsRefused) {
  // One row too many: the sheet has 1048576 rows and the header takes the first.
  const TResultSet big = runQuery(
      db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 1048576) SELECT i FROM n");
  QString error;
  EXPECT_FALSE(writeResultWorkbook(big, path("big.xlsx"), error));
  EXPECT_EQ(error, "The result has 1048576 rows; a worksheet holds at most 1048575 rows below its header.");
  EXPECT_FALSE(QFile::exists(path("big.xlsx")));
}

TEST_F(ExportResultTest, WorkbookReplacesAnOlderFileWhole) {
  QFile old(path("t.xlsx"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // Not a zip archive. If this text were still in place after the export, zipEntry would return
  // nothing and the check on the sheet would fail.
  old.write("an older file of some length that is not a workbook at all");
  old.close();
  QString error;
  ASSERT_TRUE(writeResultWorkbook(rs, path("t.xlsx"), error));
  EXPECT_TRUE(zipEntry(path("t.xlsx"), "xl/worksheets/sheet1.xml").contains("<sheetData>"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.xlsx"});  // nothing left beside it
}

// A result of `rows` rows whose cells add up to some size.
TResultSet manyRows(SqliteDatabase &db, int rows) {
  // The row number is appended to the text, so all the texts of the result differ.
  return runQuery(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT %1) "
                                     "SELECT i, printf('%%.60c', 'x') || i AS t, i * 0.5 AS r FROM n")
                          .arg(rows));
}

// Hidden and system entries are listed too, so a leftover temporary file is seen even when its
// name starts with a dot. An empty folder gives an empty list.
QStringList entries(const QString &folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST_F(ExportResultTest, ExportedFilesFollowTheUmask) {
  // umask can be read only by setting it, so it is set to 0 for a moment. The mask belongs to the
  // whole process and has to be put back for the tests that follow.
  const mode_t before = ::umask(0);
  for (const mode_t mask : {mode_t(022), mode_t(027)}) {
    ::umask(mask);
    QString error;
    // The mask is printed in decimal, so 022 gives u18 and 027 gives u23. Each round writes new
    // files, because an existing one could bring its old mode along.
    const QString csv = path(QStringLiteral("u%1.csv").arg(mask)), xlsx = path(QStringLiteral("u%1.xlsx").arg(mask));
    ASSERT_TRUE(writeResultCsv(rs, csv, error)) << error.toStdString();
    ASSERT_TRUE(writeResultWorkbook(rs, xlsx, error)) << error.toStdString();
    for (const QString &name : {csv, xlsx}) {
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
      // Mask 022 gives 0644 and 027 gives 0640. A private temporary file (0600) that was merely
      // renamed into place would fail here.
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name.toStdString() << " under umask " << std::oct << mask;
    }
  }
  ::umask(before);
}

TEST_F(ExportResultTest, CellsTooLongForAWorkbookAreCutMarkedAndCounted) {
  db.exec("CREATE TABLE l(a TEXT, b TEXT)");
  // The first text is over the limit and the last is exactly at it, so only one cell may be cut.
  db.exec("INSERT INTO l VALUES (printf('%.40000c', 'y'), 'short'), ('fits', printf('%.32767c', 'z'))");
  const TResultSet l = runQuery(db, "SELECT * FROM l");
  QString error;
  TExportReport report;
  ASSERT_TRUE(writeResultWorkbook(l, path("l.xlsx"), error, &report)) << error.toStdString();
  EXPECT_EQ(report.CutCells, 1);
  EXPECT_EQ(report.Rows, 2);
  // The values are measured straight from the sheet, without the shared strings, so these texts
  // have to be stored inline.
  const QHash<QString, TCell> cells = sheetCells(zipEntry(path("l.xlsx"), "xl/worksheets/sheet1.xml"));
  const TCell cut = cells.value("A2");
  // The ellipsis counts within the limit: the cut text and its mark together are as long as the
  // longest text that fits.
  EXPECT_EQ(cut.value.size(), WorksheetCellChars);
  EXPECT_TRUE(cut.value.endsWith(QChar(0x2026)));
  EXPECT_NE(cut.style, cells.value("B2").style) << "the cut cell stands out";
  EXPECT_EQ(cells.value("B3").value.size(), WorksheetCellChars) << "a cell that fits is whole";
  EXPECT_EQ(cells.value("B3").style, cells.value("B2").style);
}

TEST_F(ExportResultTest, AStoppedExportLeavesNothing) {
  const TResultSet big = manyRows(db, 30000);
  for (const bool workbook : {false, true}) {
    SCOPED_TRACE(workbook ? "workbook" : "csv");
    QString error;
    TExportReport report;
    int calls = 0;
    // Returning false asks the export to stop. The first call answers true and the second false,
    // and the count of 2 checked below shows that no further call follows.
    const TExportProgress stopAtSecond = [&](qint64 done, qint64 total) {
      EXPECT_LT(done, total);
      return ++calls < 2;
    };
    const QString target = path(workbook ? "s.xlsx" : "s.csv");
    const bool written = workbook ? writeResultWorkbook(big, target, error, &report, stopAtSecond)
                                  : writeResultCsv(big, target, error, &report, stopAtSecond);
    EXPECT_FALSE(written);
    EXPECT_TRUE(report.Stopped);
    EXPECT_EQ(calls, 2);
    // A stop is not an error: the export returns false with no message, and only report.Stopped
    // tells it from a failure.
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The folder must also be empty for the second round, which checks the same directory.
    EXPECT_EQ(entries(dir.path()), QStringList());
  }
}

// A tmpfs too small for the export. Needs root, else the test is skipped.
TEST_F(ExportResultTest, AFullDiskIsSaidAsSuchAndLeavesNothing) {
  const QString small = path("small");
  QDir().mkpath(small);
  if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  const TResultSet big = manyRows(db, 40000);
  for (const char *name : {"full.xlsx", "full.csv"}) {
    QString error;
    // Both exports go to the same small disk, so whatever the first one left would take room from
    // the second.
    const QString target = small + QLatin1Char('/') + QLatin1String(name);
    const bool written = QString::fromLatin1(name).endsWith(".xlsx") ? writeResultWorkbook(big, target, error)
                                                                     : writeResultCsv(big, target, error);
    EXPECT_FALSE(written) << name;
    EXPECT_EQ(error, "the disk is full") << name;
    EXPECT_EQ(entries(small), QStringList()) << name;
  }
  ::umount2(QFile::encodeName(small).constData(), MNT_DETACH);
}

TEST_F(ExportResultTest, AKilledWorkbookExportLeavesNoPartFile) {
  // The result is fully read before the fork, so the child only has to write it. The row count is
  // high to keep the child writing when the signal comes.
  const TResultSet big = manyRows(db, 300000);
  const QString target = path("k.xlsx");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it does not run the destructors it inherited. Otherwise its
  // copy of the fixture would remove the directory the parent is about to inspect.
  if (child == 0) {
    QString error;
    writeResultWorkbook(big, target, error);
    ::_exit(0);
  }
  ::usleep(400 * 1000);
  ::kill(child, SIGKILL);
  // Waiting makes sure the child is gone before the folder is listed.
  int status = 0;
  ::waitpid(child, &status, 0);
  // An export that finished before the signal leaves the complete k.xlsx, which is allowed. Any
  // other name is a partial file.
  for (const QString &e : entries(dir.path())) EXPECT_EQ(e, QStringLiteral("k.xlsx")) << "left behind";
}

TEST_F(ExportResultTest, CsvWritesFormulaLikeCellsAsTheyAre) {
  db.exec("CREATE TABLE f(v TEXT)");
  db.exec("INSERT INTO f VALUES ('=1+1'), ('+33 1'), ('-5'), ('@SUM(A1)'), ('=HYPERLINK(\"http://x\",\"y\")')");
  QString error;
  ASSERT_TRUE(writeResultCsv(runQuery(db, "SELECT v FROM f"), path("f.csv"), error));
  QFile f(path("f.csv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Only the last value is quoted, and for its quotes and comma, not for its equals sign.
  EXPECT_EQ(f.readAll(), QByteArray("v\r\n=1+1\r\n+33 1\r\n-5\r\n@SUM(A1)\r\n\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"\r\n"));
  // The workbook holds them as texts, never as formulas.
  ASSERT_TRUE(writeResultWorkbook(runQuery(db, "SELECT v FROM f"), path("f.xlsx"), error));
  const QByteArray sheet = zipEntry(path("f.xlsx"), "xl/worksheets/sheet1.xml");
  // A formula would be stored in an f element.
  EXPECT_FALSE(sheet.contains("<f>"));
  EXPECT_EQ(sheetCells(sheet).value("A2").value, "=1+1");
}

}  // namespace
