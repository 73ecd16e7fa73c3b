// Time from the start of the `zelqa` process to its main window shown with a
// project open (the window reports when it is ready), for the sample project
// and for a project of 1000 tables. The baseline, run side by side, is
// `zelqa-cli schema` on the same file: a process that opens the same project
// and prints its schema without any window. Usage:
//   bench_startup [ZELQA [ZELQA_CLI [SAMPLE.rap]]]   (defaults: the build's own)
// Without a display it runs the window on Qt's offscreen platform.
#include "BenchSupport.h"
#include "project/CipherVfs.h"
#include "project/Sqlite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
// Milliseconds from start to the window's "ready" line; -1 when it never came.
double windowReady(const QString &zelqa, const QString &project, const QProcessEnvironment &env) {
  QProcess p;
  p.setProcessEnvironment(env);
  const qint64 start = QDateTime::currentMSecsSinceEpoch();
  p.start(zelqa, {project});
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  const int at = out.indexOf(QStringLiteral("ready "));
  if (at < 0) return -1;
  return double(out.mid(at + 6).section(QLatin1Char('\n'), 0, 0).toLongLong() - start);
}

double cliSchema(const QString &cli, const QString &project) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  const auto start = std::chrono::steady_clock::now();
  p.start(cli, {QStringLiteral("schema"), project});
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QString here = QCoreApplication::applicationDirPath();
  const QString zelqa = argc > 1 ? QString::fromLocal8Bit(argv[1]) : here + QStringLiteral("/../src/app/zelqa");
  const QString cli = argc > 2 ? QString::fromLocal8Bit(argv[2]) : here + QStringLiteral("/../src/cli/zelqa-cli");
  const QString sample = argc > 3 ? QString::fromLocal8Bit(argv[3]) : here + QStringLiteral("/../samples/university.rap");

  QTemporaryDir dir;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ZELQA_REPORT_READY"), QStringLiteral("quit"));
  // Each run is a first instance of its own and leaves the user's associations alone.
  env.insert(QStringLiteral("ZELQA_INSTANCE_NAME"), dir.filePath(QStringLiteral("instance.socket")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
  if (!env.contains(QStringLiteral("DISPLAY"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  std::printf("platform: %s\n", env.contains(QStringLiteral("DISPLAY")) ? "X11" : "offscreen");

  const QString big = makeTablesProject(dir.filePath(QStringLiteral("t1000.rap")), 1000, TBenchProjectShape{false, false});
  const struct {
    const char *name;
    QString path;
  } projects[] = {{"sample", QDir::cleanPath(sample)}, {"1000 tables", big}};

  std::printf("%-12s %18s %18s %8s\n", "project", "window ready (ms)", "cli schema (ms)", "ratio");
  for (const auto &p : projects) {
    // The first start pays for the association files and cold caches; it is not counted.
    windowReady(zelqa, p.path, env);
    std::vector<double> gui, base;
    for (int r = 0; r < 7; ++r) {
      gui.push_back(windowReady(zelqa, p.path, env));
      base.push_back(cliSchema(cli, p.path));
    }
    const double g = median(gui), b = median(base);
    if (g < 0 || b < 0) {
      std::fprintf(stderr, "%s: a run failed\n", p.name);
      return 1;
    }
    std::printf("%-12s %18.1f %18.1f %7.2fx\n", p.name, g, b, g / b);
  }
  return 0;
}
