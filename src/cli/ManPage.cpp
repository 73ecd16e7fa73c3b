/*
 * Builds a groff manual page from the README's Markdown and the command tables that the program
 * itself uses. Markdown is cut into sections, grouped into blocks and written as roff requests,
 * with inline marks turned into font changes; options and exit statuses go through the term-list
 * helpers. Text must be escaped once on its way: escapedChars treats single characters, roffText
 * and inlineRoff also protect the start of a line, and roffTerms expects terms already in roff but
 * escapes their descriptions itself.
 */
#include "ManPage.h"

#include "Cli.h"
#include "CliHelp.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
// Beyond ASCII a character is named by its code point, so the page reads the
// same whatever encoding groff assumes.
QString escapedChars(const QString &text) {
  QString out;
  out.reserve(text.size() + 8);
  // Going by code points keeps a surrogate pair together as one character. For example, U+00E9
  // becomes \[u00E9], padded to four digits, and U+1F600 becomes \[u1F600], since the padding
  // never shortens.
  for (const char32_t c : text.toUcs4()) {
    if (c == U'\\') out += QStringLiteral("\\e");
    else if (c == U'-') out += QStringLiteral("\\-");
    else if (c > 0x7F) out += QStringLiteral("\\[u%1]").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    else out += QChar(c);
  }
  return out;
}
}  // namespace

QString roffText(const QString &text) {
  QString out = escapedChars(text);
  // The \& prints nothing but moves the dot or quote off the first column; without it, text such
  // as ".rap files" would be taken for a request and lost.
  if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\''))) out.prepend(QStringLiteral("\\&"));
  return out;
}

QString markdownSection(const QString &markdown, const QString &heading) {
  const QStringList lines = markdown.split(QLatin1Char('\n'));
  QStringList body;
  bool inside = false;
  for (const QString &line : lines) {
    // A "### " line does not match, since its third character is not a space, so subsections stay
    // in the body.
    if (line.startsWith(QLatin1String("## "))) {
      if (inside) break;
      // A heading matches when it contains the words asked for, and the first match wins. Without
      // one the result is empty, which cliManPage uses to leave out optional sections.
      inside = line.contains(heading);
      continue;
    }
    if (inside) body << line;
  }
  return body.join(QLatin1Char('\n'));
}

QString markdownIntroduction(const QString &markdown) {
  QStringList body;
  for (const QString &line : markdown.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("## "))) break;
    // The title line is dropped because the page has its own head.
    if (!line.startsWith(QLatin1String("# "))) body << line;
  }
  return body.join(QLatin1Char('\n'));
}

namespace {
// Inline Markdown of one block, already joined into one line.
QString inlineRoff(const QString &text) {
  QString out;
  int i = 0;
  while (i < text.size()) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('`')) {
      // A mark without its closing partner gives -1 here, fails the test below and is printed as
      // an ordinary character.
      const int end = text.indexOf(QLatin1Char('`'), i + 1);
      if (end > i) {
        // Code text is only escaped, not parsed again, so asterisks or brackets inside it stay
        // literal.
        out += QStringLiteral("\\fB") + escapedChars(text.mid(i + 1, end - i - 1)) + QStringLiteral("\\fR");
        i = end + 1;
        continue;
      }
    }
    if (text.mid(i, 2) == QLatin1String("**")) {
      const int end = text.indexOf(QLatin1String("**"), i + 2);
      if (end > i) {
        // The recursion lets bold text contain links and code.
        out += QStringLiteral("\\fB") + inlineRoff(text.mid(i + 2, end - i - 2)) + QStringLiteral("\\fR");
        i = end + 2;
        continue;
      }
    }
    if (c == QLatin1Char('[')) {
      static const QRegularExpression link(QStringLiteral("^\\[([^\\]]*)\\]\\(([^)]*)\\)"));
      const QRegularExpressionMatch m = link.match(text.mid(i));
      if (m.hasMatch()) {
        // Only the link's label is kept: "[the guide](guide.md)" becomes "the guide".
        out += inlineRoff(m.captured(1));
        i += m.capturedLength();
        continue;
      }
    }
    const int length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;  // a pair is one character
    out += escapedChars(text.mid(i, length));
    i += length;
  }
  // A dot or quote that starts the output line would be read as a request.
  if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\''))) out.prepend(QStringLiteral("\\&"));
  return out;
}

