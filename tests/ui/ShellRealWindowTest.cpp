// The real program under an X server: the hand-over between two `zelqa`
// processes, and the window with the sample project driven by keys. Uses the
// display of the session, or starts its own Xvfb when there is none.
#include "support/CliRunner.h"
#include "support/TempDir.h"

#include "project/CipherVfs.h"
#include "project/Sqlite.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
class XSession {
 public:
  // Empty when the session is usable; else why it is not.
  QString start() {
    Display = qEnvironmentVariable("DISPLAY");
    if (Display.isEmpty()) {
      const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
      if (xvfb.isEmpty()) return QStringLiteral("Xvfb is not installed");
      // -displayfd picks a free display number and tells it on stdout.
      Server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
      if (!Server.waitForStarted(5000)) return QStringLiteral("Xvfb did not start");
      QElapsedTimer t;
      t.start();
      while (!Server.canReadLine() && t.elapsed() < 10000) Server.waitForReadyRead(200);
      const QString number = QString::fromLatin1(Server.readLine()).trimmed();
      if (number.isEmpty()) return QStringLiteral("Xvfb gave no display");
      Display = QLatin1Char(':') + number;
      // A window manager gives the window the keyboard focus as a desktop would.
      const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
      if (!wm.isEmpty()) {
        Manager.setProcessEnvironment(environment());
        Manager.start(wm, {});
        Manager.waitForStarted(3000);
        QTest::qWait(500);
      }
    }
    return {};
  }
  ~XSession() {
    for (QProcess *p : {&Manager, &Server})
      if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(3000)) p->kill();
        p->waitForFinished(1000);
      }
  }
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Display);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
  }
  QString Display;

 private:
  QProcess Server, Manager;
};

// One `zelqa` process with its trace lines collected.
class Program {
 public:
  Program(const QProcessEnvironment &env, const QString &folder, const QStringList &args) {
    Process.setProcessEnvironment(env);
    Process.setWorkingDirectory(folder);
    Process.start(QStringLiteral(ZELQA_GUI_PATH), args);
  }
  ~Program() {
    if (Process.state() != QProcess::NotRunning) {
      Process.kill();
      Process.waitForFinished(3000);
    }
  }
  // Waits until a trace line equals `line`.
  bool waitFor(const QString &line, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      if (lines().contains(line)) return true;
      if (Process.state() == QProcess::NotRunning) return lines().contains(line);
      Process.waitForReadyRead(100);
    }
    return false;
  }
  QStringList lines() {
    Seen += QString::fromUtf8(Process.readAllStandardError());
    return Seen.split(QLatin1Char('\n'));
  }
  QProcess Process;

 private:
  QString Seen;
};

constexpr const char *AtspiLauncher = "/usr/libexec/at-spi-bus-launcher";

QProcessEnvironment programEnvironment(const XSession &x, const TempDir &dir) {
  QProcessEnvironment env = x.environment();
  env.insert(QStringLiteral("ZELQA_TRACE"), QStringLiteral("1"));
  env.insert(QStringLiteral("ZELQA_INSTANCE_NAME"), dir.path(QStringLiteral("instance.socket")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path(QStringLiteral("config")));
  return env;
}

QString run(const QString &program, const QStringList &args, const QProcessEnvironment &env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  p.waitForFinished(10000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Why a screen reader cannot be heard here, or nothing.
QString screenReaderMissing() {
  QProcess probe;
  probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
  const bool haveAtspi = probe.waitForFinished(20000) && probe.exitCode() == 0;
  if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
      !QFileInfo(QString::fromLatin1(AtspiLauncher)).isExecutable() || !haveAtspi)
    return QStringLiteral("dbus-run-session, at-spi2-core or python3-pyatspi is not installed");
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) return QStringLiteral("xdotool is not installed");
  return {};
}

// Starts `script` (with the program and `args`) in a session bus of its own
// with an accessibility bus, its output and errors merged.
void startScreenReader(QProcess &reader, const XSession &x, const TempDir &dir, const QString &script,
                       const QStringList &args) {
  QProcessEnvironment env = programEnvironment(x, dir);
  const QString runtime = dir.path(QStringLiteral("runtime"));
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  reader.setProcessEnvironment(env);
  reader.setProcessChannelMode(QProcess::MergedChannels);
  // The script and its arguments reach bash as positional parameters, never inside its text.
  const QString command = QStringLiteral("%1 --launch-immediately & bus=$!; sleep 1; /usr/bin/python3 \"$@\"; "
                                         "status=$?; kill $bus; exit $status")
                              .arg(QString::fromLatin1(AtspiLauncher));
  reader.start(QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")),
               QStringList{QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"), command,
                           QStringLiteral("screen-reader"), script, QStringLiteral(ZELQA_GUI_PATH)} +
                   args);
}
}  // namespace

