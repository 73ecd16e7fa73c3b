// Help on the command line: every text comes from the command declarations the
// parser reads, so the usage in an error, `help CMD` and `CMD --help` agree.

#include "cli/Cli.h"
#include "cli/CliHelp.h"
#include "support/CliRunner.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

// googletest finds PrintTo by argument-dependent lookup in the namespace of QString, which is the
// global one, so this must stay outside the anonymous namespace below. With it a failed EXPECT_EQ
// shows the text in quotes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {
// The line end itself is left out, so a caller comparing with real output adds it again. Text
// without a line end comes back whole.
QString firstLine(const QString &text) { return text.section(QLatin1Char('\n'), 0, 0); }
}  // namespace

// Reads the declarations directly and runs no command. The other tests build their expected help
// from these same fields, so an empty summary or help line has to be caught here.
TEST(CliHelp, EveryCommandIsDeclaredCompletely) {
  for (const CliCommand &c : allCommands()) {
    SCOPED_TRACE(c.Name.toStdString());
    EXPECT_FALSE(c.Summary.isEmpty());
    // The options follow the operands by themselves; spelling them here would show them twice.
    EXPECT_FALSE(c.Operands.startsWith(c.Name + QLatin1Char(' '))) << c.Operands.toStdString();
    // Only a bracketed group is refused. An option that stands in for an operand may be named, as
    // in compare's "REFERENCE|--stored NAME SUBMISSION".
    EXPECT_FALSE(c.Operands.contains(QLatin1String("[--"))) << c.Operands.toStdString();
    for (const CliOption &o : c.Options) {
      SCOPED_TRACE(o.Name.toStdString());
      EXPECT_FALSE(o.Help.isEmpty()) << "an option without a help line";
      // These two types take an argument, and the placeholder is what names it in the usage, as N
      // does in "--seed N".
      if (o.Type == CliOption::Value || o.Type == CliOption::Number) {
        EXPECT_FALSE(o.Placeholder.isEmpty());
      }
    }
  }
}

TEST(CliHelp, CommandHelpIsTheSameEverywhere) {
  for (const CliCommand &c : allCommands()) {
    SCOPED_TRACE(c.Name.toStdString());
    const CliResult asked = cli({"help", c.Name});
    const CliResult flag = cli({c.Name, "--help"});
    EXPECT_EQ(asked.code, 0);
    EXPECT_EQ(asked.err, "");
    EXPECT_EQ(flag.code, 0);
    EXPECT_EQ(flag.out, asked.out);
    // The usage a wrong call prints is the help's first line.
    const CliResult wrong = cli({c.Name});
    // The call gives the bare command name, so this holds only while each declared command needs
    // at least one operand. A command that can run without operands would need its own case.
    EXPECT_EQ(wrong.code, 2);
    // Comparing the whole of stderr also proves that nothing follows the usage line.
    EXPECT_EQ(wrong.err, firstLine(asked.out) + "\n");
    EXPECT_EQ(firstLine(asked.out), "Usage: zelqa-cli " + c.usage());
    for (const CliOption &o : c.Options + commonOptions()) {
      // The blank before the value is trimmed off again when there is no value, so a plain switch
      // gives "--yes" and not "--yes ".
      const QString term = ("--" + o.Name + " " + optionValue(o)).trimmed();
      // Both parts are escaped because a value such as table|csv|json would otherwise be read as
      // three alternatives. The " +" accepts whatever padding aligns the help column, and the line
      // ends on both sides demand a whole line.
      EXPECT_TRUE(asked.out.contains(QRegularExpression("\n  " + QRegularExpression::escape(term) + " +" +
                                                        QRegularExpression::escape(o.Help) + "\n")))
          << term.toStdString() << "\n" << asked.out.toStdString();
    }
    for (const CliExitStatus &s : c.exitStatuses())
      EXPECT_TRUE(asked.out.contains(QStringLiteral("\n  %1   %2\n").arg(s.Code).arg(s.Meaning))) << s.Meaning.toStdString();
  }
}

// The expected usages are written out by hand. The test above takes its expectation from usage()
// itself, so a mistake in how usage() joins operands and options would pass there and shows only
// here.
TEST(CliHelp, UsageLinesAndExitStatuses) {
  const struct {
    const char *command;
    const char *usage;
  } cases[] = {
      {"create", "create PROJECT.rap [--sql SCRIPT.sql]"},
      {"save", "save PROJECT.rap NAME FILE.raq|FILE.sql [--yes]"},
      {"run", "run PROJECT.rap FILE.raq|FILE.sql|- [--kind algebra|sql] [--format table|csv|json] [--seed N]"},
      // An option the operands already name is not repeated.
      {"compare",
       "compare PROJECT.rap REFERENCE|--stored NAME SUBMISSION [--format table|json] [--timeout S] [--generated K] [--seed N]"},
  };
  QMap<QString, const CliCommand *> byName;
  // byName keeps pointers into this list, so the list must outlive the map and stay unchanged
  // while the map is in use.
  const QList<CliCommand> commands = allCommands();
  for (const CliCommand &c : commands) byName.insert(c.Name, &c);
  for (const auto &c : cases) {
    // value() gives a null pointer for a name that is not in the map, and the next line
    // dereferences it, so a missing command has to end the test here.
    ASSERT_TRUE(byName.contains(c.command)) << c.command;
    EXPECT_EQ(byName.value(c.command)->usage(), c.usage);
  }
  // compare's own meaning of 0 and 1 replaces the common one; 2 stays.
  const QList<CliExitStatus> compare = byName.value("compare")->exitStatuses();
  // Must stop the test on a wrong size, since the next lines index up to 2.
  ASSERT_EQ(compare.size(), 3);
  EXPECT_EQ(compare[0].Meaning, "the submission's rows equal the reference's");
  EXPECT_EQ(compare[2].Meaning, "usage or file error");
}

