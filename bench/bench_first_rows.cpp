// How soon the SQL tab shows the first rows of a large result: the time from
// Execute to the first paint of the grid with rows in it, beside the time of
// the whole Execute (every row read, the figures shown) measured in the same
// run. Before the grid showed rows while reading, the first rows came with
// the end of the read, so the second figure is also the time to first rows
// of a read in one go.
//
//   bench_first_rows [ROWS] [ROUNDS]      (default 1000000 rows, 3 rounds)
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints numbers; never
// fails on them.

#include "project/ResultSet.h"
#include "project/Sqlite.h"
#include "ui/workspaces/ResultGrid.h"
#include "ui/workspaces/SqlQueryPage.h"
#include "workspace/QueryWorkspace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

class TFirstPaint : public QObject {
 public:
  TFirstPaint(TResultGrid *grid, QElapsedTimer &clock) : Grid(grid), Clock(clock) {
    Grid->viewport()->installEventFilter(this);
  }
  double Ms = -1;

 protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint && Ms < 0 && Grid->resultModel()->rowCount() > 0)
      Ms = Clock.nsecsElapsed() / 1e6;
    return false;
  }

 private:
  TResultGrid *Grid;
  QElapsedTimer &Clock;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
  QApplication app(argc, argv);
  const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
  const int rounds = argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 3;

  const QString path = dir.filePath(QStringLiteral("big.db"));
  {
    SqliteDatabase db;
    db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.exec(QStringLiteral("CREATE TABLE Big (id INTEGER PRIMARY KEY, grp INTEGER, name TEXT, score REAL);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT %1)"
                           " INSERT INTO Big SELECT i, i % 1000, 'name' || i, (i * 7919) % 100 / 4.0 FROM n;")
                .arg(rows));
  }

  TSqlQueryPage page;
  page.workspace().Title = QStringLiteral("SQL_1");
  page.workspace().connectTo(path, false);
  page.resize(1200, 800);
  page.show();
  QApplication::processEvents();
  page.setEditorText(QStringLiteral("SELECT * FROM Big"));

  std::vector<double> first, full, bare;
  for (int r = 0; r < rounds + 1; ++r) {
    QElapsedTimer clock;
    TFirstPaint paint(page.Grid, clock);
    clock.start();
    page.Executer();
    const double fullMs = clock.nsecsElapsed() / 1e6;
    QApplication::processEvents();
    if (r == 0) continue;  // warms up fonts, styles and the page cache
    full.push_back(fullMs);
    first.push_back(paint.Ms < 0 ? fullMs : paint.Ms);
    // The same rows read aside in one go, with no window: what the read costs by itself.
    clock.restart();
    const TResultSet aside = runQuery(page.workspace().connection(), QStringLiteral("SELECT * FROM Big"));
    bare.push_back(clock.nsecsElapsed() / 1e6);
  }
  std::printf("SELECT * FROM Big, %lld rows of 4 columns, %d rounds (medians)\n", static_cast<long long>(rows), rounds);
  std::printf("  grid label: %s\n", qPrintable(page.LLignes->text()));
  std::printf("  first rows shown (ms)           %10.1f\n", median(first));
  std::printf("  whole Execute, every row (ms)   %10.1f   (= first rows of a read in one go)\n", median(full));
  std::printf("  ratio first rows / whole read   %10.3f\n", median(first) / qMax(median(full), 0.001));
  std::printf("  rows read aside, no window (ms) %10.1f   (whole Execute / this: %.2f)\n", median(bare),
              median(full) / qMax(median(bare), 0.001));
  if (QFileInfo::exists(QStringLiteral("/usr/bin/sqlitebrowser")))
    std::printf("Inside one process; bench_first_rows_window times both real windows, this one and the\n"
                "SQLite browser's, from the key to the first rows on screen, and prints their ratio.\n");
  else
    std::printf("The peer SQLite browser is not installed on this machine: no ratio against it; the\n"
                "comparison is with the whole read measured in this run.\n");
  return 0;
}
