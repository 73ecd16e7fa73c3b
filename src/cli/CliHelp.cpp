/*
 * Builds the texts that describe the program: its version, the general help, the help of one
 * command and a bash completion script. Apart from the version, they are made from the
 * declarations allCommands returns, so a new command or option appears in them without a change
 * here. commonOptions adds the options runCli handles for every command. The functions only return
 * text; printing is left to the caller, as runCli does for the help and the version.
 */
#include "CliHelp.h"

namespace {
// Two columns: the left one as wide as its widest entry, so the texts line up.
QString columns(const QList<QPair<QString, QString>> &rows, const QString &indent) {
  // With a widest entry of 9 characters, such as "translate", each text starts 12 characters after
  // the indent. An empty list gives an empty text.
  int width = 0;
  for (const auto &r : rows) width = qMax(width, int(r.first.size()));
  QString text;
  for (const auto &r : rows)
    text += indent + r.first.leftJustified(width + 3) + r.second + QLatin1Char('\n');
  return text;
}

QString optionTerm(const CliOption &o) {
  // The seed option gives "--seed N"; a flag, which has no value, gives just its name.
  const QString value = optionValue(o);
  return QStringLiteral("--") + o.Name + (value.isEmpty() ? QString() : QLatin1Char(' ') + value);
}

QString exitLines(const QList<CliExitStatus> &statuses) {
  QList<QPair<QString, QString>> rows;
  for (const CliExitStatus &s : statuses) rows << qMakePair(QString::number(s.Code), s.Meaning);
  return columns(rows, QStringLiteral("  "));
}
}  // namespace

// ZELQA_VERSION must be a string literal, because QStringLiteral takes nothing else.
QString versionText() { return QStringLiteral("zelqa-cli ") + QStringLiteral(ZELQA_VERSION) + QLatin1Char('\n'); }

QString optionValue(const CliOption &option) {
  if (option.Type == CliOption::Flag) return QString();
  if (option.Type == CliOption::Choice) return option.Choices.join(QLatin1Char('|'));
  return option.Placeholder;
}

// These entries only describe the options. runCli tests for --help and --version by name and looks
// up --key through keyOption, so one added here alone would be shown but still refused.
QList<CliOption> commonOptions() {
  return {keyOption(), flagOption(QStringLiteral("help"), QStringLiteral("print the command's usage, options and exit statuses")),
          flagOption(QStringLiteral("version"), QStringLiteral("print the program's version"))};
}

QString programHelp() {
  QString text = QStringLiteral("zelqa-cli %1 - ZELQA : Database Learning Platform, command line\n\n").arg(QStringLiteral(ZELQA_VERSION));
  text += QStringLiteral("Usage: zelqa-cli COMMAND OPERANDS [OPTIONS] [--key KEY]\n"
                         "       zelqa-cli help [COMMAND]\n\nCommands:\n");
  QList<QPair<QString, QString>> rows;
  for (const CliCommand &c : allCommands()) rows << qMakePair(c.Name, c.Summary);
  text += columns(rows, QStringLiteral("  "));
  text += QStringLiteral("\nOptions of every command:\n");
  rows.clear();
  for (const CliOption &o : commonOptions()) rows << qMakePair(optionTerm(o), o.Help);
  text += columns(rows, QStringLiteral("  "));
  // A default-made command has no Exits of its own, so this lists just the common meanings.
  text += QStringLiteral("\nExit status:\n") + exitLines(CliCommand{}.exitStatuses());
  text += QStringLiteral("\n\"zelqa-cli help COMMAND\" shows a command's usage, options and exit statuses.\n");
  return text;
}

QString commandHelp(const CliCommand &command) {
  QString text = QStringLiteral("Usage: zelqa-cli ") + command.usage() + QStringLiteral("\n\n") + command.Summary +
                 QStringLiteral("\n\nOptions:\n");
  QList<QPair<QString, QString>> rows;
  for (const CliOption &o : command.Options) rows << qMakePair(optionTerm(o), o.Help);
  for (const CliOption &o : commonOptions()) rows << qMakePair(optionTerm(o), o.Help);
  text += columns(rows, QStringLiteral("  "));
  text += QStringLiteral("\nExit status:\n") + exitLines(command.exitStatuses());
  return text;
}

