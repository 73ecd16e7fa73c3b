/*
 * Parses the command line and runs the command it names. runCli finds the name in the table that
 * allCommands joins from the command groups, checks each option against its declaration, fills a
 * CliArgs and calls the command's Run, whose result becomes the exit status. The other functions
 * serve the handlers: they read text files, open projects, build option records and word the
 * errors. The two output streams are shared and buffered, so runCli flushes them before it
 * returns.
 */
#include "Cli.h"

#include "CliHelp.h"

#include "core/Hooks.h"
#include "core/Tools.h"

#include "core/ZelqaError.h"
#include "project/CipherVfs.h"
#include "project/Dm.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/ProjectKey.h"
#include "project/Sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cstdio>

QTextStream &cliOut() {
  // Created at the first call and shared by all callers, so their output stays in the order it was
  // written.
  static QTextStream out(stdout);
  return out;
}

QTextStream &cliErr() {
  static QTextStream err(stderr);
  return err;
}

// Returning the status lets a caller report and leave in one statement, as in return
// usageError(...).
int usageError(const QString &message) {
  cliErr() << message << Qt::endl;
  return ExitUsage;
}

int readTextFile(const QString &path, QString &text) {
  QFile file;
  bool opened = false;
  if (path == QLatin1String("-")) {
    // QFile does not own a handle opened this way, so stdin stays open when `file` is destroyed.
    opened = file.open(stdin, QIODevice::ReadOnly);
  } else {
    file.setFileName(path);
    opened = file.open(QIODevice::ReadOnly);
  }
  if (!opened) return usageError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  // readAll returns what it could get even when reading fails midway, so error() is checked before
  // the bytes are taken as the whole file.
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return usageError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  // A file in another encoding would be stored and run with its letters
  // replaced; refusing it keeps the user's text intact.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The conversion runs in this assignment; hasError() has nothing to tell before it.
  text = decoder.decode(bytes);
  if (decoder.hasError()) return usageError(QStringLiteral("%1 is not UTF-8 text").arg(path));
  // Editors on Windows often start the file with a byte order mark.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  // CRLF must go first: replacing the single CR first would turn each CRLF into two line ends.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return ExitOk;
}

// Reads the error DM holds at the time of the call, so call it straight after the failed open. A
// busy project gives ExitFailed, other failures ExitUsage.
int projectOpenFailure() {
  static const QString corrupted = QStringLiteral("The specified file is corrupted or is not a correct DOR file");
  const QString detail = DM.lastError();
  // Busy is not damage: the same command succeeds once the other program is done.
  if (DM.lastErrorKind() == TErrorKind::Busy) {
    cliErr() << detail << Qt::endl;
    return ExitFailed;
  }
  return usageError(detail.isEmpty() ? corrupted : corrupted + QStringLiteral(" (") + detail + QLatin1Char(')'));
}

namespace {
// The common path of the three public open functions. `unread` counts only with a connection, and
// `schema` only without one.
int openProjectWith(const QString &path, bool schema, SqliteDatabase *connection, bool unread = false) {
  if (!QFileInfo::exists(path)) return usageError(QStringLiteral("Project file not found: %1").arg(path));
  try {
    // Throws for a file it refuses, which is then reported with its own message and never reaches
    // the open below.
    refuseNonProjectFile(path);
  } catch (const ZelqaError &e) {
    return usageError(e.message());
  }
  bool opened = false;
  try {
    // The order of the tests matters: a connection with `unread` must be caught before the plain
    // connection case.
    opened = connection && unread ? OpenProjectForStatements(path, *connection)
             : connection         ? OpenProjectForQueries(path, *connection)
             : schema             ? OpenProject(path)
                                  : OpenProjectForQueries(path);
  } catch (const ZelqaError &e) {
    return usageError(e.message());
  }
  // An open that returns false leaves its reason in DM, where projectOpenFailure reads it; a
  // thrown error was reported above.
  return opened ? ExitOk : projectOpenFailure();
}
}  // namespace

