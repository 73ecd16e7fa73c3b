#pragma once
// Man pages in roff, written from the command declarations and from the
// README's own prose, so the installed manual says what --help and the README
// say. The documentation tool calls these at build time.

#include <QList>
#include <QPair>
#include <QString>

// Text made safe for roff: backslashes, minus signs and a leading dot or quote.
QString roffText(const QString &text);

// The body of the README section whose "## " heading contains `heading`, up to
// the next "## " heading; empty when there is none.
QString markdownSection(const QString &markdown, const QString &heading);

// The README's opening prose: after its "# " title, up to the first "## " heading.
QString markdownIntroduction(const QString &markdown);

// Markdown prose as roff: paragraphs, "- " lists, "### " sub-headings,
// `code`, **bold** and [links](url). What is about the source tree rather than
// the installed program is left out: code blocks (with the line that leads
// into them), pictures, and paragraphs that name the build folder or link to
// files of the repository.
QString markdownToRoff(const QString &markdown);

// The man page's head: .TH and the NAME section.
QString manPageHead(const QString &program, const QString &summary);

// ".TP" entries: a bold term (already roff) and its text.
QString roffTerms(const QList<QPair<QString, QString>> &terms);

// zelqa-cli(1): synopsis, the README's description of the command line, each
// command's usage, options and exit statuses, the common options, the
// README's grading and project-file sections, files and see-also.
// `dataDir` is the installed share folder (for the samples).
QString cliManPage(const QString &readme, const QString &dataDir);
