// How soon the real window shows the first rows of a large SQL result, beside
// the SQLite browser (DB Browser for SQLite) running the same query on a
// plain copy, both seen from outside in the same way under one virtual X
// server of our own: the time from the key that runs the query to the first
// rows painted on screen. Medians of ROUNDS interleaved rounds, each program
// started afresh with settings of its own.
//
// Each program gets `SELECT * FROM Big` typed into its editor (zelqa: a new
// SQL tab; the browser: its Execute SQL tab) and runs it with its own key
// (F5; Ctrl+Return), the first query of the process for both: a second run
// in the browser after an empty result trips an assertion in its editor and
// ends it, so neither is warmed by an earlier query. The band of the
// grid's first row is grabbed from the X server (in this process, a small
// rectangle at a time, no new process per grab) until it differs from the
// grab taken just before the key: the key is sent by xdotool and the clock
// starts just before it, for both programs alike. The first round's
// screenshots (before the key and once the program is quiet) are kept.
//
//   bench_first_rows_window [ROWS] [ROUNDS]    (default 1000000 rows, 5 rounds)
//
// Needs Xvfb and xdotool; without sqlitebrowser it says so and measures
// zelqa alone. Prints numbers; never fails on them.

#include "WindowBench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {


QImage grab(const QRect &r) {
  return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage().convertToFormat(
      QImage::Format_RGB32);
}

// Pixels that moved far from the grab before the key: text drawn, not a
// shade of the selection or a cursor's blink.
// A band that went dark as a whole (a window unmapped, a grab that failed)
// is not rows painted.
bool rowsPainted(const QImage &before, const QImage &now) {
  if (before.size() != now.size()) return false;
  int changed = 0;
  for (int y = 0; y < now.height(); ++y) {
    const QRgb *a = reinterpret_cast<const QRgb *>(before.constScanLine(y));
    const QRgb *b = reinterpret_cast<const QRgb *>(now.constScanLine(y));
    for (int x = 0; x < now.width(); ++x)
      if (std::abs(qGray(a[x]) - qGray(b[x])) > 80) ++changed;
  }
  return changed >= 12 && changed < now.width() * now.height() / 3;
}

struct TProgram {
  QString Name;
  QString Path;
  QStringList Args;
  QString WindowName;
  std::function<void(qint64)> Prepare;  // up to the query typed, its key not pressed
  QString RunKey;
  QRect FirstRow;  // in screen coordinates, the window at 0,0 in 1200 x 800
};

struct TRun {
  double Ms = -1;
};

TRun measure(const TProgram &prog, const QString &shots) {
  QProcess p;
  TRun run;
  const qint64 pid = startWindow(p, prog.Path, prog.Args, prog.WindowName);
  if (pid >= 0) {
    prog.Prepare(pid);
    // A completion list opened by the typing is closed, so the key runs the query.
    key(QStringLiteral("Escape"));
    waitQuiet(pid);
    if (!shots.isEmpty()) grab(QRect(0, 0, 1200, 800)).save(shots + QStringLiteral("-before.png"));
    const QImage before = grab(prog.FirstRow);
    QElapsedTimer clock;
    clock.start();
    key(prog.RunKey);
    while (clock.elapsed() < 60000) {
      const QImage now = grab(prog.FirstRow);
      if (rowsPainted(before, now)) {
        run.Ms = clock.nsecsElapsed() / 1e6;
        if (!shots.isEmpty()) now.save(shots + QStringLiteral("-band.png"));
        break;
      }
    }
    if (!shots.isEmpty()) {
      grab(QRect(0, 0, 1200, 800)).save(shots + QStringLiteral("-first.png"));
      waitQuiet(pid);
      grab(QRect(0, 0, 1200, 800)).save(shots + QStringLiteral("-after.png"));
    }
    if (p.state() != QProcess::Running) std::printf("  (%s ended during the run)", qPrintable(prog.Name));
  }
  stopProgram(p);
  return run;
}

}  // namespace

int main(int argc, char **argv) {
  if (const QString tool = missingTool({"Xvfb", "xdotool"}); !tool.isEmpty()) {
    std::printf("%s is not installed: no measurement\n", qPrintable(tool));
    return 0;
  }
  // A display of our own, so no other window and no other session is touched;
  // this process grabs its pixels.
  QProcess xvfb;
  if (startDisplay(xvfb, QStringLiteral("bench-first-rows")).isEmpty()) {
    std::fprintf(stderr, "no free display\n");
    return 1;
  }
  QGuiApplication app(argc, argv);
  const TWindowBenchArgs args = windowBenchArgs(argc, argv);
  const qint64 rows = args.Rows;
  const int rounds = args.Rounds;
  const QString &bin = args.Bin, &zelqa = args.Zelqa, &cli = args.Cli, &baseline = args.Baseline;
  const bool browser = args.Browser;

  QTemporaryDir dir;
  const QString plain = dir.filePath(QStringLiteral("plain.db"));
  const QString project = dir.filePath(QStringLiteral("big.rap"));
  if (!makeBigTable(cli, plain, project, rows)) {
    std::fprintf(stderr, "zelqa-cli import failed\n");
    return 1;
  }

  const auto prepareZelqa = [](qint64 pid) {
    key(QStringLiteral("ctrl+alt+s"));
    waitQuiet(pid);
    typeText(QStringLiteral("SELECT * FROM Big"));
  };
  const auto prepareBrowser = [](qint64 pid) {
    clickAt(427, 80);  // the Execute SQL tab
    waitQuiet(pid);
    clickAt(300, 180);  // its editor
    typeText(QStringLiteral("SELECT * FROM Big"));
  };
  const TProgram zelqaProg{QStringLiteral("zelqa"), zelqa, {project}, QStringLiteral("ZELQA"), prepareZelqa,
                           QStringLiteral("F5"), QRect(270, 602, 300, 22)};
  TProgram baselineProg = zelqaProg;
  baselineProg.Name = QStringLiteral("baseline");
  baselineProg.Path = baseline;
  const TProgram browserProg{QStringLiteral("browser"), QStringLiteral("/usr/bin/sqlitebrowser"), {plain},
                             QStringLiteral("DB Browser"), prepareBrowser, QStringLiteral("ctrl+Return"),
                             QRect(14, 398, 280, 18)};

  const QString shots = QDir(bin).filePath(QStringLiteral("first-rows-window"));
  QDir().mkpath(shots);
  std::printf("SELECT * FROM Big, %lld rows of 4 columns: key to first rows on screen (ms), medians of %d interleaved rounds\n",
              static_cast<long long>(rows), rounds);
  std::vector<double> z, b, s;
  for (int r = 0; r < rounds; ++r) {
    const bool first = r == 0;
    std::vector<const TProgram *> progs{&zelqaProg};
    if (browser) progs.push_back(&browserProg);
    if (!baseline.isEmpty()) progs.push_back(&baselineProg);
    if (r % 2) std::reverse(progs.begin(), progs.end());  // neither always goes first
    std::printf("  round %d:", r + 1);
    for (const TProgram *prog : progs) {
      freshSettings(dir, prog->Name);
      const TRun run = measure(*prog, first ? QDir(shots).filePath(prog->Name) : QString());
      auto &into = prog == &zelqaProg ? z : prog == &browserProg ? b : s;
      if (run.Ms >= 0) into.push_back(run.Ms);
      std::printf("  %s %.1f", qPrintable(prog->Name), run.Ms);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  printMedians("ms", z, baseline.isEmpty() ? nullptr : &s, browser ? &b : nullptr, shots);
  xvfb.terminate();
  xvfb.waitForFinished(5000);
  return 0;
}

