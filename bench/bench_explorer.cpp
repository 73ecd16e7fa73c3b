// Time to build the explorer tree and to draw the schema diagram of projects
// of 10, 100 and 1000 tables. Each table has five columns, a foreign key to
// the one before, an index and a trigger; every tenth has a view and a stored
// place on the diagram. Prints the time per table against the 10-table project
// measured in the same run: flat ratios mean linear growth.
#include "project/CipherVfs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/Sqlite.h"
#include "ui/explorer/Diagram.h"
#include "ui/explorer/ProjectExplorer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
QString makeProject(const QString &path, int tables) {
  SqliteDatabase db;
  openProjectConnection(db, path, true);
  db.exec(TDM::QCreateZelqaQueriesTable);
  db.exec(TDM::QCreateZelqaPositionsTable);
  QString sql = QStringLiteral("BEGIN;");
  for (int i = 0; i < tables; ++i) {
    const QString t = QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
    sql += QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(40), born DATE, amount REAL, ref INTEGER")
               .arg(t);
    if (i > 0) sql += QStringLiteral(", FOREIGN KEY (ref) REFERENCES T%1(id)").arg(i - 1, 4, 10, QLatin1Char('0'));
    sql += QStringLiteral(");CREATE INDEX %1_name ON %1(name);").arg(t);
    sql += QStringLiteral("CREATE TRIGGER %1_trg AFTER DELETE ON %1 BEGIN SELECT 1; END;").arg(t);
    if (i % 10 == 0) {
      sql += QStringLiteral("CREATE VIEW V%1 AS SELECT id, name FROM %1;").arg(t);
      sql += QStringLiteral("INSERT INTO zelqa_positions VALUES ('%1', %2, 40, 140, 200);").arg(t).arg(200 * i);
    }
  }
  sql += QStringLiteral("COMMIT;");
  db.exec(sql);
  return path;
}

double medianSeconds(int repetitions, const std::function<void()> &work) {
  std::vector<double> times;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}
}  // namespace

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const int sizes[] = {10, 100, 1000};
  double baseTree = 0, baseDiagram = 0;
  std::printf("%8s %10s %14s %8s %13s %14s %8s\n", "tables", "tree (ms)", "per table (us)", "vs 10", "diagram (ms)",
              "per table (us)", "vs 10");
  for (int n : sizes) {
    const QString path = makeProject(dir.filePath(QStringLiteral("p%1.rap").arg(n)), n);
    if (!OpenProject(path)) {
      std::fprintf(stderr, "open failed: %s\n", qPrintable(DM.lastError()));
      return 1;
    }
    const int repetitions = n >= 1000 ? 5 : 21;
    TProjectExplorer tree(nullptr);  // as the main window holds it
    const double tree_s = medianSeconds(repetitions, [&] { LoadProject(&tree); });
    TFDiagram diagram;
    const double diagram_s = medianSeconds(repetitions, [&] { DrawProjectDiagram(&diagram); });
    if (diagram.Diagram->boxes().size() != n) {
      std::fprintf(stderr, "the diagram of %d tables has %d boxes\n", n, int(diagram.Diagram->boxes().size()));
      return 1;
    }
    CloseProject();
    const double treePer = tree_s / n, diagramPer = diagram_s / n;
    if (baseTree == 0) baseTree = treePer, baseDiagram = diagramPer;
    std::printf("%8d %10.2f %14.1f %7.2fx %13.2f %14.1f %7.2fx\n", n, tree_s * 1e3, treePer * 1e6,
                treePer / baseTree, diagram_s * 1e3, diagramPer * 1e6, diagramPer / baseDiagram);
  }
  return 0;
}
