/*
 * Drives a result grid over a small in-memory SQLite table and checks its look, column widths,
 * fonts, clipboard text and exported files. The tests pass their result sets to the grid by
 * address, so a set has to stay alive while it is shown. Alerts and save dialogs go through
 * program-wide hooks that two scoped helpers replace. An export takes its path from the scripted
 * answers, which must be queued before it is triggered.
 */
#include "project/Dialogs.h"
#include "ui/workspaces/ExportFile.h"
#include "ui/workspaces/ResultGrid.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class RecordingDialogs : public TDialogService {
 public:
  // The destructor puts back null, not the service set before, so two of these must not be nested:
  // the end of the inner one would leave the outer one uninstalled.
  RecordingDialogs() { setDialogService(this); }
  ~RecordingDialogs() override { setDialogService(nullptr); }
  bool Ask(const QString &) override { return false; }
  void Alert(const QString &message) override { Alerts << message; }
  bool PromptText(const QString &, const QString &, QString &) override { return false; }
  QStringList Alerts;
};

// Save dialogs answered from a script: each request is kept, each answer used once.
class ScriptedSaves {
 public:
  ScriptedSaves() {
    // The lambda holds this, so the object must stay at one address until the destructor replaces
    // the hook with an empty one.
    setSaveFileAsker([this](const TSaveRequest &r) {
      Requests << r;
      // An empty path stands for a cancelled dialog, so a test cancels by queuing no answer.
      return Answers.isEmpty() ? QString() : Answers.takeFirst();
    });
  }
  ~ScriptedSaves() { setSaveFileAsker({}); }
  QList<TSaveRequest> Requests;
  QStringList Answers;
};

class ResultGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.exec("CREATE TABLE t(id INTEGER, name TEXT)");
    db.exec("INSERT INTO t VALUES (1, 'a'), (2, NULL), (3, 'a rather longer name than the title')");
    rs = runQuery(db, "SELECT * FROM t");
    grid.resize(600, 300);
  }
  // Members are destroyed in reverse order: the grid goes first, while the result set it may point
  // at still exists.
  SqliteDatabase db;
  TResultSet rs;
  TResultGrid grid;
};

TEST_F(ResultGridTest, ReadOnlyRowsOfTwentyPixelsInAlternateColours) {
  grid.showResult(&rs);
  EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(grid.wordWrap());
  EXPECT_TRUE(grid.alternatingRowColors());
  EXPECT_EQ(grid.palette().color(QPalette::AlternateBase), QColor(204, 204, 255));
  EXPECT_EQ(grid.rowHeight(0), 20);
  EXPECT_TRUE(grid.horizontalHeader()->font().bold());
  EXPECT_FALSE(grid.accessibleName().isEmpty());
  // Clicking a cell selects its whole row.
  grid.show();
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(1, 1)).center());
  EXPECT_EQ(grid.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 2);
}

TEST_F(ResultGridTest, AutoSizeColumnsMeasuresTitlesAndTheFirstRows) {
  const QFontMetrics cells(grid.font());
  const QFontMetrics titles(grid.horizontalHeader()->font());
  const int spaces = cells.horizontalAdvance("        ");

  // Without rows the titles alone decide.
  const TResultSet empty = runQuery(db, "SELECT * FROM t WHERE 0");
  grid.showResult(&empty);
  // The return value is the width of the visible columns less that of the viewport. Columns of 60
  // and 90 in a viewport of 580 would give -430, so a negative value means room to spare.
  int overflow = grid.AutoSizeColumns(25);
  EXPECT_EQ(grid.columnWidth(0), titles.horizontalAdvance("id   "));
  EXPECT_EQ(grid.columnWidth(1), titles.horizontalAdvance("name   "));
  EXPECT_EQ(overflow, grid.columnWidth(0) + grid.columnWidth(1) - grid.viewport()->width());

  grid.showResult(&rs);
  grid.AutoSizeColumns(2);  // the long name is on the third row
  // The two sampled rows hold 'a' and NULL, and NULL is measured as the word itself. Whether title
  // or cell is wider depends on the font, hence the qMax.
  EXPECT_EQ(grid.columnWidth(1), qMax(titles.horizontalAdvance("name   "), cells.horizontalAdvance("NULL") + spaces));
  grid.AutoSizeColumns(25);
  EXPECT_EQ(grid.columnWidth(1), cells.horizontalAdvance("a rather longer name than the title") + spaces);
  // A hidden column counts nothing.
  grid.setColumnHidden(1, true);
  overflow = grid.AutoSizeColumns(25);
  EXPECT_EQ(overflow, grid.columnWidth(0) - grid.viewport()->width());
  // No result at all: nothing to size.
  grid.showResult(nullptr);
  EXPECT_EQ(grid.AutoSizeColumns(25), -grid.viewport()->width());
}

TEST_F(ResultGridTest, FontSizesFollowTheTabsFont) {
  struct Case {
    int points;
    int cells, titles;
  };
  // The expected cells are 3 points below the tab's font but at least 10, the titles 2 below but
  // at least 12: 16 gives 13 and 14, while 12 is held at 10 and 12. Going from 16 back to 12 on
  // one grid shows that sizes do not build up.
  for (const Case &c : {Case{8, 10, 12}, Case{16, 13, 14}, Case{12, 10, 12}, Case{30, 27, 28}}) {
    SCOPED_TRACE(c.points);
    QFont f("Courier New");
    f.setPointSize(c.points);
    grid.applyFont(f);
    EXPECT_EQ(grid.font().pointSize(), c.cells);
    EXPECT_EQ(grid.horizontalHeader()->font().pointSize(), c.titles);
    EXPECT_TRUE(grid.horizontalHeader()->font().bold());
    EXPECT_EQ(grid.verticalHeader()->defaultSectionSize(), 2 * QFontMetrics(grid.font()).height());
    EXPECT_EQ(grid.horizontalHeader()->height(), 2 * QFontMetrics(grid.horizontalHeader()->font()).height());
  }
}

