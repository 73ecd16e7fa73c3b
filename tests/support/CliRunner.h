#pragma once
// Runs the zelqa-cli program itself, as a user's shell would.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct CliResult {
  int code = -1;  // -1 when the program crashed or had to be killed
  QString out;
  QString err;
};

// Runs zelqa-cli with `args`, feeding `input` to its standard input; a run
// that takes more than a minute is killed and reported as a test failure.
CliResult cli(const QStringList &args, const QByteArray &input = QByteArray());
// The same run in another working folder and/or with its settings under
// another XDG_CONFIG_HOME (empty: as the test itself runs).
CliResult cliIn(const QStringList &args, const QString &workingDirectory, const QString &configHome = QString(),
                const QByteArray &input = QByteArray());

// Writes `content` to `path` (a test failure when it cannot) and returns the path.
QString writeFile(const QString &path, const QByteArray &content);
