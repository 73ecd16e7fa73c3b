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

// One option of a command, declared once with the command. The parser
// refuses a value the declaration does not accept, in the same words for
// every command: a choice is accepted in any ASCII letter case and reaches
// the handler in its declared spelling; a number is a whole number >= 0.
struct CliOption {
  enum Kind { Flag, Value, Choice, Number };
  QString Name;
  Kind Type = Value;
  QStringList Choices;
  QString Default;  // what option() gives when the option is not given
};
CliOption flagOption(const QString &name);
CliOption valueOption(const QString &name);
CliOption choiceOption(const QString &name, const QStringList &choices, const QString &fallback);
CliOption numberOption(const QString &name);
// The options several commands share.
CliOption formatOption(const QStringList &choices);  // the first choice is the default
CliOption seedOption();
CliOption kindOption();  // --kind algebra|sql

struct CliCommand;

struct CliArgs {
  const CliCommand *Command = nullptr;  // the handler's own declared record
  QStringList Positional;               // after the command name
  QMap<QString, QString> Options;       // "--format json" -> {"format","json"}
  bool has(const QString &option) const { return Options.contains(option); }
  // The value given, else the declared default, else `fallback`.
  QString option(const QString &name, const QString &fallback = QString()) const;
  // "Usage: zelqa-cli " and the command's usage on stderr; returns ExitUsage.
  int usage() const;
};

struct CliCommand {
  QString Name;
  QString Usage;    // e.g. "create PROJECT.rap [--sql SCRIPT.sql]"
  QString Summary;  // one line for --help
  QList<CliOption> Options;  // the options of this command (--key is everyone's)
  std::function<int(const CliArgs &)> Run;
  const CliOption *option(const QString &name) const;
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

// The message for a value an option does not accept, the same for every command.
QString badOptionValue(const CliOption &option, const QString &value);

// Each command group lives in its own file.
QList<CliCommand> projectCommands();
QList<CliCommand> algebraCommands();
QList<CliCommand> workspaceCommands();
QList<CliCommand> gradeCommands();

// Runs the program on `arguments` (without the program name); returns the exit status.
int runCli(const QStringList &arguments);