TEST_F(ResultGridTest, ContextMenuCopiesAndExports) {
  RecordingDialogs dialogs;
  ScriptedSaves saves;
  QTemporaryDir dir;
  EXPECT_EQ(grid.PopupGrid->actions().size(), 3);
  EXPECT_EQ(grid.C1->text(), "Copy to Clipboard");
  EXPECT_EQ(grid.E1->text(), "Export As CSV");
  EXPECT_EQ(grid.E2->text(), "Export As Excel Workbook");

  // Without a result nothing is asked or copied.
  QGuiApplication::clipboard()->setText("before");
  grid.C1Click();
  grid.E1Click();
  grid.E2Click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_TRUE(saves.Requests.isEmpty());

  grid.showResult(&rs);
  grid.C1->trigger();
  // The clipboard gets semicolons and bare line feeds, the CSV file below commas and CRLF. In
  // both, a NULL becomes an empty field.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "id;name\n1;a\n2;\n3;a rather longer name than the title\n");

  saves.Answers << dir.filePath("r.csv");
  grid.E1->trigger();
  ASSERT_EQ(saves.Requests.size(), 1);
  EXPECT_EQ(saves.Requests[0].DefaultSuffix, "csv");
  EXPECT_EQ(saves.Requests[0].FileName, "result.csv") << "a grid of no tab proposes a plain name";
  QFile csv(dir.filePath("r.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(csv.readAll(), "id,name\r\n1,a\r\n2,\r\n3,a rather longer name than the title\r\n");
  // The status line says where and how much.
  EXPECT_EQ(grid.LastExportMessage, "3 rows written to " + dir.filePath("r.csv"));

  saves.Answers << dir.filePath("r.xlsx");
  grid.E2->trigger();
  ASSERT_EQ(saves.Requests.size(), 2);
  EXPECT_EQ(saves.Requests[1].Filters, QStringList{"Excel File (*.xlsx)"});
  QFile xlsx(dir.filePath("r.xlsx"));
  ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
  EXPECT_TRUE(xlsx.read(2) == "PK");

  // The proposal is the tab's title, made safe as a file name.
  grid.setExportName("Students/2024");
  grid.E2->trigger();
  ASSERT_EQ(saves.Requests.size(), 3);
  // No answer was queued, so this export is cancelled, yet its request is kept and shows the slash
  // replaced.
  EXPECT_EQ(saves.Requests[2].FileName, "Students_2024.xlsx");

  // Cancelled: nothing written; unwritable: the user is told.
  grid.E1->trigger();
  // The trigger above found no answer left and must add no alert; the single alert expected below
  // comes from this missing folder.
  saves.Answers << dir.filePath("no/such/folder/r.csv");
  grid.E1->trigger();
  ASSERT_EQ(dialogs.Alerts.size(), 1);
  EXPECT_TRUE(dialogs.Alerts[0].startsWith("The result could not be exported to " + dir.filePath("no/such/folder/r.csv")))
      << dialogs.Alerts[0].toStdString();
}

// A million rows take seconds: the export shows how far it is, and Stop ends
// it with nothing written.
TEST_F(ResultGridTest, ALongExportShowsProgressAndStopCancelsIt) {
  RecordingDialogs dialogs;
  ScriptedSaves saves;
  QTemporaryDir dir;
  const TResultSet big = runQuery(
      db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 1000000) SELECT i, 'row ' || i FROM n");
  grid.showResult(&big);
  saves.Answers << dir.filePath("big.xlsx");
  int shown = 0, value = 0;
  QTimer stopper;
  // E2Click returns when the export is over, so this timer can reach the progress dialog only if
  // the export lets events run meanwhile. Ticks that find no dialog are not counted.
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    auto *progress = grid.findChild<QProgressDialog *>(QStringLiteral("ExportProgress"));
    if (!progress) return;
    ++shown;
    value = qMax(value, progress->value());
    // Waiting for a value above 0 proves that the bar moves before the export is stopped.
    if (progress->value() > 0) progress->cancel();
  });
  stopper.start(20);
  grid.E2Click();
  stopper.stop();
  EXPECT_GT(shown, 0);
  EXPECT_GT(value, 0);
  EXPECT_LT(value, 1000);
  EXPECT_EQ(grid.LastExportMessage, "The export to " + dir.filePath("big.xlsx") + " was stopped; nothing was written.");
  // Hidden entries are listed too, so a temporary file left behind would also fail the test.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  EXPECT_TRUE(dialogs.Alerts.isEmpty());
  // The local result dies before the fixture's grid does, so the grid has to let go of its address
  // first.
  grid.showResult(nullptr);
}

TEST_F(ResultGridTest, CtrlCCopiesTheSelectedRows) {
  grid.showResult(&rs);
  grid.show();
  grid.selectRow(2);
  QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "id;name\n3;a rather longer name than the title\n");
  // Rows picked apart are copied alone, in their order in the grid.
  grid.selectionModel()->select(grid.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
  // Row 0 was added to the selection after row 2, yet it comes out first.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "id;name\n1;a\n3;a rather longer name than the title\n");
}

}  // namespace