// A block that shows an image, links into docs/ or mentions build/ is dropped whole, as it makes
// no sense to a reader with only the installed program.
bool aboutTheSourceTree(const QString &block) {
  return block.startsWith(QLatin1String("![")) || block.contains(QLatin1String("](docs/")) ||
         block.contains(QLatin1String("build/"));
}

struct Block {
  enum Kind { Paragraph, Item, Heading, Code } Type;
  QString Text;
};

QList<Block> blocks(const QString &markdown) {
  QList<Block> out;
  // `open` is the block that a following line may continue. It points into `out`, and appending
  // can move the elements, so each append below is followed by setting it again.
  Block *open = nullptr;
  for (const QString &raw : markdown.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) {
      open = nullptr;
      continue;
    }
    const bool indented = raw.startsWith(QLatin1String("    "));
    // Four spaces mean code only when no text block is open; under an open item or paragraph, the
    // same indent is a continuation line. Code keeps an empty Text, because the page needs to know
    // just that an example stood there.
    if (indented && (!open || open->Type == Block::Code)) {
      if (!open) {
        out << Block{Block::Code, QString()};
        open = &out.last();
      }
      continue;
    }
    if (line.startsWith(QLatin1String("### "))) {
      out << Block{Block::Heading, line.mid(4)};
      open = nullptr;
      continue;
    }
    if (line.startsWith(QLatin1String("- "))) {
      out << Block{Block::Item, line.mid(2)};
      open = &out.last();
      continue;
    }
    if (open && open->Type != Block::Code) {
      // Wrapped source lines are joined with a space, so inline marks that span a line break are
      // found later.
      open->Text += QLatin1Char(' ') + line;
      continue;
    }
    out << Block{Block::Paragraph, line};
    open = &out.last();
  }
  return out;
}
}  // namespace

QString markdownToRoff(const QString &markdown) {
  const QList<Block> all = blocks(markdown);
  QString roff;
  for (int i = 0; i < all.size(); ++i) {
    const Block &b = all.at(i);
    if (b.Type == Block::Code) continue;
    // The line that leads into an example goes with it.
    if (b.Type == Block::Paragraph && b.Text.endsWith(QLatin1Char(':')) && i + 1 < all.size() &&
        all.at(i + 1).Type == Block::Code)
      continue;
    // This runs on the joined text, so a match on one source line removes its whole paragraph or
    // item.
    if (aboutTheSourceTree(b.Text)) continue;
    switch (b.Type) {
      case Block::Heading: roff += QStringLiteral(".SS ") + inlineRoff(b.Text) + QLatin1Char('\n'); break;
      case Block::Item: roff += QStringLiteral(".IP \\(bu 2\n") + inlineRoff(b.Text) + QLatin1Char('\n'); break;
      default: roff += QStringLiteral(".PP\n") + inlineRoff(b.Text) + QLatin1Char('\n');
    }
  }
  return roff;
}

QString manPageHead(const QString &program, const QString &summary) {
  // Passing the four values to one arg call replaces the markers in a single pass, so a "%2"
  // inside the summary would stay as text.
  return QStringLiteral(".TH %1 1 \"\" \"ZELQA %2\" \"User Commands\"\n.SH NAME\n%3 \\- %4\n")
      .arg(roffText(program.toUpper()), QStringLiteral(ZELQA_VERSION), roffText(program), roffText(summary));
}

QString roffTerms(const QList<QPair<QString, QString>> &terms) {
  QString roff;
  // The term goes in unescaped because it carries font changes such as \fB; escaping it would
  // print them as text.
  for (const auto &t : terms) roff += QStringLiteral(".TP\n") + t.first + QLatin1Char('\n') + roffText(t.second) + QLatin1Char('\n');
  return roff;
}

namespace {
QString optionTermRoff(const CliOption &o) {
  const QString value = optionValue(o);
  // An option named "jobs" with the value "N" becomes \fB\-\-jobs\fR \fIN\fR: bold name, italic
  // value.
  QString term = QStringLiteral("\\fB\\-\\-") + roffText(o.Name) + QStringLiteral("\\fR");
  if (!value.isEmpty()) term += QStringLiteral(" \\fI") + roffText(value) + QStringLiteral("\\fR");
  return term;
}

QString exitTerms(const QList<CliExitStatus> &statuses) {
  QList<QPair<QString, QString>> terms;
  for (const CliExitStatus &s : statuses) terms << qMakePair(QString::number(s.Code), s.Meaning);
  // One line per status, without the blank line between them.
  return QStringLiteral(".PD 0\n") + roffTerms(terms) + QStringLiteral(".PD\n");
}
}  // namespace