TEST(ShellRealWindow, ASecondStartHandsItsProjectToTheFirst) {
  XSession x;
  if (const QString why = x.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  TempDir dir;
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_SAMPLE_RAP), dir.path(QStringLiteral("my sample.rap"))));
  const QProcessEnvironment env = programEnvironment(x, dir);

  Program first(env, dir.root(), {});
  ASSERT_TRUE(first.waitFor(QStringLiteral("zelqa: ready"))) << first.lines().join(QLatin1Char('\n')).toStdString();

  // Relative to the second start's folder, split at its space as an unquoted path is.
  Program second(env, dir.root(), {QStringLiteral("my"), QStringLiteral("sample.rap")});
  ASSERT_TRUE(second.Process.waitForFinished(30000));
  EXPECT_EQ(second.Process.exitCode(), 0);
  EXPECT_TRUE(second.lines().contains(QStringLiteral("zelqa: handed over")));
  EXPECT_TRUE(first.waitFor(QStringLiteral("zelqa: opened ") + dir.path(QStringLiteral("my sample.rap"))))
      << first.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(first.Process.state(), QProcess::Running);
}

TEST(ShellRealWindow, TwoStartsAtTheSameMomentLeaveOneInstance) {
  XSession x;
  if (const QString why = x.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  TempDir dir;
  const QProcessEnvironment env = programEnvironment(x, dir);
  Program a(env, dir.root(), {}), b(env, dir.root(), {});
  QElapsedTimer t;
  t.start();
  while (a.Process.state() != QProcess::NotRunning && b.Process.state() != QProcess::NotRunning && t.elapsed() < 60000)
    QTest::qWait(100);
  Program &gone = a.Process.state() == QProcess::NotRunning ? a : b;
  Program &kept = &gone == &a ? b : a;
  EXPECT_TRUE(gone.lines().contains(QStringLiteral("zelqa: handed over"))) << gone.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(kept.waitFor(QStringLiteral("zelqa: ready"))) << kept.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(kept.Process.state(), QProcess::Running);
}

TEST(ShellRealWindow, TheWindowWithTheSampleProjectAnswersKeys) {
  XSession x;
  if (const QString why = x.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
  if (xdotool.isEmpty() || import.isEmpty()) GTEST_SKIP() << "xdotool or imagemagick is not installed";
  TempDir dir;
  const QProcessEnvironment env = programEnvironment(x, dir);

  Program zelqa(env, dir.root(), {QStringLiteral(ZELQA_SAMPLE_RAP)});
  ASSERT_TRUE(zelqa.waitFor(QStringLiteral("zelqa: ready"))) << zelqa.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(zelqa.lines().contains(QStringLiteral("zelqa: opened ") + QStringLiteral(ZELQA_SAMPLE_RAP)));

  const QString window = run(xdotool, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), QStringLiteral("ZELQA : Database Learning Platform - Version ")},
                             env).section(QLatin1Char('\n'), 0, 0);
  ASSERT_FALSE(window.isEmpty());
  const QString geometry = run(xdotool, {QStringLiteral("getwindowgeometry"), window}, env);
  const QString size = geometry.section(QStringLiteral("Geometry: "), 1).trimmed();
  EXPECT_GE(size.section(QLatin1Char('x'), 0, 0).toInt(), 950) << geometry.toStdString();

  // The keyboard reaches the window: Ctrl+Alt+A opens the first algebraic query.
  run(xdotool, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, env);
  // A loaded machine (a sanitizer build beside other tests) may take a while
  // to give the window the focus: retry the key a few times before failing.
  run(xdotool, {QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("ctrl+alt+a")}, env);
  bool opened = zelqa.waitFor(QStringLiteral("zelqa: tab RAQ_1"), 8000);
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    run(xdotool, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, env);
    run(xdotool, {QStringLiteral("key"), QStringLiteral("ctrl+alt+a")}, env);
    opened = zelqa.waitFor(QStringLiteral("zelqa: tab RAQ_1"), 8000);
  }
  EXPECT_TRUE(opened) << zelqa.lines().join(QLatin1Char('\n')).toStdString();

  // The screen shows a drawn window: the dark footer strip and a ribbon of coloured icons.
  QTest::qWait(500);
  const QString shot = dir.path(QStringLiteral("window.png"));
  run(import, {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-display"), x.Display, shot}, env);
  QImage image(shot);
  ASSERT_FALSE(image.isNull());
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int xx = 0; xx < image.width(); xx += 4) colours.insert(image.pixel(xx, y));
  EXPECT_GT(colours.size(), 50);
  int footer = 0;
  for (int y = image.height() - 40; y < image.height(); ++y)
    if (image.pixelColor(image.width() / 2, y) == QColor(0x1e, 0x3a, 0x5f)) ++footer;
  EXPECT_GT(footer, 5);
}

