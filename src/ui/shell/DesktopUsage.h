#pragma once
// The desktop program's command line, declared once: `zelqa --help` prints it
// and the man page zelqa(1) is made from it at build time. QtCore only, so the
// documentation tool reads it without a display.

#include <QList>
#include <QString>

// Each option prints a text and ends the program before any window exists.
struct TDesktopOption {
  QString Name;  // without the leading "--"
  QString Help;
  QString (*Output)();
};

struct TDesktopExit {
  int Code;
  QString Meaning;
};

struct TDesktopUsage {
  QString Synopsis;  // "zelqa [PROJECT.rap]"
  QString Summary;
  QList<TDesktopOption> Options;
  QList<TDesktopExit> Exits;
};

const TDesktopUsage &desktopUsage();
// The declared option that `argument` spells ("--help"), or nullptr.
const TDesktopOption *desktopOption(const char *argument);
// What `zelqa --help` prints.
QString desktopHelpText();
// What `zelqa --version` prints.
QString desktopVersionText();
