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

#include "project/Sqlite.h"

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

QString Display;
QProcessEnvironment Env;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

QByteArray procFile(qint64 pid, const char *name) {
  QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

qint64 cpuTicks(qint64 pid) {
  const QByteArray stat = procFile(pid, "stat");
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

double peakMib(qint64 pid) {
  for (const QByteArray &line : procFile(pid, "status").split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

// Until the process has used no processor time for a second (or 90 s passed).
void waitQuiet(qint64 pid) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = -2;
  int quiet = 0;
  while (quiet < 5 && clock.elapsed() < 90000) {
    QThread::msleep(200);
    const qint64 now = cpuTicks(pid);
    quiet = now == last ? quiet + 1 : 0;
    last = now;
  }
}

QString xdotool(const QStringList &args) {
  QProcess p;
  p.setProcessEnvironment(Env);
  p.start(QStringLiteral("xdotool"), args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void screenshot(const QString &path) {
  QProcess p;
  p.setProcessEnvironment(Env);
  p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
  p.waitForFinished(30000);
}

// The program's main window, placed at the top left in a size both share.
QString placeWindow(qint64 pid, const QString &name) {
  QString window;
  QElapsedTimer clock;
  clock.start();
  while (window.isEmpty() && clock.elapsed() < 60000) {
    window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                      QStringLiteral("--name"), name})
                 .split(QLatin1Char('\n'))
                 .value(0);
    if (window.isEmpty()) QThread::msleep(200);
  }
  if (window.isEmpty()) return window;
  xdotool({QStringLiteral("windowmove"), window, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("windowsize"), window,
           QStringLiteral("1200"), QStringLiteral("800")});
  return window;
}

void clickAt(int x, int y) {
  xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

void key(const QString &keys) { xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}); }

struct TRun {
  double Mib = 0;
  bool Ok = false;
};

TRun measure(const QString &program, const QStringList &args, const QString &windowName,
             const std::function<void(qint64 pid)> &drive, const QString &shot) {
  QProcess p;
  p.setProcessEnvironment(Env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  TRun run;
  if (!p.waitForStarted(10000)) return run;
  const qint64 pid = p.processId();
  const QString window = placeWindow(pid, windowName);
  if (!window.isEmpty()) {
    waitQuiet(pid);
    // A program may restore its own geometry once shown, or ask a question
    // in a window of its own (the browser asks whether to stop reading rows
    // when its cell editor wants the database meanwhile): answered with
    // Escape, that is No.
    placeWindow(pid, windowName);
    const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                         QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &w : windows) {
      if (w == window) continue;
      xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
      key(QStringLiteral("Escape"));
    }
    waitQuiet(pid);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    drive(pid);
    waitQuiet(pid);
    if (!shot.isEmpty()) screenshot(shot);
    run.Mib = peakMib(pid);
    run.Ok = run.Mib > 0;
  }
  p.terminate();
  if (!p.waitForFinished(5000)) {
    p.kill();
    p.waitForFinished(5000);
  }
  return run;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const qint64 rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1000000;
  const int rounds = argc > 2 ? qMax(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;
  const QString bin = QCoreApplication::applicationDirPath();
  QString zelqa = qEnvironmentVariable("ZELQA_GUI");
  if (zelqa.isEmpty()) zelqa = QDir(bin).filePath(QStringLiteral("../src/app/zelqa"));
  const QString cli = QDir(bin).filePath(QStringLiteral("../src/cli/zelqa-cli"));
  const QString baseline = qEnvironmentVariable("ZELQA_GUI_BASELINE");
  for (const char *tool : {"Xvfb", "xdotool", "import"})
    if (QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("command -v %1 >/dev/null").arg(QLatin1String(tool))}) != 0) {
      std::printf("%s is not installed: no measurement\n", tool);
      return 0;
    }
  const bool browser = QFileInfo::exists(QStringLiteral("/usr/bin/sqlitebrowser"));

  QTemporaryDir dir;
  const QString plain = dir.filePath(QStringLiteral("plain.db"));
  const QString project = dir.filePath(QStringLiteral("big.rap"));
  {
    SqliteDatabase db;
    db.open(plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db.exec(QStringLiteral("BEGIN; CREATE TABLE Big (id INTEGER PRIMARY KEY, grp INTEGER, name TEXT, score REAL);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT %1)"
                           " INSERT INTO Big SELECT i, i % 1000, 'name' || i, (i * 7919) % 100 / 4.0 FROM n; COMMIT;")
                .arg(rows));
  }
  if (QProcess::execute(cli, {QStringLiteral("import"), plain, project}) != 0) {
    std::fprintf(stderr, "zelqa-cli import failed\n");
    return 1;
  }

  // A display of our own, so no other window and no other session is touched.
  QProcess xvfb;
  int display = 0;
  for (int n = 240 + int(QCoreApplication::applicationPid() % 200); n < 1000 && !display; ++n)
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) display = n;
  Display = QStringLiteral(":%1").arg(display);
  xvfb.start(QStringLiteral("Xvfb"), {Display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  for (int i = 0; i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); ++i) QThread::msleep(100);
  Env = QProcessEnvironment::systemEnvironment();
  Env.insert(QStringLiteral("DISPLAY"), Display);
  Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  Env.insert(QStringLiteral("ZELQA_INSTANCE_NAME"), QStringLiteral("bench-grid-memory-%1").arg(display));

  // Each program starts from settings of its own, made afresh every round.
  auto freshSettings = [&](const QString &name) {
    QDir(dir.filePath(name)).removeRecursively();
    QDir().mkpath(dir.filePath(name + QStringLiteral("/config")));
    QDir().mkpath(dir.filePath(name + QStringLiteral("/data")));
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(name + QStringLiteral("/config")));
    Env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(name + QStringLiteral("/data")));
  };
  // New SQL tab, the query, F5; then the grid's first row (just above the
  // figures at the foot of a 1200 x 800 window) and Ctrl+End.
  const auto driveZelqa = [](qint64 pid) {
    key(QStringLiteral("ctrl+alt+s"));
    waitQuiet(pid);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("SELECT * FROM Big")});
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
    freshSettings(QStringLiteral("zelqa"));
    const TRun zr = measure(zelqa, {project}, QStringLiteral("ZELQA"), driveZelqa,
                            first ? QDir(shots).filePath(QStringLiteral("zelqa.png")) : QString());
    if (zr.Ok) z.push_back(zr.Mib);
    if (browser) {
      freshSettings(QStringLiteral("browser"));
      const TRun br = measure(QStringLiteral("/usr/bin/sqlitebrowser"), {QStringLiteral("-t"), QStringLiteral("Big"), plain},
                              QStringLiteral("DB Browser"), driveBrowser,
                              first ? QDir(shots).filePath(QStringLiteral("browser.png")) : QString());
      if (br.Ok) b.push_back(br.Mib);
    }
    if (!baseline.isEmpty()) {
      freshSettings(QStringLiteral("baseline"));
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
  std::printf("zelqa     %8.1f MiB\n", median(z));
  if (!baseline.isEmpty()) std::printf("baseline  %8.1f MiB   (zelqa / baseline %.3f)\n", median(s), median(z) / qMax(median(s), 0.001));
  if (browser)
    std::printf("browser   %8.1f MiB   (zelqa / browser %.3f)\n", median(b), median(z) / qMax(median(b), 0.001));
  else
    std::printf("The SQLite browser (sqlitebrowser) is not installed on this machine: no ratio against it.\n");
  std::printf("first round's screenshots: %s\n", qPrintable(shots));
  xvfb.terminate();
  xvfb.waitForFinished(5000);
  return 0;
}
