/*
 * Runs desktop programs on a separate X display and steers them from outside through xdotool.
 * startDisplay and freshSettings write into the one environment held by windowEnv, and startWindow
 * and xdotool hand it to the processes they launch, so both must be called before the program they
 * are meant for starts. Readiness is judged from processor time: waitQuiet polls cpuTicks until
 * the count stops rising. The figures a bench collects are then reduced to medians and ratios for
 * printing.
 */
#include "WindowBench.h"

#include "project/Sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

QProcessEnvironment &windowEnv() {
  // The system environment is copied once, at the first call; a later qputenv does not reach this
  // copy, which is why startDisplay sets its variables in both places.
  static QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  return env;
}

QString missingTool(std::initializer_list<const char *> tools) {
  for (const char *tool : tools)
    if (QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("command -v %1 >/dev/null").arg(QLatin1String(tool))}) != 0)
      return QLatin1String(tool);
  return {};
}

QString startDisplay(QProcess &xvfb, const QString &instance) {
  int display = 0;
  // The search starts at a number taken from the process id, so benches running side by side tend
  // to begin apart: pid 12345 starts at 240 + 145 = 385. Zero means that no free number was found.
  for (int n = 240 + int(QCoreApplication::applicationPid() % 200); n < 1000 && !display; ++n)
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) display = n;
  if (!display) return {};
  const QString name = QStringLiteral(":%1").arg(display);
  xvfb.start(QStringLiteral("Xvfb"), {name, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  // The server's socket file shows that it has come up; this looks for it every 100 ms, for 10 s
  // at most.
  for (int i = 0; i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); ++i) QThread::msleep(100);
  qputenv("DISPLAY", name.toUtf8());
  qputenv("QT_QPA_PLATFORM", "xcb");
  QProcessEnvironment &env = windowEnv();
  env.insert(QStringLiteral("DISPLAY"), name);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("ZELQA_INSTANCE_NAME"), QStringLiteral("%1-%2").arg(instance).arg(display));
  return name;
}

void freshSettings(const QTemporaryDir &dir, const QString &name) {
  // Removing the old folder first keeps settings saved in an earlier round from shaping the next
  // one.
  QDir(dir.filePath(name)).removeRecursively();
  QDir().mkpath(dir.filePath(name + QStringLiteral("/config")));
  QDir().mkpath(dir.filePath(name + QStringLiteral("/data")));
  // The environment holds one pair of folders at a time, so a call for another name redirects
  // every program started after it.
  windowEnv().insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(name + QStringLiteral("/config")));
  windowEnv().insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(name + QStringLiteral("/data")));
}

