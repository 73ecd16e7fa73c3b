// Time to build the explorer tree and to draw the schema diagram of projects
// of 10, 100 and 1000 tables. Each table has five columns, a foreign key to
// the one before, an index and a trigger; every tenth has a view and a stored
// place on the diagram. Prints the time per table against the 10-table project
// measured in the same run: flat ratios mean linear growth.
#include "BenchSupport.h"
#include "project/CipherVfs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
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
    const QString path = makeTablesProject(dir.filePath(QStringLiteral("p%1.rap").arg(n)), n, TBenchProjectShape{true, true});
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
