/*
 * Describes the program's command line in one static table, from which the help text is made and
 * arguments are looked up.
 */
#include "DesktopUsage.h"

const TDesktopUsage &desktopUsage() {
  // The options store the text functions as pointers and do not call them here. desktopHelpText
  // reads this same table, so calling it during the initialisation would re-enter it.
  static const TDesktopUsage usage{
      QStringLiteral("zelqa [PROJECT.rap]"),
      QStringLiteral("The ZELQA desktop program. A running instance opens the project of a second start."),
      {{QStringLiteral("help"), QStringLiteral("print this text and exit"), desktopHelpText},
       {QStringLiteral("version"), QStringLiteral("print the version and exit"), desktopVersionText}},
      {{0, QStringLiteral("the window was closed, or the running instance took over the project")},
       {1, QStringLiteral("the window could not be made")}},
  };
  return usage;
}

QString desktopHelpText() {
  const TDesktopUsage &u = desktopUsage();
  QString text = QStringLiteral("Usage: ") + u.Synopsis + QLatin1Char('\n') + u.Summary + QLatin1Char('\n');
  int width = 0;
  // The longest name, "version", gives a width of 7 + 2 = 9. Padding to 12 leaves three spaces
  // after "--version" and six after "--help".
  for (const TDesktopOption &o : u.Options) width = qMax(width, int(o.Name.size()) + 2);
  for (const TDesktopOption &o : u.Options)
    text += QStringLiteral("  ") + (QStringLiteral("--") + o.Name).leftJustified(width + 3) + o.Help + QLatin1Char('\n');
  return text;
}

QString desktopVersionText() { return QStringLiteral("zelqa ") + QStringLiteral(ZELQA_VERSION) + QLatin1Char('\n'); }

// Only the exact spelling matches, so a project path gives nullptr. The returned pointer stays
// valid because the table is static.
const TDesktopOption *desktopOption(const char *argument) {
  const QString spelled = QString::fromLocal8Bit(argument);
  for (const TDesktopOption &o : desktopUsage().Options)
    if (spelled == QStringLiteral("--") + o.Name) return &o;
  return nullptr;
}
