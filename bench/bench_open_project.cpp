// Time to open a project of 10, 100, 1000 and 10 000 tables (connect, system-table
// check, load of every table with keys, indexes and triggers, views, stored
// queries). Each table has five columns, a foreign key to the one before, an
// index and a trigger. Prints the time per table against the 10-table
// project measured in the same run: flat ratios mean linear growth.
#include "BenchSupport.h"
#include "project/CipherVfs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/Sqlite.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
double secondsToOpen(const QString &path, int repetitions) {
  std::vector<double> times;
  for (int r = 0; r < repetitions; ++r) {
    const auto start = std::chrono::steady_clock::now();
    if (!OpenProject(path)) {
      std::fprintf(stderr, "open failed: %s\n", qPrintable(DM.lastError()));
      return -1;
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    CloseProject();
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const int sizes[] = {10, 100, 1000, 10000};
  double basePerTable = 0;
  std::printf("%8s %12s %16s %10s\n", "tables", "open (ms)", "per table (us)", "vs 10");
  for (int n : sizes) {
    const QString path = makeTablesProject(dir.filePath(QStringLiteral("p%1.rap").arg(n)), n);
    const double seconds = secondsToOpen(path, n >= 10000 ? 3 : n >= 1000 ? 5 : 21);
    if (seconds < 0) return 1;
    const double perTable = seconds / n;
    if (basePerTable == 0) basePerTable = perTable;
    std::printf("%8d %12.2f %16.1f %9.2fx\n", n, seconds * 1e3, perTable * 1e6, perTable / basePerTable);
  }
  return 0;
}
