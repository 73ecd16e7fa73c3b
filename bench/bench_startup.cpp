// Desktop start-up, for the sample project and for a project of 1000 tables.
//
// 1. Beside the SQLite browser (sqlitebrowser, "DB Browser for SQLite") opening
//    a plain copy of the same project: for each program, the time from its
//    start to a visible window whose title names the project, seen from
//    outside by the X server alike for both (xdotool), under the display or
//    a virtual X server of its own. Runs alternate and the ratio is the median
//    of the pairs' ratios. Skipped, and said so, when the browser, xdotool or
//    an X server is missing.
// 2. The time at which the window reports itself ready (shown with its
//    project and every pending event run), beside `zelqa-cli schema` on the
//    same file: a process that opens the same project and prints its schema
//    without any window.
//
// Usage: bench_startup [ZELQA [ZELQA_CLI [SAMPLE.rap]]]   (defaults: the build's own)
#include "BenchSupport.h"
#include "project/CipherVfs.h"
#include "project/Sqlite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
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

// Whether a visible window whose title matches `title` exists on the display of `env`.
bool windowVisible(const QString &xdotool, const QString &title, const QProcessEnvironment &env) {
  QProcess search;
  search.setProcessEnvironment(env);
  search.setStandardOutputFile(QProcess::nullDevice());
  search.setStandardErrorFile(QProcess::nullDevice());
  search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title});
  return search.waitForFinished(5000) && search.exitStatus() == QProcess::NormalExit && search.exitCode() == 0;
}

// Milliseconds from the start of `program` to a visible window titled with
// `title`; -1 when none came within 30 s. The program is ended afterwards.
double windowShown(const QString &xdotool, const QString &program, const QStringList &arguments, const QString &title,
                   const QProcessEnvironment &env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  p.start(program, arguments);
  double shown = -1;
  while (clock.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
    if (windowVisible(xdotool, title, env)) {
      shown = double(clock.nsecsElapsed()) / 1e6;
      break;
    }
  }
  if (shown < 0 && p.state() == QProcess::NotRunning)
    std::fprintf(stderr, "%s ended before its window came (exit status %d)\n", qPrintable(program), p.exitCode());
  p.kill();
  p.waitForFinished(10000);
  return shown;
}

// A virtual X server of our own, for a run without a display.
struct VirtualDisplay {
  QProcess Server;
  QString Name;
  bool start(const QString &xvfb) {
    Server.setProcessChannelMode(QProcess::SeparateChannels);
    Server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!Server.waitForStarted(10000)) return false;
    QElapsedTimer clock;
    clock.start();
    QByteArray number;
    while (!number.contains('\n') && clock.elapsed() < 10000) {
      Server.waitForReadyRead(500);
      number += Server.readAllStandardOutput();
    }
    if (!number.contains('\n')) return false;
    Name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return true;
  }
  ~VirtualDisplay() {
    if (Server.state() != QProcess::NotRunning) {
      Server.terminate();
      if (!Server.waitForFinished(5000)) Server.kill();
      Server.waitForFinished();
    }
  }
};