int openProjectFile(const QString &path, bool schema) { return openProjectWith(path, schema, nullptr); }

int openProjectFile(const QString &path, SqliteDatabase &connection) { return openProjectWith(path, false, &connection); }

int openProjectForStatements(const QString &path, SqliteDatabase &connection) {
  return openProjectWith(path, false, &connection, true);
}

CliOption flagOption(const QString &name, const QString &help) {
  // The fields are filled by position, here and in the builders below, so a change in the order of
  // CliOption's members must be followed in each of them.
  return CliOption{name, CliOption::Flag, {}, {}, {}, help};
}
CliOption valueOption(const QString &name, const QString &placeholder, const QString &help) {
  return CliOption{name, CliOption::Value, {}, {}, placeholder, help};
}
CliOption choiceOption(const QString &name, const QStringList &choices, const QString &fallback, const QString &help) {
  return CliOption{name, CliOption::Choice, choices, fallback, {}, help};
}
CliOption numberOption(const QString &name, const QString &placeholder, const QString &help) {
  return CliOption{name, CliOption::Number, {}, {}, placeholder, help};
}
CliOption formatOption(const QStringList &choices) {
  // value(0) gives an empty text for an empty list, where at(0) would be out of range.
  return choiceOption(QStringLiteral("format"), choices, choices.value(0),
                      QStringLiteral("the output format (default %1)").arg(choices.value(0)));
}
CliOption seedOption() {
  return numberOption(QStringLiteral("seed"), QStringLiteral("N"),
                      QStringLiteral("draw the names of sub-queries from seed N, so the SQL is the same at every run"));
}
CliOption kindOption() {
  // The empty fallback means no declared default, so CliArgs::option gives the handler its own
  // fallback when --kind is absent.
  return choiceOption(QStringLiteral("kind"), {QStringLiteral("algebra"), QStringLiteral("sql")}, QString(),
                      QStringLiteral("the language of the text, needed when it comes from standard input (\"-\")"));
}
CliOption keyOption() {
  return valueOption(QStringLiteral("key"), QStringLiteral("KEY"),
                     QStringLiteral("the project key (default: the Cipher/ProjectKey setting)"));
}

// The result points into Options, so it is valid only while the command lives and its list is
// unchanged; nullptr means not declared.
const CliOption *CliCommand::option(const QString &name) const {
  for (const CliOption &o : Options)
    if (o.Name == name) return &o;
  return nullptr;
}

QString CliCommand::usage() const {
  QString line = Name;
  if (!Operands.isEmpty()) line += QLatin1Char(' ') + Operands;
  for (const CliOption &o : Options) {
    const QString spelled = QStringLiteral("--") + o.Name;
    // The operand text already shows this option, so listing it again in brackets would repeat it.
    if (Operands.contains(spelled)) continue;
    const QString value = o.Type == CliOption::Choice ? o.Choices.join(QLatin1Char('|')) : o.Placeholder;
    // A choice adds " [--format table|json]", a number " [--seed N]", and a flag its bare name in
    // brackets.
    line += QStringLiteral(" [") + spelled + (o.Type == CliOption::Flag ? QString() : QLatin1Char(' ') + value) +
            QLatin1Char(']');
  }
  return line;
}

QList<CliExitStatus> CliCommand::exitStatuses() const {
  QList<CliExitStatus> statuses = {
      {ExitOk, QStringLiteral("success")},
      {ExitFailed, QStringLiteral("the query or statement failed (its messages are printed)")},
      {ExitUsage, QStringLiteral("usage or file error")},
  };
  // A status declared by the command overwrites the common text in place, which keeps the order 0,
  // 1, 2; a code not yet listed is added at the end.
  for (const CliExitStatus &own : Exits) {
    bool replaced = false;
    for (CliExitStatus &s : statuses)
      if (s.Code == own.Code) {
        s.Meaning = own.Meaning;
        replaced = true;
      }
    if (!replaced) statuses << own;
  }
  return statuses;
}

