/*
 * Starts the program once per call, feeds it the given input, waits for its end and gathers exit
 * code and both output streams as UTF-8 text.
 */
#include "CliRunner.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

CliResult cli(const QStringList &args, const QByteArray &input) { return cliIn(args, QString(), QString(), input); }

CliResult cliIn(const QStringList &args, const QString &workingDirectory, const QString &configHome,
                const QByteArray &input) {
  QProcess p;
  if (!workingDirectory.isEmpty()) p.setWorkingDirectory(workingDirectory);
  if (!configHome.isEmpty()) {
    // Setting a process environment replaces the inherited one, so it starts as a full copy and
    // only the one variable changes.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
  }
  p.start(QStringLiteral(ZELQA_CLI_PATH), args);
  EXPECT_TRUE(p.waitForStarted());
  if (!input.isEmpty()) p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(60000)) {
    ADD_FAILURE() << "zelqa-cli did not finish: " << args.join(QLatin1Char(' ')).toStdString();
    p.kill();
    // Waits again after the kill so that the exit status is settled before it is read; a killed
    // run then counts as a crash and yields -1.
    p.waitForFinished();
  }
  CliResult r;
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

QString writeFile(const QString &path, const QByteArray &content) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(content);
  return path;
}