void compareWithBrowser(const QString &zelqa, const QString &cli, const QString &project, const char *name,
                        const QTemporaryDir &dir, const QProcessEnvironment &display, int runs) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  const QString browser = QStandardPaths::findExecutable(QStringLiteral("sqlitebrowser"));
  const QString base = QFileInfo(project).completeBaseName();
  const QString plain = dir.filePath(base + QStringLiteral(".db"));
  if (!QFileInfo::exists(plain)) {
    QProcess exporter;
    exporter.start(cli, {QStringLiteral("export"), project, plain});
    if (!exporter.waitForFinished(60000) || exporter.exitCode() != 0) {
      std::printf("%-12s the plain copy could not be made\n", name);
      return;
    }
  }
  std::vector<double> ours, theirs, ratios;
  for (int r = 0; r <= runs; ++r) {
    QProcessEnvironment env = display;
    // Each run is a first instance of its own and leaves the user's settings alone.
    const QString run = base + QStringLiteral("-%1").arg(r);
    env.insert(QStringLiteral("ZELQA_INSTANCE_NAME"), dir.filePath(run + QStringLiteral(".socket")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config-") + run));
    const double a = windowShown(xdotool, zelqa, {project}, base, env);
    const double b = windowShown(xdotool, browser, {plain}, base, env);
    if (a < 0 || b < 0) {
      std::printf("%-12s a window never came (ZELQA %.0f ms, browser %.0f ms)\n", name, a, b);
      return;
    }
    if (r == 0) continue;  // cold caches and first-run files: not counted
    ours.push_back(a);
    theirs.push_back(b);
    ratios.push_back(a / b);
  }
  std::printf("%-12s %18.1f %18.1f %7.2fx\n", name, median(ours), median(theirs), median(ratios));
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
  // Each run is a first instance of its own and leaves the user's associations alone.
  env.insert(QStringLiteral("ZELQA_INSTANCE_NAME"), dir.filePath(QStringLiteral("instance.socket")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));

  const QString big = makeTablesProject(dir.filePath(QStringLiteral("t1000.rap")), 1000, TBenchProjectShape{false, false});
  const struct {
    const char *name;
    QString path;
  } projects[] = {{"sample", QDir::cleanPath(sample)}, {"1000 tables", big}};

  // 1. Beside the SQLite browser, on a real X server.
  std::unique_ptr<VirtualDisplay> virtualDisplay;
  QProcessEnvironment display = env;
  if (!env.contains(QStringLiteral("DISPLAY"))) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    virtualDisplay = std::make_unique<VirtualDisplay>();
    if (!xvfb.isEmpty() && virtualDisplay->start(xvfb))
      display.insert(QStringLiteral("DISPLAY"), virtualDisplay->Name);
  }
  const QString missing =
      QStandardPaths::findExecutable(QStringLiteral("sqlitebrowser")).isEmpty() ? QStringLiteral("sqlitebrowser (apt-get install sqlitebrowser)")
      : QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()   ? QStringLiteral("xdotool")
      : !display.contains(QStringLiteral("DISPLAY"))                           ? QStringLiteral("an X server (Xvfb)")
                                                                               : QString();
  if (!missing.isEmpty()) {
    std::printf("beside the SQLite browser: skipped, %s is missing\n\n", qPrintable(missing));
  } else {
    std::printf("window shown with the project, beside the SQLite browser on a plain copy (display %s)\n",
                qPrintable(display.value(QStringLiteral("DISPLAY"))));
    std::printf("%-12s %18s %18s %8s\n", "project", "ZELQA (ms)", "browser (ms)", "ratio");
    for (const auto &p : projects) compareWithBrowser(zelqa, cli, p.path, p.name, dir, display, 7);
    std::printf("\n");
  }

  // 2. The window's own ready report, beside the command line.
  QProcessEnvironment own = virtualDisplay && display.contains(QStringLiteral("DISPLAY")) ? display : env;
  own.insert(QStringLiteral("ZELQA_REPORT_READY"), QStringLiteral("quit"));
  if (!own.contains(QStringLiteral("DISPLAY"))) own.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  std::printf("window ready, beside zelqa-cli schema (platform: %s)\n",
              own.contains(QStringLiteral("DISPLAY")) ? "X11" : "offscreen");
  std::printf("%-12s %18s %18s %8s\n", "project", "window ready (ms)", "cli schema (ms)", "ratio");
  for (const auto &p : projects) {
    // The first start pays for the association files and cold caches; it is not counted.
    windowReady(zelqa, p.path, own);
    std::vector<double> gui, base;
    for (int r = 0; r < 7; ++r) {
      gui.push_back(windowReady(zelqa, p.path, own));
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