QString CliArgs::option(const QString &name, const QString &fallback) const {
  // Presence decides, not content: an option given with an empty value returns that empty text,
  // not the default.
  if (Options.contains(name)) return Options.value(name);
  const CliOption *declared = Command ? Command->option(name) : nullptr;
  return declared && !declared->Default.isEmpty() ? declared->Default : fallback;
}

int CliArgs::usage() const {
  return usageError(QStringLiteral("Usage: zelqa-cli ") + (Command ? Command->usage() : QString()));
}

// Any type but Number gets the wording for choices, for example: --format must be table or json,
// not "xml".
QString badOptionValue(const CliOption &option, const QString &value) {
  if (option.Type == CliOption::Number)
    return QStringLiteral("--%1 needs a whole number of 0 or more, not \"%2\"").arg(option.Name, value);
  return QStringLiteral("--%1 must be %2, not \"%3\"").arg(option.Name, option.Choices.join(QLatin1String(" or ")), value);
}

int tableOrJsonOption(const CliArgs &args, bool &json) {
  const QString format = args.option(QStringLiteral("format"), QStringLiteral("table"));
  // The comparison is exact because runCli has already replaced a typed "JSON" by the declared
  // "json".
  if (format != QLatin1String("table") && format != QLatin1String("json"))
    return usageError(badOptionValue(formatOption({QStringLiteral("table"), QStringLiteral("json")}), format));
  json = format == QLatin1String("json");
  return ExitOk;
}

int applySeedOption(const CliArgs &args) {
  if (!args.has(QStringLiteral("seed"))) return ExitOk;
  bool ok = false;
  // toUInt fails above 4294967295, so a larger seed is refused and not wrapped.
  const quint32 seed = args.option(QStringLiteral("seed")).toUInt(&ok);
  if (!ok) return usageError(badOptionValue(seedOption(), args.option(QStringLiteral("seed"))));
  seedRandom(seed);
  return ExitOk;
}

namespace {
// The declared spelling of a value, or an empty text when it is refused.
QString acceptedValue(const CliOption &option, const QString &value) {
  switch (option.Type) {
    case CliOption::Choice:
      for (const QString &choice : option.Choices)
        if (sameTextAscii(choice, value)) return choice;
      // An empty text is the sign of refusal that runCli tests for.
      return QString();
    case CliOption::Number: {
      bool ok = false;
      // Only the check matters here; the number is passed on as typed. toUInt would accept a
      // leading plus sign, so the next line refuses it separately.
      value.toUInt(&ok);
      return ok && !value.startsWith(QLatin1Char('+')) ? value : QString();
    }
    default: return value;
  }
}
}  // namespace

QList<CliCommand> allCommands() {
  return projectCommands() + algebraCommands() + workspaceCommands() + gradeCommands() + exerciseCommands();
}

namespace {
// The match is exact, letter case included. The result points into `commands`, so the caller must
// keep that list alive.
const CliCommand *findCommand(const QList<CliCommand> &commands, const QString &name) {
  for (const CliCommand &c : commands)
    if (c.Name == name) return &c;
  return nullptr;
}

int unknownCommand(const QString &name) {
  return usageError(QStringLiteral("Unknown command \"%1\"; see zelqa-cli help").arg(name));
}

// Flushes by itself because its callers return at once and skip the flush at the end of runCli.
int printed(QTextStream &stream, const QString &text, int status) {
  stream << text;
  stream.flush();
  return status;
}
}  // namespace

