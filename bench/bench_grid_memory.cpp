// The peak memory of showing a large result in the grid and scrolling to its
// last row, the real window against the SQLite browser (DB Browser for
// SQLite) browsing the same table in a plain copy, side by side under one
// virtual X server: the medians of ROUNDS interleaved rounds, each program
// started afresh. With $ZELQA_GUI_BASELINE naming another zelqa (an earlier
// build), it runs in the same rounds too, for a before/after pair.
//
// zelqa opens the project, runs SELECT * FROM Big in a new SQL tab (F5),
// then Ctrl+End in the grid; the browser is started on the table (-t Big)
// and gets Ctrl+End in its grid. Each figure is the process's VmHWM once it
// has gone quiet. The first round's screenshots are kept to be looked at.
//
//   bench_grid_memory [ROWS] [ROUNDS]      (default 1000000 rows, 5 rounds)
//
// Needs Xvfb and xdotool; without sqlitebrowser it says so and measures
// zelqa alone. Prints numbers; never fails on them.

#include "WindowBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {


QByteArray procFile(qint64 pid, const char *name) {
  QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double peakMib(qint64 pid) {
  for (const QByteArray &line : procFile(pid, "status").split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

void screenshot(const QString &path) {
  QProcess p;
  p.setProcessEnvironment(windowEnv());
  p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
  p.waitForFinished(30000);
}

struct TRun {
  double Mib = 0;
  bool Ok = false;
};

TRun measure(const QString &program, const QStringList &args, const QString &windowName,
             const std::function<void(qint64 pid)> &drive, const QString &shot) {
  QProcess p;
  TRun run;
  const qint64 pid = startWindow(p, program, args, windowName);
  if (pid >= 0) {
    drive(pid);
    waitQuiet(pid);
    if (!shot.isEmpty()) screenshot(shot);
    run.Mib = peakMib(pid);
    run.Ok = run.Mib > 0;
  }
  stopProgram(p);
  return run;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const TWindowBenchArgs args = windowBenchArgs(argc, argv);
  const qint64 rows = args.Rows;
  const int rounds = args.Rounds;
  const QString &bin = args.Bin, &zelqa = args.Zelqa, &cli = args.Cli, &baseline = args.Baseline;
  const bool browser = args.Browser;
  if (const QString tool = missingTool({"Xvfb", "xdotool", "import"}); !tool.isEmpty()) {
    std::printf("%s is not installed: no measurement\n", qPrintable(tool));
    return 0;
  }

  QTemporaryDir dir;
  const QString plain = dir.filePath(QStringLiteral("plain.db"));
  const QString project = dir.filePath(QStringLiteral("big.rap"));
  if (!makeBigTable(cli, plain, project, rows)) {
    std::fprintf(stderr, "zelqa-cli import failed\n");
    return 1;
  }

  // A display of our own, so no other window and no other session is touched.
  QProcess xvfb;
  if (startDisplay(xvfb, QStringLiteral("bench-grid-memory")).isEmpty()) {
    std::fprintf(stderr, "no free display\n");
    return 1;
  }

  // Each program starts from settings of its own, made afresh every round: freshSettings(dir, name).
  // New SQL tab, the query, F5; then the grid's first row (just above the
  // figures at the foot of a 1200 x 800 window) and Ctrl+End.
  const auto driveZelqa = [](qint64 pid) {
    key(QStringLiteral("ctrl+alt+s"));
    waitQuiet(pid);
    typeText(QStringLiteral("SELECT * FROM Big"));
    key(QStringLiteral("F5"));
    QThread::msleep(500);
    waitQuiet(pid);
    clickAt(460, 738);
    key(QStringLiteral("ctrl+End"));
  };
  // The browser's grid: its first row and Ctrl+End.
  const auto driveBrowser = [](qint64) {
    clickAt(150, 201);
    key(QStringLiteral("ctrl+End"));
  };

  std::vector<double> z, b, s;
  std::printf("%lld rows of 4 columns, medians of %d interleaved rounds (peak resident MiB)\n", static_cast<long long>(rows),
              rounds);
  const QString shots = QDir(bin).filePath(QStringLiteral("grid-memory"));
  QDir().mkpath(shots);
  for (int r = 0; r < rounds; ++r) {
    const bool first = r == 0;
    freshSettings(dir, QStringLiteral("zelqa"));
    const TRun zr = measure(zelqa, {project}, QStringLiteral("ZELQA"), driveZelqa,
                            first ? QDir(shots).filePath(QStringLiteral("zelqa.png")) : QString());
    if (zr.Ok) z.push_back(zr.Mib);
    if (browser) {
      freshSettings(dir, QStringLiteral("browser"));
      const TRun br = measure(QStringLiteral("/usr/bin/sqlitebrowser"), {QStringLiteral("-t"), QStringLiteral("Big"), plain},
                              QStringLiteral("DB Browser"), driveBrowser,
                              first ? QDir(shots).filePath(QStringLiteral("browser.png")) : QString());
      if (br.Ok) b.push_back(br.Mib);
    }
    if (!baseline.isEmpty()) {
      freshSettings(dir, QStringLiteral("baseline"));
      const TRun sr = measure(baseline, {project}, QStringLiteral("ZELQA"), driveZelqa,
                              first ? QDir(shots).filePath(QStringLiteral("baseline.png")) : QString());
      if (sr.Ok) s.push_back(sr.Mib);
    }
    std::printf("  round %d: zelqa %.1f", r + 1, zr.Mib);
    if (browser) std::printf("  browser %.1f", b.empty() ? 0.0 : b.back());
    if (!baseline.isEmpty()) std::printf("  baseline %.1f", s.empty() ? 0.0 : s.back());
    std::printf("\n");
    std::fflush(stdout);
  }
  printMedians("MiB", z, baseline.isEmpty() ? nullptr : &s, browser ? &b : nullptr, shots);
  xvfb.terminate();
  xvfb.waitForFinished(5000);
  return 0;
}
