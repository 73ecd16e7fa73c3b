#include "Cli.h"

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
  static QTextStream out(stdout);
  return out;
}

QTextStream &cliErr() {
  static QTextStream err(stderr);
  return err;
}

int usageError(const QString &message) {
  cliErr() << message << Qt::endl;
  return ExitUsage;
}

int readTextFile(const QString &path, QString &text) {
  QFile file;
  bool opened = false;
  if (path == QLatin1String("-")) {
    opened = file.open(stdin, QIODevice::ReadOnly);
  } else {
    file.setFileName(path);
    opened = file.open(QIODevice::ReadOnly);
  }
  if (!opened) return usageError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return usageError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  // A file in another encoding would be stored and run with its letters
  // replaced; refusing it keeps the user's text intact.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  text = decoder.decode(bytes);
  if (decoder.hasError()) return usageError(QStringLiteral("%1 is not UTF-8 text").arg(path));
  // Editors on Windows often start the file with a byte order mark.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return ExitOk;
}

int openProjectFile(const QString &path) {
  static const QString corrupted = QStringLiteral("The specified file is corrupted or is not a correct DOR file");
  if (!QFileInfo::exists(path)) return usageError(QStringLiteral("Project file not found: %1").arg(path));
  try {
    refuseNonProjectFile(path);
  } catch (const ZelqaError &e) {
    return usageError(e.message());
  }
  bool opened = false;
  try {
    opened = OpenProject(path);
  } catch (const ZelqaError &e) {
    return usageError(e.message());
  }
  if (opened) return ExitOk;
  const QString detail = DM.lastError();
  // Busy is not damage: the same command succeeds once the other program is done.
  if (detail == projectInUseMessage()) {
    cliErr() << detail << Qt::endl;
    return ExitFailed;
  }
  return usageError(detail.isEmpty() ? corrupted : corrupted + QStringLiteral(" (") + detail + QLatin1Char(')'));
}

CliOption flagOption(const QString &name) { return CliOption{name, CliOption::Flag, {}, {}}; }
CliOption valueOption(const QString &name) { return CliOption{name, CliOption::Value, {}, {}}; }
CliOption choiceOption(const QString &name, const QStringList &choices, const QString &fallback) {
  return CliOption{name, CliOption::Choice, choices, fallback};
}
CliOption numberOption(const QString &name) { return CliOption{name, CliOption::Number, {}, {}}; }
CliOption formatOption(const QStringList &choices) {
  return choiceOption(QStringLiteral("format"), choices, choices.value(0));
}
CliOption seedOption() { return numberOption(QStringLiteral("seed")); }
CliOption kindOption() {
  return choiceOption(QStringLiteral("kind"), {QStringLiteral("algebra"), QStringLiteral("sql")}, QString());
}

const CliOption *CliCommand::option(const QString &name) const {
  for (const CliOption &o : Options)
    if (o.Name == name) return &o;
  return nullptr;
}

QString CliArgs::option(const QString &name, const QString &fallback) const {
  if (Options.contains(name)) return Options.value(name);
  const CliOption *declared = Command ? Command->option(name) : nullptr;
  return declared && !declared->Default.isEmpty() ? declared->Default : fallback;
}

int CliArgs::usage() const {
  return usageError(QStringLiteral("Usage: zelqa-cli ") + (Command ? Command->Usage : QString()));
}

QString badOptionValue(const CliOption &option, const QString &value) {
  if (option.Type == CliOption::Number)
    return QStringLiteral("--%1 needs a whole number of 0 or more, not \"%2\"").arg(option.Name, value);
  return QStringLiteral("--%1 must be %2, not \"%3\"").arg(option.Name, option.Choices.join(QLatin1String(" or ")), value);
}

int tableOrJsonOption(const CliArgs &args, bool &json) {
  const QString format = args.option(QStringLiteral("format"), QStringLiteral("table"));
  if (format != QLatin1String("table") && format != QLatin1String("json"))
    return usageError(badOptionValue(formatOption({QStringLiteral("table"), QStringLiteral("json")}), format));
  json = format == QLatin1String("json");
  return ExitOk;
}