namespace {
// A word list for compgen, each word safe inside double quotes.
QString words(const QStringList &list) { return list.join(QLatin1Char(' ')); }

// The bash glob of the files an operand or option value names, from its placeholder ("SCRIPT.sql", "FILE.raq|FILE.sql").
QString fileGlob(const QString &placeholder) {
  // "FILE.raq|FILE.sql" gives "raq|sql". A placeholder without a dot, such as "N", gives an empty
  // text, which bashCompletion takes to mean that the value is not a file.
  QStringList extensions;
  for (const QString &part : placeholder.split(QLatin1Char('|'))) {
    // A dot in first place does not count, and of several dots the last one starts the extension.
    const int dot = part.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) extensions << part.mid(dot + 1);
  }
  extensions.removeDuplicates();
  return extensions.join(QLatin1Char('|'));
}
}  // namespace

QString bashCompletion() {
  const QList<CliCommand> commands = allCommands();
  QStringList names;
  for (const CliCommand &c : commands) names << c.Name;
  // runCli handles help itself, so it is not in the command table and has to be added by hand.
  names << QStringLiteral("help");

  // valueCases holds the shell cases that complete an option's value, chosen by command and
  // previous word; optionCases holds those that complete option names, chosen by command alone.
  QString optionCases, valueCases;
  for (const CliCommand &c : commands) {
    QStringList spelled;
    for (const CliOption &o : c.Options + commonOptions()) {
      spelled << QStringLiteral("--") + o.Name;
      // A choice offers its words, and a value with a file placeholder offers matching files.
      // Other values, as in "translate:--seed", just return, so the script does not go on to
      // suggest project files for them. A flag gets no case, because the word after it is not its
      // value.
      if (o.Type == CliOption::Choice)
        valueCases += QStringLiteral("    %1:--%2) COMPREPLY=($(compgen -W \"%3\" -- \"$cur\")); return ;;\n")
                          .arg(c.Name, o.Name, words(o.Choices));
      else if (o.Type != CliOption::Flag && !fileGlob(o.Placeholder).isEmpty())
        valueCases += QStringLiteral("    %1:--%2) _filedir '%3'; return ;;\n").arg(c.Name, o.Name, fileGlob(o.Placeholder));
      else if (o.Type != CliOption::Flag)
        valueCases += QStringLiteral("    %1:--%2) return ;;\n").arg(c.Name, o.Name);
    }
    optionCases += QStringLiteral("      %1) COMPREPLY=($(compgen -W \"%2\" -- \"$cur\")) ;;\n").arg(c.Name, words(spelled));
  }

  // One arg() call with three texts fills the places in a single pass, so a percent sign inside an
  // inserted text is not taken for a place marker. The value cases stand before the option names,
  // so a word after an option that takes a value is completed as that value. _init_completion and
  // _filedir come from the bash-completion package.
  return QStringLiteral(
             "# bash completion for zelqa-cli                                 -*- shell-script -*-\n"
             "# Made from the program's command declarations when it was built.\n\n"
             "_zelqa_cli() {\n"
             "  local cur prev words cword\n"
             "  _init_completion || return\n"
             "  if [[ $cword -eq 1 ]]; then\n"
             "    COMPREPLY=($(compgen -W \"%1 --help --version\" -- \"$cur\"))\n"
             "    return\n"
             "  fi\n"
             "  local command=${words[1]}\n"
             "  if [[ $command == help ]]; then\n"
             "    [[ $cword -eq 2 ]] && COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))\n"
             "    return\n"
             "  fi\n"
             "  case \"$command:$prev\" in\n"
             "%2"
             "  esac\n"
             "  if [[ $cur == -* ]]; then\n"
             "    case $command in\n"
             "%3"
             "    esac\n"
             "    return\n"
             "  fi\n"
             "  _filedir 'rap|raq|sql|db'\n"
             "} &&\n"
             "  complete -F _zelqa_cli zelqa-cli\n")
      .arg(words(names), valueCases, optionCases);
}
