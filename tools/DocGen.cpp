// Writes the man pages and the bash completion at build time, from the
// programs' own command declarations and the README's descriptions:
//   zelqa-docgen cli-man README.md DATADIR OUT
//   zelqa-docgen gui-man README.md DATADIR OUT
//   zelqa-docgen completion OUT

#include "cli/CliHelp.h"
#include "cli/ManPage.h"
#ifdef ZELQA_DOCGEN_GUI
#include "ui/shell/DesktopUsage.h"
#endif

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace {
// Reports its own failure on stderr, so the caller only has to exit; text is left unchanged when
// the file can't be opened.
bool readText(const QString &path, QString &text) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "zelqa-docgen: cannot read %s: %s\n", qPrintable(path), qPrintable(f.errorString()));
    return false;
  }
  text = QString::fromUtf8(f.readAll());
  return true;
}

// Returns the process exit code, 0 or 1, so main can return the result directly.
int writeText(const QString &path, const QString &text) {
  QSaveFile out(path);
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed run
  // leaves an earlier page intact. The || chain stops at the first failing step.
  if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
    std::fprintf(stderr, "zelqa-docgen: cannot write %s: %s\n", qPrintable(path), qPrintable(out.errorString()));
    return 1;
  }
  return 0;
}

#ifdef ZELQA_DOCGEN_GUI
QString guiManPage(const QString &readme, const QString &dataDir) {
  const TDesktopUsage &u = desktopUsage();
  QString roff = manPageHead(QStringLiteral("zelqa"), QStringLiteral("ZELQA : Database Learning Platform"));
  // The synopsis splits at its first space: "prog [FILE] [X]" would give "prog" here and "[FILE]
  // [X]" below.
  const QString program = u.Synopsis.section(QLatin1Char(' '), 0, 0);
  // One arg() call with both texts substitutes in a single pass, so a "%2" inside the first text
  // would stay literal.
  roff += QStringLiteral(".SH SYNOPSIS\n.B %1\n%2\n").arg(roffText(program), roffText(u.Synopsis.section(QLatin1Char(' '), 1)));
  for (const TDesktopOption &o : u.Options)
    roff += QStringLiteral(".br\n.B %1\n\\fB\\-\\-%2\\fR\n").arg(roffText(program), roffText(o.Name));
  roff += QStringLiteral(".SH DESCRIPTION\n") + markdownToRoff(markdownIntroduction(readme)) +
          QStringLiteral(".PP\n") + roffText(u.Summary) + QLatin1Char('\n') + markdownToRoff(markdownSection(readme, QStringLiteral("The desktop program")));
  QList<QPair<QString, QString>> options;
  // The name goes through roffText before the font escapes are joined on, so those stay live roff.
  for (const TDesktopOption &o : u.Options) options << qMakePair(QStringLiteral("\\fB\\-\\-") + roffText(o.Name) + QStringLiteral("\\fR"), o.Help);
  roff += QStringLiteral(".SH OPTIONS\n") + roffTerms(options);
  QList<QPair<QString, QString>> exits;
  for (const TDesktopExit &e : u.Exits) exits << qMakePair(QString::number(e.Code), e.Meaning);
  // .PD 0 drops the blank space between the entries; the bare .PD restores the default for the
  // sections after it.
  roff += QStringLiteral(".SH EXIT STATUS\n.PD 0\n") + roffTerms(exits) + QStringLiteral(".PD\n");
  const QString files = markdownSection(readme, QStringLiteral("Project files"));
  // A README without this section yields no heading at all, rather than an empty one.
  if (!files.isEmpty()) roff += QStringLiteral(".SH SETTINGS AND LIMITS\n") + markdownToRoff(files);
  const QString samples = dataDir + QStringLiteral("/zelqa/samples");
  roff += QStringLiteral(".SH FILES\n") +
          roffTerms({{QStringLiteral("\\fI~/.config/ZELQA/ZELQA.conf\\fR"), QStringLiteral("the settings (XDG_CONFIG_HOME moves it)")},
                     {QStringLiteral("\\fI") + roffText(samples + QStringLiteral("/university.rap")) + QStringLiteral("\\fR"),
                      QStringLiteral("the sample project; open a copy of it to save queries in it")}});
  roff += QStringLiteral(".SH SEE ALSO\n.BR zelqa\\-cli (1)\n");
  return roff;
}
#endif

int usage() {
  std::fputs("Usage: zelqa-docgen cli-man|gui-man README.md DATADIR OUT\n       zelqa-docgen completion OUT\n", stderr);
  return 2;
}
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  // Tested before the count check below, because this form takes two arguments and reads no
  // README.
  if (args.size() == 2 && args[0] == QLatin1String("completion")) return writeText(args[1], bashCompletion());
  if (args.size() != 4) return usage();
  QString readme;
  // The README is read before the mode is checked, so an unknown mode with an unreadable README
  // exits with 1, not 2.
  if (!readText(args[1], readme)) return 1;
  if (args[0] == QLatin1String("cli-man")) return writeText(args[3], cliManPage(readme, args[2]));
#ifdef ZELQA_DOCGEN_GUI
  if (args[0] == QLatin1String("gui-man")) return writeText(args[3], guiManPage(readme, args[2]));
#endif
  // Also reached by gui-man when ZELQA_DOCGEN_GUI is not defined.
  return usage();
}