TEST(CliHelp, ProgramHelpListsEachCommandOnOneLine) {
  const CliResult help = cli({"help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(cli({"--help"}).out, help.out);
  // Takes what follows the heading and cuts it at the first blank line, so later paragraphs of the
  // help are not mistaken for commands. Without the heading the list is empty and the checks below
  // fail.
  const QString list = help.out.section("Commands:\n", 1).section("\n\n", 0, 0);
  QStringList listed;
  // simplified() drops the indent and shrinks the padding to one blank, which leaves the command
  // name as the first word.
  for (const QString &line : list.split('\n')) listed << line.simplified().section(' ', 0, 0);
  QStringList declared;
  for (const CliCommand &c : allCommands()) {
    declared << c.Name;
    // MultilineOption lets ^ and $ match at each line, so the summary must end on the line where
    // the name begins.
    EXPECT_TRUE(list.contains(QRegularExpression("^  " + c.Name + " +" + QRegularExpression::escape(c.Summary) + "$",
                                                 QRegularExpression::MultilineOption)))
        << c.Name.toStdString();
  }
  // Compares order as well as names. A summary wrapped onto a second line would add a stray word
  // to listed and fail here.
  EXPECT_EQ(listed, declared);

  // "run --version" lacks run's operands, which would otherwise be a usage error with status 2, so
  // the version request has to be answered before operands are checked.
  const struct {
    const char *name;
    QStringList args;
    int code;
    QString out, err;
  } cases[] = {
      {"version", {"--version"}, 0, "zelqa-cli " ZELQA_VERSION "\n", ""},
      {"version after a command", {"run", "--version"}, 0, "zelqa-cli " ZELQA_VERSION "\n", ""},
      {"help of an unknown command", {"help", "nope"}, 2, "", "Unknown command \"nope\"; see zelqa-cli help\n"},
      {"an unknown command", {"nope"}, 2, "", "Unknown command \"nope\"; see zelqa-cli help\n"},
      {"help of two commands", {"help", "run", "check"}, 2, "", "Usage: zelqa-cli help [COMMAND]\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// The completion script runs in a real bash with the bash-completion library, as an interactive shell would.
TEST(CliHelp, BashCompletionOffersCommandsOptionsChoicesAndFiles) {
  const QString library = QStringLiteral("/usr/share/bash-completion/bash_completion");
  ASSERT_TRUE(QFile::exists(library)) << "bash-completion is not installed (scripts/setup.sh installs it)";
  TempDir dir;
  const QString script = writeFile(dir.path("zelqa-cli"), bashCompletion().toUtf8());
  // One file for each ending the script may offer, and d.txt, which no case expects: "run " must
  // list the first three and leave it out.
  for (const char *f : {"a.rap", "b.raq", "c.sql", "d.txt"}) writeFile(dir.path(f), "");
  const struct {
    const char *line;  // the words typed so far, the last one being completed
    const char *expected;
  } cases[] = {
      {"zelqa-cli ru", "run"},
      {"zelqa-cli help gr", "grade"},
      {"zelqa-cli run a.rap b.raq --f", "--format"},
      {"zelqa-cli run a.rap b.raq --format ", "table csv json"},
      {"zelqa-cli grade a.rap b.raq --format j", "json"},
      {"zelqa-cli create x.rap --sql ", "c.sql"},
      {"zelqa-cli run ", "a.rap b.raq c.sql"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // Sets by hand the variables bash fills before it calls a completion function. read drops a
    // trailing blank, so an empty word is added for a line that ends in one: "zelqa-cli run "
    // becomes three words with COMP_CWORD 2, while "zelqa-cli ru" has two words and COMP_CWORD 1.
    // The line stands in single quotes, so a case must not contain one. The replies are sorted and
    // joined into one line for the comparison.
    const QString program = QStringLiteral(
                                "source %1; source %2; shopt -s extglob\n"
                                "COMP_LINE='%3'; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<< \"$COMP_LINE\"\n"
                                "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                                "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                "_zelqa_cli zelqa-cli; printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd' '\n")
                                .arg(library, script, QString::fromUtf8(c.line));
    QProcess bash;
    // File names are completed relative to the working directory, so the files written above are
    // found by their bare names.
    bash.setWorkingDirectory(dir.root());
    bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), program});
    ASSERT_TRUE(bash.waitForFinished(30000));
    // Sorted like the script's output, so a case may list its words in any order: "table csv json"
    // is compared as "csv json table".
    QStringList expected = QString::fromUtf8(c.expected).split(' ');
    expected.sort();
    EXPECT_EQ(QString::fromUtf8(bash.readAllStandardOutput()).trimmed(), expected.join(' '))
        << bash.readAllStandardError().toStdString();
  }
}
