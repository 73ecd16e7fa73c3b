#pragma once
// What the benchmarks that drive real windows share: a display of their own,
// settings made afresh for each program, the 10^6-row table both peers read,
// and the keys, clicks and waits they give a window through xdotool.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <vector>

class QTemporaryDir;

// The environment every program and every xdotool call of the bench gets.
QProcessEnvironment &windowEnv();

// Says which of `tools` is missing, or nothing.
QString missingTool(std::initializer_list<const char *> tools);

// Starts Xvfb on a free display (1600 x 1000) so no other window or session
// is touched, points this process and windowEnv() at it and names each
// ZELQA instance after `instance`; gives the display's name, empty when none.
QString startDisplay(QProcess &xvfb, const QString &instance);

// The settings folders of `name` under `dir`, made empty, in windowEnv().
void freshSettings(const QTemporaryDir &dir, const QString &name);

// `plain` (a SQLite file with Big: id, grp, name, score; `rows` rows) and
// `project`, the same imported by zelqa-cli; false when the import fails.
bool makeBigTable(const QString &cli, const QString &plain, const QString &project, qint64 rows);

double median(std::vector<double> v);
qint64 cpuTicks(qint64 pid);
// Until the process has used no processor time for a second (or 90 s passed).
void waitQuiet(qint64 pid);

QString xdotool(const QStringList &args);
void key(const QString &keys);
void typeText(const QString &text);
void clickAt(int x, int y);
// The program's main window, placed at the top left in a size both peers share
// (1200 x 800); empty when none showed within a minute.
QString placeWindow(qint64 pid, const QString &name);

// Starts `program` in windowEnv() and readies its main window for keys:
// placed, quiet, placed again (a program may restore its own geometry once
// shown), a question in a window of its own answered with Escape (that is
// No), then activated and focused. Gives its pid, or -1 when it did not
// start or showed no window.
qint64 startWindow(QProcess &p, const QString &program, const QStringList &args, const QString &windowName);
// Ends a program started by startWindow.
void stopProgram(QProcess &p);

// The medians of each program, with zelqa's ratio to the baseline (when
// one was given) and to the browser (when installed), in `unit`; then
// where the first round's screenshots are.
void printMedians(const char *unit, const std::vector<double> &zelqa, const std::vector<double> *baseline,
                  const std::vector<double> *browser, const QString &shots);

// What both window benchmarks are run with: `bench [ROWS] [ROUNDS]`
// (10^6 and 5 by default), the programs of this build tree ($ZELQA_GUI for
// another zelqa), $ZELQA_GUI_BASELINE, and whether the browser is installed.
// Read once the application object exists.
struct TWindowBenchArgs {
  qint64 Rows = 1000000;
  int Rounds = 5;
  QString Bin, Zelqa, Cli, Baseline;
  bool Browser = false;
};
TWindowBenchArgs windowBenchArgs(int argc, char **argv);