namespace {
// The window of `zelqa`: the first visible window whose caption names the program.
QString programWindow(const QProcessEnvironment &env) {
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  return run(xdotool, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                       QStringLiteral("--name"), QStringLiteral("ZELQA : Database Learning Platform - Version ")},
             env)
      .section(QLatin1Char('\n'), 0, 0);
}

void keys(const QProcessEnvironment &env, const QStringList &names) {
  QStringList args{QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"), QStringLiteral("80")};
  run(QStandardPaths::findExecutable(QStringLiteral("xdotool")), args + names, env);
}
}  // namespace

// Type in a tab, Close Project, answer Yes, and start `zelqa other.rap` while the
// save question is open: the hand-over waits, the tab is asked about and closed
// once, then the other project opens. The program lives on.
TEST(ShellRealWindow, AHandOverWhileAQuestionIsOpenWaitsForTheAnswer) {
  XSession x;
  if (const QString why = x.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "xdotool is not installed";
  TempDir dir;
  const QString first = dir.path(QStringLiteral("first.rap")), other = dir.path(QStringLiteral("other.rap"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_SAMPLE_RAP), first));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_SAMPLE_RAP), other));
  const QProcessEnvironment env = programEnvironment(x, dir);
  Program zelqa(env, dir.root(), {first});
  ASSERT_TRUE(zelqa.waitFor(QStringLiteral("zelqa: ready"))) << zelqa.lines().join(QLatin1Char('\n')).toStdString();
  const QString window = programWindow(env);
  ASSERT_FALSE(window.isEmpty());
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  bool opened = false;
  for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
    run(xdotool, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, env);
    keys(env, {QStringLiteral("ctrl+alt+a")});
    opened = zelqa.waitFor(QStringLiteral("zelqa: tab RAQ_1"), 8000);
  }
  ASSERT_TRUE(opened) << zelqa.lines().join(QLatin1Char('\n')).toStdString();
  run(xdotool, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("r<-Student")}, env);
  QTest::qWait(300);
  const QString closeQuestion = QStringLiteral("zelqa: box Do you want to close the current project ?");
  const QString saveQuestion = QStringLiteral("zelqa: box The query RAQ_1 has unsaved changes. Do you want to save it ?");
  keys(env, {QStringLiteral("ctrl+alt+c")});
  ASSERT_TRUE(zelqa.waitFor(closeQuestion, 15000)) << zelqa.lines().join(QLatin1Char('\n')).toStdString();
  QTest::qWait(500);
  keys(env, {QStringLiteral("Return")});  // Yes
  ASSERT_TRUE(zelqa.waitFor(saveQuestion, 15000)) << zelqa.lines().join(QLatin1Char('\n')).toStdString();

  Program second(env, dir.root(), {other});
  ASSERT_TRUE(second.Process.waitForFinished(30000));
  EXPECT_TRUE(second.lines().contains(QStringLiteral("zelqa: handed over")));
  EXPECT_TRUE(zelqa.waitFor(QStringLiteral("zelqa: hand-over waits"), 15000)) << zelqa.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(zelqa.lines().contains(QStringLiteral("zelqa: closed"))) << "the project stays while the question is open";

  QTest::qWait(500);
  keys(env, {QStringLiteral("alt+n")});  // No: the tab goes without saving
  EXPECT_TRUE(zelqa.waitFor(QStringLiteral("zelqa: opened ") + other, 20000)) << zelqa.lines().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(zelqa.Process.state(), QProcess::Running);
  const QStringList lines = zelqa.lines();
  EXPECT_EQ(lines.count(QStringLiteral("zelqa: tab closed RAQ_1")), 1) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(lines.count(saveQuestion), 1) << lines.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(lines.count(QStringLiteral("zelqa: closed")), 1);
}

