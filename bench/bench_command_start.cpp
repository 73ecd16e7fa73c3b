// What a short command costs: `zelqa-cli run PROJECT q.sql` of `SELECT 1`
// beside the sqlite3 shell running `SELECT 1` on a plain copy of the same
// project, on the sample project and on a project of 1000 tables, and
// `zelqa-cli --version` beside the same shell run (the program's start-up
// alone). Runs alternate, and each ratio is the median of the ratios of the
// pairs, so a machine whose speed drifts still compares like with like.
// Usage: bench_command_start [RUNS] [ZELQA_CLI [SAMPLE.rap]]
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

struct Pair {
  double Command = -1, Shell = -1, Ratio = -1;
};

Pair paired(const QStringList &command, const QStringList &shell, int runs) {
  runChild(command);  // warm caches; not counted
  runChild(shell);
  std::vector<double> a, b, ratios;
  for (int r = 0; r < runs; ++r) {
    const Child x = runChild(command), y = runChild(shell);
    if (x.Status != 0 || y.Status != 0) return {};
    a.push_back(x.Seconds);
    b.push_back(y.Seconds);
    ratios.push_back(x.Seconds / y.Seconds);
  }
  return {median(a) * 1e3, median(b) * 1e3, median(ratios)};
}
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 31;
  const QString cli = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(ZELQA_CLI_PATH);
  const QString sample = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(ZELQA_SAMPLE_RAP);
  const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  if (shell.isEmpty()) {
    std::printf("the sqlite3 shell is not installed (apt-get install sqlite3): nothing to compare with\n");
    return 0;
  }

  QTemporaryDir dir;
  const QString query = dir.filePath(QStringLiteral("select1.sql"));
  {
    QFile file(query);
    if (!file.open(QIODevice::WriteOnly) || file.write("SELECT 1\n") < 0) return 1;
  }
  const struct {
    const char *name;
    QString project;
  } projects[] = {{"sample", QDir::cleanPath(sample)},
                  {"1000 tables", makeTablesProject(dir.filePath(QStringLiteral("t1000.rap")), 1000)}};

  std::printf("%-22s %14s %14s %8s\n", "", "zelqa-cli (ms)", "sqlite3 (ms)", "ratio");
  for (const auto &p : projects) {
    const QString plain = dir.filePath(QString::fromLatin1(p.name).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                       QStringLiteral(".db"));
    if (runChild({cli, QStringLiteral("export"), p.project, plain}).Status != 0) {
      std::fprintf(stderr, "%s: export failed\n", p.name);
      return 1;
    }
    const Pair run = paired({cli, QStringLiteral("run"), p.project, query}, {shell, plain, QStringLiteral("SELECT 1")}, runs);
    if (run.Ratio < 0) {
      std::fprintf(stderr, "%s: a run failed\n", p.name);
      return 1;
    }
    std::printf("%-22s %14.2f %14.2f %7.2fx\n", (QStringLiteral("run, ") + QLatin1String(p.name)).toUtf8().constData(),
                run.Command, run.Shell, run.Ratio);
  }
  const Pair version = paired({cli, QStringLiteral("--version")}, {shell, QStringLiteral(":memory:"), QStringLiteral("SELECT 1")}, runs);
  std::printf("%-22s %14.2f %14.2f %7.2fx\n", "--version", version.Command, version.Shell, version.Ratio);
  return 0;
}