int applySeedOption(const CliArgs &args) {
  if (!args.has(QStringLiteral("seed"))) return ExitOk;
  bool ok = false;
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
      return QString();
    case CliOption::Number: {
      bool ok = false;
      value.toUInt(&ok);
      return ok && !value.startsWith(QLatin1Char('+')) ? value : QString();
    }
    default: return value;
  }
}
}  // namespace

namespace {
QList<CliCommand> allCommands() {
  return projectCommands() + algebraCommands() + workspaceCommands() + gradeCommands();
}

// On stdout when asked for, on stderr when it stands for a usage error.
void printHelp(QTextStream &out) {
  out << "zelqa-cli " << ZELQA_VERSION << " - ZELQA : Database Learning Platform, command line\n\n"
      << "Usage: zelqa-cli COMMAND ARGUMENTS [--key KEY]\n\nCommands:\n";
  for (const CliCommand &c : allCommands()) out << "  " << c.Usage << "\n      " << c.Summary << "\n";
  out << "\nOptions:\n"
      << "  --key KEY    the project key (default: the project key setting)\n"
      << "  --help       this text\n"
      << "  --version    the program's version\n\n"
      << "Exit status: 0 success, 1 the query or statement failed, 2 usage or file error.\n";
  out.flush();
}
}  // namespace

int runCli(const QStringList &arguments) {
  if (arguments.isEmpty()) {
    printHelp(cliErr());
    return ExitUsage;
  }
  const QString name = arguments.first();
  if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
    printHelp(cliOut());
    return ExitOk;
  }
  if (name == QLatin1String("--version")) {
    cliOut() << "zelqa-cli " << ZELQA_VERSION << Qt::endl;
    return ExitOk;
  }
  const QList<CliCommand> commands = allCommands();
  const CliCommand *command = nullptr;
  for (const CliCommand &c : commands)
    if (c.Name == name) command = &c;
  if (!command) return usageError(QStringLiteral("Unknown command \"%1\"; see zelqa-cli --help").arg(name));

  CliArgs args;
  args.Command = command;
  const CliOption keyOption = valueOption(QStringLiteral("key"));
  for (int i = 1; i < arguments.size(); ++i) {
    const QString a = arguments.at(i);
    if (a == QLatin1String("--help")) {
      cliOut() << "Usage: zelqa-cli " << command->Usage << "\n" << command->Summary << Qt::endl;
      return ExitOk;
    }
    if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
      QString option = a.mid(2);
      QString value;
      const int eq = option.indexOf(QLatin1Char('='));
      if (eq >= 0) {
        value = option.mid(eq + 1);
        option = option.left(eq);
      }
      const CliOption *declared = option == keyOption.Name ? &keyOption : command->option(option);
      if (!declared || (declared->Type == CliOption::Flag && eq >= 0))
        return usageError(QStringLiteral("Unknown option --%1 for %2").arg(option, name));
      if (declared->Type != CliOption::Flag) {
        if (eq < 0) {
          if (i + 1 >= arguments.size()) return usageError(QStringLiteral("Option --%1 needs a value").arg(option));
          value = arguments.at(++i);
        }
        const QString accepted = acceptedValue(*declared, value);
        if (accepted.isEmpty() && declared->Type != CliOption::Value)
          return usageError(badOptionValue(*declared, value));
        if (declared->Type != CliOption::Value) value = accepted;
      }
      args.Options.insert(option, value);
    } else {
      args.Positional << a;
    }
  }
  if (args.has(QStringLiteral("key"))) {
    // An empty key would silently fall back to the setting's key.
    const QString problem = projectKeyProblem(args.option(QStringLiteral("key")));
    if (!problem.isEmpty()) return usageError(problem);
    setProjectKeyOverride(args.option(QStringLiteral("key")));
  }
  const int status = command->Run(args);
  cliOut().flush();
  cliErr().flush();
  return status;
}
