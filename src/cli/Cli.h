#pragma once
// The command-line program's shared pieces: parsed arguments, output streams
// and the command table that each command group contributes to.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

class SqliteDatabase;

// Exit statuses: 0 success, 1 the query or statement failed, 2 usage or file error.
enum CliExit { ExitOk = 0, ExitFailed = 1, ExitUsage = 2 };

// One option of a command, declared once with the command: the parser, the
// usage line, `help CMD`, the man page and the shell completion all read this
// record. The parser refuses a value the declaration does not accept, in the
// same words for every command: a choice is accepted in any ASCII letter case
// and reaches the handler in its declared spelling; a number is a whole
// number >= 0.
struct CliOption {
  enum Kind { Flag, Value, Choice, Number };
  QString Name;
  Kind Type = Value;
  QStringList Choices;
  QString Default;      // what option() gives when the option is not given
  QString Placeholder;  // the value in the usage line ("--timeout S"); a choice shows its choices
  QString Help;         // one line: what the option does, with its default
};
// Declaring an option is one line, e.g. numberOption("jobs", "N", "grade N submissions at a time").
CliOption flagOption(const QString &name, const QString &help = QString());
CliOption valueOption(const QString &name, const QString &placeholder = QStringLiteral("VALUE"),
                      const QString &help = QString());
CliOption choiceOption(const QString &name, const QStringList &choices, const QString &fallback,
                       const QString &help = QString());
CliOption numberOption(const QString &name, const QString &placeholder = QStringLiteral("N"),
                       const QString &help = QString());
// The options several commands share.
CliOption formatOption(const QStringList &choices);  // the first choice is the default
CliOption seedOption();
CliOption kindOption();  // --kind algebra|sql
CliOption keyOption();   // --key KEY, which every command takes

// What an exit status means for one command; a command declares only the
// statuses whose meaning differs from the common ones (0 success, 1 the query
// or statement failed, 2 usage or file error).
struct CliExitStatus {
  int Code;
  QString Meaning;
};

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
  // The operands as the usage line shows them, e.g. "PROJECT.rap QUERY.raq";
  // an option spelled here ("REFERENCE|--stored NAME") is not repeated after them.
  QString Operands;
  QString Summary;           // one line for `zelqa-cli help`
  QList<CliOption> Options;  // the options of this command (--key is everyone's)
  std::function<int(const CliArgs &)> Run;
  QList<CliExitStatus> Exits = {};  // only where the common meaning does not fit
  const CliOption *option(const QString &name) const;
  // "create PROJECT.rap [--sql SCRIPT.sql]": the operands, then each option not named in them.
  QString usage() const;
  // Every exit status of the command with its meaning, the common ones overridden by Exits.
  QList<CliExitStatus> exitStatuses() const;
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
// Opens the project for a command; a command that only runs queries passes
// `schema` false and gets the model without its tables and views.
int openProjectFile(const QString &path, bool schema = true);
// The same for a command that runs its queries on one connection: the one
// the open made is handed over to `connection` instead of being closed.
int openProjectFile(const QString &path, SqliteDatabase &connection);
// The same for SQL statements alone, without reading the catalog at the
// open (see OpenProjectForStatements).
int openProjectForStatements(const QString &path, SqliteDatabase &connection);
// Reports why the project could not be opened (DM.lastError()) as the
// commands that open one do; returns the exit status.
int projectOpenFailure();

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
QList<CliCommand> exerciseCommands();
// Every command, in the order `zelqa-cli help` lists them.
QList<CliCommand> allCommands();

// Runs the program on `arguments` (without the program name); returns the exit status.
int runCli(const QStringList &arguments);