bool makeBigTable(const QString &cli, const QString &plain, const QString &project, qint64 rows) {
  {
    // The inner block ends this connection before the import, a separate process, reads the file.
    SqliteDatabase db;
    db.open(plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The LIMIT ends the recursion, which has no other stop. Row 1 gets grp 1, name 'name1' and
    // score 7919 % 100 / 4.0 = 4.75, so the contents are the same on every run.
    db.exec(QStringLiteral("BEGIN; CREATE TABLE Big (id INTEGER PRIMARY KEY, grp INTEGER, name TEXT, score REAL);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT %1)"
                           " INSERT INTO Big SELECT i, i % 1000, 'name' || i, (i * 7919) % 100 / 4.0 FROM n; COMMIT;")
                .arg(rows));
  }
  return QProcess::execute(cli, {QStringLiteral("import"), plain, project}) == 0;
}

// Sorts its own copy, leaving the caller's order alone. An even count gives the upper of the two
// middle values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

qint64 cpuTicks(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  const QByteArray stat = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  // The program name stands in parentheses and may itself hold spaces or brackets, so splitting
  // starts after the last one. Counted from there, items 11 and 12 are the user and system time;
  // an unreadable file leaves too few items and gives -1.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

void waitQuiet(qint64 pid) {
  QElapsedTimer clock;
  clock.start();
  // No reading equals -2, not even the -1 of a failed one, so the first pass cannot count as
  // quiet. A process that has gone reads -1 each time and so soon ends the wait.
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
  p.setProcessEnvironment(windowEnv());
  p.start(QStringLiteral("xdotool"), args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void key(const QString &keys) { xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}); }

void typeText(const QString &text) {
  xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void clickAt(int x, int y) {
  xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

QString placeWindow(qint64 pid, const QString &name) {
  QString window;
  QElapsedTimer clock;
  clock.start();
  // The search may print several ids, one to a line, and the first is taken. No match leaves an
  // empty string, which keeps the loop going.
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

qint64 startWindow(QProcess &p, const QString &program, const QStringList &args, const QString &windowName) {
  p.setProcessEnvironment(windowEnv());
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Output nobody reads is discarded here, so it cannot pile up in a pipe; error messages still
  // reach the bench's own stderr.
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForStarted(10000)) return -1;
  const qint64 pid = p.processId();
  const QString window = placeWindow(pid, windowName);
  if (window.isEmpty()) return -1;
  waitQuiet(pid);
  placeWindow(pid, windowName);
  const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                       QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString &w : windows) {
    if (w == window) continue;
    // key names no window and so reaches whichever has the focus; each extra window must be
    // focused before Escape is sent.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), w});
    key(QStringLiteral("Escape"));
  }
  // Closing a question may set off more work, so the program must settle again before it is handed
  // over.
  waitQuiet(pid);
  // Activation goes through a window manager, while windowfocus sets the X input focus directly.
  xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
  xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
  return pid;
}

void stopProgram(QProcess &p) {
  p.terminate();
  // A program that ignores the polite request for 5 s is killed; the second wait collects it.
  if (!p.waitForFinished(5000)) {
    p.kill();
    p.waitForFinished(5000);
  }
}

void printMedians(const char *unit, const std::vector<double> &zelqa, const std::vector<double> *baseline,
                  const std::vector<double> *browser, const QString &shots) {
  const double z = median(zelqa);
  std::printf("zelqa     %8.1f %s\n", z, unit);
  // The floor of 0.001 keeps a zero median from dividing by zero: 300 against 200 prints 1.500,
  // and 12 against 0 prints 12000.000.
  if (baseline)
    std::printf("baseline  %8.1f %s   (zelqa / baseline %.3f)\n", median(*baseline), unit, z / qMax(median(*baseline), 0.001));
  if (browser)
    std::printf("browser   %8.1f %s   (zelqa / browser %.3f)\n", median(*browser), unit, z / qMax(median(*browser), 0.001));
  else
    std::printf("The SQLite browser (sqlitebrowser) is not installed on this machine: no ratio against it.\n");
  std::printf("first round's screenshots: %s\n", qPrintable(shots));
}

TWindowBenchArgs windowBenchArgs(int argc, char **argv) {
  TWindowBenchArgs a;
  if (argc > 1) a.Rows = QString::fromLocal8Bit(argv[1]).toLongLong();
  // At least one round is kept: 0, a negative number or text that is no number gives 1.
  if (argc > 2) a.Rounds = qMax(1, QString::fromLocal8Bit(argv[2]).toInt());
  a.Bin = QCoreApplication::applicationDirPath();
  a.Zelqa = qEnvironmentVariable("ZELQA_GUI");
  // Paths are built from the bench's own folder, so the directory it is started from does not
  // matter.
  if (a.Zelqa.isEmpty()) a.Zelqa = QDir(a.Bin).filePath(QStringLiteral("../src/app/zelqa"));
  a.Cli = QDir(a.Bin).filePath(QStringLiteral("../src/cli/zelqa-cli"));
  a.Baseline = qEnvironmentVariable("ZELQA_GUI_BASELINE");
  a.Browser = QFileInfo::exists(QStringLiteral("/usr/bin/sqlitebrowser"));
  return a;
}
