#pragma once
// The command-line program's shared pieces: parsed arguments, output streams
// and the command table that each command group contributes to.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

// Exit statuses: 0 success, 1 the query or statement failed, 2 usage or file error.
enum CliExit { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

struct CliArgs {
  QStringList Positional;          // after the command name
  QMap<QString, QString> Options;  // "--format json" -> {"format","json"}
  bool has(const QString &option) const { return Options.contains(option); }
  QString option(const QString &name, const QString &fallback = QString()) const {
    return Options.value(name, fallback);
  }
};

struct CliCommand {
  QString Name;
  QString Usage;    // e.g. "create PROJECT.rap [--sql SCRIPT.sql]"
  QString Summary;  // one line for --help
  QStringList ValueOptions;  // options of this command that take a value
  QStringList FlagOptions;   // options of this command without a value
  std::function<int(const CliArgs &)> Run;
};

QTextStream &cliOut();
QTextStream &cliErr();

// Reports a usage or file error on stderr and returns ExitUsage.
int usageError(const QString &message);

// Reads a query or script file, "-" meaning standard input, as UTF-8 text
// with any byte order mark dropped and CRLF or CR line ends made LF. Returns
// ExitOk, or reports why it cannot and returns ExitUsage.
int readTextFile(const QString &path, QString &text);

// Opens the project into CurrentProject. Returns ExitOk, or reports why it
// cannot and returns ExitUsage.
int openProjectFile(const QString &path);

// Reads --format of the commands that print a table or JSON (default table);
// ExitUsage for another value.
int tableOrJsonOption(const CliArgs &args, bool &json);

// Seeds the drawn sub-query names from --seed when given; ExitUsage for a bad value.
int applySeedOption(const CliArgs &args);

// Each command group lives in its own file.
QList<CliCommand> projectCommands();
QList<CliCommand> algebraCommands();
QList<CliCommand> workspaceCommands();
QList<CliCommand> gradeCommands();

// Runs the program on `arguments` (without the program name); returns the exit status.
int runCli(const QStringList &arguments);