QString cliManPage(const QString &readme, const QString &dataDir) {
  QString roff = manPageHead(QStringLiteral("zelqa-cli"), QStringLiteral("ZELQA : Database Learning Platform, command line"));
  roff += QStringLiteral(
      ".SH SYNOPSIS\n"
      ".B zelqa\\-cli\n\\fICOMMAND\\fR \\fIOPERANDS\\fR [\\fIOPTIONS\\fR] [\\fB\\-\\-key\\fR \\fIKEY\\fR]\n.br\n"
      ".B zelqa\\-cli help\n[\\fICOMMAND\\fR]\n.br\n"
      ".B zelqa\\-cli\n\\fB\\-\\-version\\fR\n");
  roff += QStringLiteral(".SH DESCRIPTION\n") + markdownToRoff(markdownIntroduction(readme)) +
          markdownToRoff(markdownSection(readme, QStringLiteral("The command line")));
  roff += QStringLiteral(".SH COMMANDS\n");
  for (const CliCommand &c : allCommands()) {
    roff += QStringLiteral(".SS %1\n.B zelqa\\-cli %2\n.PP\n%3\n")
                .arg(roffText(c.Name), roffText(c.usage()), roffText(c.Summary));
    if (!c.Options.isEmpty()) {
      QList<QPair<QString, QString>> options;
      for (const CliOption &o : c.Options) options << qMakePair(optionTermRoff(o), o.Help);
      // .RS and .RE indent the list under its command and must stay paired, or the rest of the
      // page would shift.
      roff += QStringLiteral(".PP\nOptions:\n.RS\n") + roffTerms(options) + QStringLiteral(".RE\n");
    }
    roff += QStringLiteral(".PP\nExit status:\n.RS\n") + exitTerms(c.exitStatuses()) + QStringLiteral(".RE\n");
  }
  roff += QStringLiteral(".SH OPTIONS\nEvery command takes these besides its own.\n");
  QList<QPair<QString, QString>> common;
  for (const CliOption &o : commonOptions()) common << qMakePair(optionTermRoff(o), o.Help);
  roff += roffTerms(common);
  // A default-made command supplies the statuses for this general list; each command's own list
  // stands in its section above.
  roff += QStringLiteral(".SH EXIT STATUS\n") + exitTerms(CliCommand{}.exitStatuses());
  const QString grading = markdownSection(readme, QStringLiteral("Grading a class"));
  // The heading is written only with its section, so a README without that part leaves no empty
  // heading.
  if (!grading.isEmpty()) roff += QStringLiteral(".SH GRADING\n") + markdownToRoff(grading);
  const QString files = markdownSection(readme, QStringLiteral("Project files"));
  if (!files.isEmpty()) roff += QStringLiteral(".SH SETTINGS AND LIMITS\n") + markdownToRoff(files);
  const QString samples = dataDir + QStringLiteral("/zelqa/samples");
  roff += QStringLiteral(".SH FILES\n") +
          roffTerms({{QStringLiteral("\\fI~/.config/ZELQA/ZELQA.conf\\fR"),
                      QStringLiteral("the settings (XDG_CONFIG_HOME moves it)")},
                     {QStringLiteral("\\fI") + roffText(samples + QStringLiteral("/university.rap")) + QStringLiteral("\\fR"),
                      QStringLiteral("the sample project, made from university.sql beside it")},
                     {QStringLiteral("\\fI") + roffText(samples + QStringLiteral("/queries/")) + QStringLiteral("\\fR"),
                      QStringLiteral("an example query of each operation")},
                     {QStringLiteral("\\fI") + roffText(samples + QStringLiteral("/grading/")) + QStringLiteral("\\fR"),
                      QStringLiteral("a reference query and typical mistakes to grade against it")}});
  // Between .nf and .fi groff keeps the line breaks, so each command stays on its own line. The
  // one argument fills every %1.
  roff += QStringLiteral(".SH EXAMPLES\n.nf\nzelqa\\-cli run %1/university.rap %1/queries/division.raq\n"
                         "zelqa\\-cli grade %1/university.rap %1/grading/reference.raq %1/grading/submissions\n.fi\n")
              .arg(roffText(samples));
  roff += QStringLiteral(".SH SEE ALSO\n.BR zelqa (1)\n");
  return roff;
}