int runCli(const QStringList &arguments) {
  // Without a command the overview stands for a usage error: on stderr.
  if (arguments.isEmpty()) return printed(cliErr(), programHelp(), ExitUsage);
  // Kept until the end of the function, since `command` and args.Command point into it.
  const QList<CliCommand> commands = allCommands();
  const QString name = arguments.first();
  // "-h" counts only in first place; after a command name it is taken as an operand.
  if (name == QLatin1String("--help") || name == QLatin1String("-h")) return printed(cliOut(), programHelp(), ExitOk);
  if (name == QLatin1String("--version")) return printed(cliOut(), versionText(), ExitOk);
  if (name == QLatin1String("help")) {
    if (arguments.size() == 1) return printed(cliOut(), programHelp(), ExitOk);
    if (arguments.size() > 2) return usageError(QStringLiteral("Usage: zelqa-cli help [COMMAND]"));
    const CliCommand *asked = findCommand(commands, arguments.at(1));
    if (!asked) return unknownCommand(arguments.at(1));
    return printed(cliOut(), commandHelp(*asked), ExitOk);
  }
  const CliCommand *command = findCommand(commands, name);
  if (!command) return unknownCommand(name);

  CliArgs args;
  // Gives CliArgs::option the declared defaults and CliArgs::usage its text.
  args.Command = command;
  // --key is not in any command's own list here, so the lookup below tests it separately.
  const CliOption key = keyOption();
  for (int i = 1; i < arguments.size(); ++i) {
    const QString a = arguments.at(i);
    if (a == QLatin1String("--help")) return printed(cliOut(), commandHelp(*command), ExitOk);
    if (a == QLatin1String("--version")) return printed(cliOut(), versionText(), ExitOk);
    // A bare "--" and the "-" that stands for standard input fall through to the operands.
    if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
      QString option = a.mid(2);
      QString value;
      // The first equals sign splits, so "--key=a=b" gives the option "key" and the value "a=b".
      const int eq = option.indexOf(QLatin1Char('='));
      if (eq >= 0) {
        value = option.mid(eq + 1);
        option = option.left(eq);
      }
      const CliOption *declared = option == key.Name ? &key : command->option(option);
      if (!declared || (declared->Type == CliOption::Flag && eq >= 0))
        return usageError(QStringLiteral("Unknown option --%1 for %2").arg(option, name));
      if (declared->Type != CliOption::Flag) {
        if (eq < 0) {
          if (i + 1 >= arguments.size()) return usageError(QStringLiteral("Option --%1 needs a value").arg(option));
          // The next argument is taken whatever it looks like, and advancing i keeps the loop from
          // reading it again.
          value = arguments.at(++i);
        }
        const QString accepted = acceptedValue(*declared, value);
        // A Value option accepts any text, so there an empty result is a real empty value and not
        // a refusal.
        if (accepted.isEmpty() && declared->Type != CliOption::Value)
          return usageError(badOptionValue(*declared, value));
        if (declared->Type != CliOption::Value) value = accepted;
      }
      // A repeated option keeps its last value. A flag is stored with an empty value, so test it
      // with has().
      args.Options.insert(option, value);
    } else {
      args.Positional << a;
    }
  }
  if (args.has(QStringLiteral("key"))) {
    // An empty key would silently fall back to the setting's key.
    const QString problem = projectKeyProblem(args.option(QStringLiteral("key")));
    if (!problem.isEmpty()) return usageError(problem);
    // Must come before Run, which may open the project with this key.
    setProjectKeyOverride(args.option(QStringLiteral("key")));
  }
  // Stays ExitFailed when an exception cuts off the assignment below.
  int status = ExitFailed;
  // A command lists its own errors; anything that still escapes one is
  // reported here instead of ending the program without a word.
  try {
    status = command->Run(args);
  } catch (const ZelqaError &e) {
    // Puts out what the command printed so far ahead of the error message.
    cliOut().flush();
    cliErr() << e.message() << Qt::endl;
  } catch (const std::exception &e) {
    cliOut().flush();
    cliErr() << QString::fromLocal8Bit(e.what()) << Qt::endl;
  } catch (...) {
    cliOut().flush();
    cliErr() << "The command could not be finished" << Qt::endl;
  }
  cliOut().flush();
  cliErr().flush();
  return status;
}
