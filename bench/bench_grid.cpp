// The result grid on a large result: the time from Execute to the first
// painted rows, the time to scroll to the last row, and the memory the grid
// adds beyond the result set itself, for a result of ROWS rows against one of
// a thousand rows measured in the same run. The first paint should not grow
// with the row count: the grid asks only for the cells it paints.
//
//   bench_grid [ROWS]      (default 1000000)
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints numbers; never
// fails on them.

#include "ui/workspaces/ResultGrid.h"
#include "core/Hooks.h"
#include "project/ResultSet.h"
#include "project/Sqlite.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace {

qint64 residentBytes() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

struct TFigures {
  double execMs = 0, paintMs = 0, scrollMs = 0;
  qint64 resultBytes = 0, gridBytes = 0;
};

TFigures measure(qint64 rows) {
  SqliteDatabase db;
  db.open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const QString sql = QStringLiteral(
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT %1) "
                          "SELECT i AS id, 'Student ' || i AS name, i * 0.25 AS mark, "
                          "CASE WHEN i % 7 = 0 THEN NULL ELSE 'Dept ' || (i % 13) END AS dept FROM n")
                          .arg(rows);
  TFigures f;
  const qint64 before = residentBytes();
  QElapsedTimer clock;
  clock.start();
  const TResultSet rs = runQuery(db, sql);
  f.execMs = clock.nsecsElapsed() / 1e6;
  f.resultBytes = residentBytes() - before;

  const qint64 beforeGrid = residentBytes();
  TResultGrid grid;
  grid.resize(1000, 600);
  clock.restart();
  grid.showResult(&rs);
  grid.AutoSizeColumns(25);
  grid.show();
  grid.repaint();
  QApplication::processEvents();
  f.paintMs = clock.nsecsElapsed() / 1e6;

  clock.restart();
  grid.scrollToBottom();
  grid.viewport()->repaint();
  QApplication::processEvents();
  f.scrollMs = clock.nsecsElapsed() / 1e6;
  f.gridBytes = residentBytes() - beforeGrid;
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
  measure(1000);  // warms up fonts and styles
  const TFigures small = measure(1000);
  const TFigures large = measure(rows);
  std::printf("rows        execute(ms)  first paint(ms)  scroll to end(ms)  result set(MiB)  grid extra(MiB)\n");
  for (const auto &[n, f] : {std::pair<qint64, TFigures>{1000, small}, std::pair<qint64, TFigures>{rows, large}})
    std::printf("%-10lld  %11.1f  %15.1f  %17.1f  %15.1f  %15.2f\n", static_cast<long long>(n), f.execMs, f.paintMs,
                f.scrollMs, f.resultBytes / 1048576.0, f.gridBytes / 1048576.0);
  std::printf("first paint ratio %lld rows / 1000 rows: %.2f\n", static_cast<long long>(rows),
              large.paintMs / qMax(small.paintMs, 0.001));
  return 0;
}