// What a screen reader hears and does, over the accessibility bus of a
// session bus of the test's own (the script says what it checks).
TEST(ShellRealWindow, AScreenReaderHearsTheInformationAndPressesToggles) {
  XSession x;
  if (const QString why = x.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  if (const QString why = screenReaderMissing(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  TempDir dir;
  const QString project = dir.path(QStringLiteral("university.rap"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_SAMPLE_RAP), project));
  const QString lock = dir.path(QStringLiteral("lock"));
  QDir().mkpath(lock);
  QProcess reader;
  startScreenReader(reader, x, dir, QStringLiteral(ZELQA_SCREEN_READER_SCRIPT), {project, lock});
  // Another program holding the project's lock, when the script asks for it.
  std::unique_ptr<SqliteDatabase> holder;
  QElapsedTimer clock;
  clock.start();
  while (!reader.waitForFinished(200) && clock.elapsed() < 240000) {
    if (!holder && QFileInfo::exists(lock + QStringLiteral("/request"))) {
      holder = std::make_unique<SqliteDatabase>();
      openProjectConnection(*holder, project, false);
      holder->exec(QStringLiteral("BEGIN EXCLUSIVE"));
      writeFile(lock + QStringLiteral("/held"), "");
    }
    if (holder && QFileInfo::exists(lock + QStringLiteral("/done"))) {
      holder->exec(QStringLiteral("ROLLBACK"));
      holder.reset();
    }
  }
  ASSERT_EQ(reader.state(), QProcess::NotRunning);
  const QString said = QString::fromUtf8(reader.readAll());
  EXPECT_EQ(reader.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains(QLatin1String("ok   the row count is read with its value: Rows : "))) << said.toStdString();
  EXPECT_TRUE(said.contains(QLatin1String("ok   while another program holds the lock, Compile says so"))) << said.toStdString();
  EXPECT_FALSE(said.contains(QLatin1String("FAIL"))) << said.toStdString();
}

// An exercise tab over the accessibility bus: opened from the explorer with
// the keyboard, a wrong answer checked, the verdict heard, the Counterexample
// page and its tables named, and no line of the reference in any name,
// description or text the tab offers (the script says what it checks).
TEST(ShellRealWindow, AScreenReaderHearsTheVerdictAndNeverTheReference) {
  XSession x;
  if (const QString why = x.start(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  if (const QString why = screenReaderMissing(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  TempDir dir;
  const QString project = dir.path(QStringLiteral("exercises.rap"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ZELQA_EXERCISES_RAP), project));
  const QString samples = QStringLiteral(ZELQA_SAMPLES_DIR "/exercises/");
  QProcess reader;
  startScreenReader(reader, x, dir, QStringLiteral(ZELQA_SCREEN_READER_EXERCISE_SCRIPT),
                    {project, QStringLiteral("Every CS course"), samples + QStringLiteral("Every-CS-course.raq"),
                     samples + QStringLiteral("wrong/Every-CS-course.raq")});
  ASSERT_TRUE(reader.waitForFinished(240000));
  const QString said = QString::fromUtf8(reader.readAll());
  EXPECT_EQ(reader.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains(QLatin1String("ok   the verdict is heard: Not yet: "))) << said.toStdString();
  EXPECT_TRUE(said.contains(QLatin1String("ok   the reference line \"Takers<-Division("))) << said.toStdString();
  EXPECT_FALSE(said.contains(QLatin1String("FAIL"))) << said.toStdString();
}
