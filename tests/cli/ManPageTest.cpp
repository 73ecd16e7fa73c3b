// The man pages are made from the README's prose and the command declarations.

#include "cli/Cli.h"
#include "cli/ManPage.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

// Being inline, the same definition can stand in several test files that are linked into one
// program.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

TEST(ManPage, MarkdownBecomesRoff) {
  // Each expected text is complete, down to its last line end. In roff a dot or a quote at the
  // start of a line begins a request, so \& goes before it; a backslash becomes \e and a hyphen
  // \-. A link keeps its words and loses its address.
  const struct {
    const char *name;
    QString markdown;
    QString roff;
  } cases[] = {
      {"paragraph lines join", "One\ntwo.\n\nThree.", ".PP\nOne two.\n.PP\nThree.\n"},
      {"code, bold and links", "Run `zelqa-cli run` **now**, see [the notes](http://x.org/a-b).",
       ".PP\nRun \\fBzelqa\\-cli run\\fR \\fBnow\\fR, see the notes.\n"},
      {"list items with their continuation lines", "- first\n  more\n- second",
       ".IP \\(bu 2\nfirst more\n.IP \\(bu 2\nsecond\n"},
      {"a backslash and a leading dot are no requests", ".rap files\\n", ".PP\n\\&.rap files\\en\n"},
      {"a quote that starts a line", "'quoted'", ".PP\n\\&'quoted'\n"},
      {"letters beyond ASCII by their code point", QStringLiteral("caf\u00e9 \u2014 \U0001F600"), ".PP\ncaf\\[u00E9] \\[u2014] \\[u1F600]\n"},
      {"an example goes with the line leading into it", "Before.\n\nExample:\n\n    ./build/x\n\nAfter.",
       ".PP\nBefore.\n.PP\nAfter.\n"},
      {"pictures and the source tree are left out",
       "![shot](docs/a.png)\n\nSee ([docs/b.png](docs/b.png)).\n\nRun build/x.\n\nKept.", ".PP\nKept.\n"},
      {"sub-headings", "### Limits\nText.", ".SS Limits\n.PP\nText.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(markdownToRoff(c.markdown), c.roff);
  }
  // A section is found by the start of its heading, so "The desktop program" matches although the
  // heading goes on with a colon and the program name. It ends at the next heading of the same
  // level, which is why "Gui." comes back without "Cli.".
  const QString readme = "# Title\n\nIntro.\n\n## The desktop program: `zelqa`\n\nGui.\n\n## The command line: `zelqa-cli`\n\nCli.\n";
  EXPECT_EQ(markdownIntroduction(readme).trimmed(), "Intro.");
  EXPECT_EQ(markdownSection(readme, "The desktop program").trimmed(), "Gui.");
  EXPECT_EQ(markdownSection(readme, "The command line").trimmed(), "Cli.");
  EXPECT_EQ(markdownSection(readme, "Missing"), "");
}

// The real README through groff: every command is there, and groff has nothing to say about the text.
TEST(ManPage, TheCommandLinePageReadsCleanly) {
  QFile file(QStringLiteral(ZELQA_SOURCE_DIR "/README.md"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The second argument is the directory under which the page places the installed samples, as the
  // check for university.rap below shows.
  const QString page = cliManPage(QString::fromUtf8(file.readAll()), QStringLiteral("/usr/share"));
  EXPECT_TRUE(page.startsWith(".TH ZELQA\\-CLI 1 ")) << page.left(80).toStdString();
  EXPECT_TRUE(page.contains("\n.SH NAME\nzelqa\\-cli \\- ZELQA : Database Learning Platform, command line\n"));
  EXPECT_TRUE(page.contains("Students and teachers browse its schema"));  // the README's own words
  // The usage is copied before replace(), which changes the string in place, and its hyphens are
  // escaped as the page escapes them.
  for (const CliCommand &c : allCommands())
    EXPECT_TRUE(page.contains(".B zelqa\\-cli " + QString(c.usage()).replace('-', "\\-") + "\n")) << c.Name.toStdString();
  EXPECT_TRUE(page.contains("/usr/share/zelqa/samples/university.rap"));

  QProcess groff;
  // With no file named, groff reads the page from its standard input. -ww turns on all warnings
  // and -z drops the formatted output, so only the messages are left.
  groff.start(QStringLiteral("groff"), {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                                        QStringLiteral("-z")});
  ASSERT_TRUE(groff.waitForStarted()) << "groff is not installed";
  groff.write(page.toUtf8());
  // groff reads until the end of its input, so without this it would keep waiting and the next
  // line would time out.
  groff.closeWriteChannel();
  ASSERT_TRUE(groff.waitForFinished(30000));
  EXPECT_EQ(groff.exitCode(), 0);
  // A warning alone can leave the exit code at 0, so stderr is checked too.
  EXPECT_EQ(QString::fromUtf8(groff.readAllStandardError()), "");
}
